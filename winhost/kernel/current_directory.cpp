// The C run-time's _chdir and Windows' GetCurrentDirectoryA over the
// process's current folders.
#include <cstring>

#include "paths.h"
#include "win32.h"

int _chdir(const char* dirName) {
    DWORD status = winhost::SetCurrentFolder(dirName);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return -1;
    }
    return 0;
}

// Answers the length copied (without the null), or the size needed with the
// null when the buffer is too small.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::string folder = winhost::CurrentFolder();
    if (buffer == nullptr || bufferLength <= folder.size()) return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}
