// Texts read from the registry, terminated within their buffers: a value
// stored without its zero gets one after its last byte when there is room,
// and counts as too long when there is none.
#include "setup/registry_text.h"

namespace {

// Terminates the bytes read; answers ERROR_MORE_DATA when the value fills the
// whole buffer without a zero at its end.
LONG TerminateText(LONG error, char* buffer, DWORD size, DWORD length) {
    if (error == ERROR_SUCCESS) {
        if (length > 0 && length <= size && buffer[length - 1] == '\0') return ERROR_SUCCESS;
        if (length < size) {
            buffer[length] = '\0';
            return ERROR_SUCCESS;
        }
        error = ERROR_MORE_DATA;
    }
    buffer[0] = '\0';
    return error;
}

}  // namespace

LONG QueryRegistryText(HKEY key, const char* valueName, char* buffer, DWORD size) {
    DWORD length = size;
    LONG error = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &length);
    return TerminateText(error, buffer, size, length);
}

LONG QueryDefaultText(HKEY root, const char* subKey, char* buffer, LONG size) {
    LONG length = size;
    LONG error = RegQueryValueA(root, subKey, buffer, &length);
    return TerminateText(error, buffer, static_cast<DWORD>(size), static_cast<DWORD>(length));
}
