// The C run-time's _chdir and Windows' GetCurrentDirectoryA over the
// process's current folders, and GetFullPathNameA, which names a path in
// full against them.
#include <cstring>

#include "codepage.h"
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

namespace {

// Whether the name's last character is a separator; a trail byte 0x5C of a
// double-byte character is none.
bool EndsInSeparator(const char* name) {
    bool separator = false;
    for (const char* at = name; *at != '\0'; ++at) {
        unsigned char c = static_cast<unsigned char>(*at);
        separator = c == '\\' || c == '/';
        if (winhost::IsAnsiLeadByte(c) && at[1] != '\0') ++at;
    }
    return separator;
}

// Where the last component of a full name starts: after its last separator.
size_t LastComponentStart(const std::string& full) {
    size_t start = 0;
    for (size_t at = 0; at < full.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(full[at]);
        if (c == '\\') start = at + 1;
        if (winhost::IsAnsiLeadByte(c) && at + 1 < full.size()) ++at;
    }
    return start;
}

}  // namespace

// The name's text alone is worked on: nothing is looked up, so neither the
// name nor its drive need exist, and 8.3 aliases stay as they are written.
// Answers the length copied (without the null), the size needed with the
// null when the buffer is too small, or 0 with the last error set.
// filePart receives the last component's start, or null when the full name
// ends in a separator.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    std::string full;
    if (!winhost::FullWindowsPath(fileName, full)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return 0;
    }
    if (EndsInSeparator(fileName) && full.back() != '\\') full += '\\';
    if (buffer == nullptr || bufferLength <= full.size()) return static_cast<DWORD>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    if (filePart != nullptr) {
        size_t start = LastComponentStart(full);
        *filePart = start == full.size() ? nullptr : buffer + start;
    }
    return static_cast<DWORD>(full.size());
}
