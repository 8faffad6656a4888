// File versions: the version calls on an installed file, and a search for
// the fixed version block in the raw bytes of an image, which holds its
// version without the version calls, as the carried stub DLL does.
#include "shellext/file_version.h"

#include <cstring>

namespace {

constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
// Offsets in VS_FIXEDFILEINFO: the file version follows the signature and
// the structure version, and the product version ends 16 bytes later.
constexpr int kFileVersionOffset = 8;
constexpr int kProductVersionEnd = 24;

DWORD ReadDword(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

// The file and the product version, four 16-bit parts each.
bool PartsWithin(const BYTE* block, WORD bound) {
    for (int offset = kFileVersionOffset; offset <= kProductVersionEnd - 4; offset += 4) {
        DWORD word = ReadDword(block + offset);
        if (HIWORD(word) > bound || LOWORD(word) > bound) return false;
    }
    return true;
}

}  // namespace

int FindFixedFileInfo(const BYTE* bytes, DWORD size, WORD bound, BYTE* block) {
    if (bytes == nullptr || size < static_cast<DWORD>(kFixedFileInfoSize)) return 0;
    for (DWORD at = 0; at <= size - kFixedFileInfoSize; ++at) {
        if (bytes[at] != 0xBD || ReadDword(bytes + at) != kFixedFileInfoSignature) continue;
        if (!PartsWithin(bytes + at, bound)) continue;
        std::memcpy(block, bytes + at, kFixedFileInfoSize);
        return 1;
    }
    return 0;
}

FileVersion FixedFileVersion(const BYTE* block) {
    return {ReadDword(block + kFileVersionOffset), ReadDword(block + kFileVersionOffset + 4)};
}

int ReadFileVersion(const char* path, FileVersion* version) {
    version->mostSignificant = 0;
    version->leastSignificant = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) return 0;
    void* information = GlobalLock(memory);
    int result = 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (information != nullptr && GetFileVersionInfoA(path, handle, size, information) &&
        VerQueryValueA(information, "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed != nullptr) {
        version->mostSignificant = fixed->dwFileVersionMS;
        version->leastSignificant = fixed->dwFileVersionLS;
        result = 1;
    }
    if (information != nullptr) GlobalUnlock(memory);
    GlobalFree(memory);
    return result;
}

int SameFileVersion(const FileVersion* left, const FileVersion* right) {
    return left->mostSignificant == right->mostSignificant && left->leastSignificant == right->leastSignificant ? 1 : 0;
}
