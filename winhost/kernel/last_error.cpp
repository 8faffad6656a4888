// The thread's last-error value. The program has one thread.
#include "win32.h"

namespace {
DWORD lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD errorCode) { lastError = errorCode; }
