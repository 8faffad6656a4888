// The file probe and the exclusive-open tests.
#include "util.h"

#include "util/message_drain.h"

int ProbeFile(const char* path, WIN32_FIND_DATAA* findData) {
    HANDLE search = FindFirstFileA(path, findData);
    if (search == INVALID_HANDLE_VALUE) return 1;
    FindClose(search);
    return 0;
}

namespace {

int TryExclusiveOpen(const char* path) {
    HFILE file = _lopen(path, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) return 0;
    _lclose(file);
    return 1;
}

}  // namespace

int CanOpenExclusive(const char* path) {
    if (path == nullptr || path[0] == '\0') return 1;
    return TryExclusiveOpen(path);
}

int WaitForExclusiveOpen(const char* path, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    // No pause between attempts: the waits are short and the queue is
    // drained each time, so the windows stay alive while it polls.
    while (GetTickCount() - start < timeoutMs) {
        DrainMessages();
        if (TryExclusiveOpen(path)) return 1;
    }
    return 0;
}
