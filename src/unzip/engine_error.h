// The engine's error protocol: a failure is shown first and then the whole
// request is abandoned, unwinding straight to the entry with its code. The
// entry catches EngineAbandon and releases everything the request holds;
// anything held across a call that can abandon is released by its own guard.
#ifndef KOVALT_UNZIP_ENGINE_ERROR_H
#define KOVALT_UNZIP_ENGINE_ERROR_H

#include "win32.h"

struct EngineAbandon {
    LONG code;  // EXTRACT_FAILED or EXTRACT_CANCELLED
};

// Abandons the running request with code; never returns.
[[noreturn]] void Abandon(LONG code);

#endif  // KOVALT_UNZIP_ENGINE_ERROR_H
