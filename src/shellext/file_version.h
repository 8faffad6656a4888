// File versions of DLLs: read from an installed file through the version
// calls, or found in the raw bytes of an image that the program carries, and
// compared. The shell-extension hand-over uses them to tell whether the stub
// DLL in place is the one the program carries.
#ifndef SRC_SHELLEXT_FILE_VERSION_H
#define SRC_SHELLEXT_FILE_VERSION_H

#include "win32.h"

// A file version as VS_FIXEDFILEINFO holds it: most, then least significant word.
struct FileVersion {
    DWORD mostSignificant;
    DWORD leastSignificant;
};

constexpr int kFixedFileInfoSize = 52;

// 1 with the first VS_FIXEDFILEINFO block whose version parts are all at
// most bound copied to block (52 bytes); 0 when there is none.
int FindFixedFileInfo(const BYTE* bytes, DWORD size, WORD bound, BYTE* block);
// The file version that a VS_FIXEDFILEINFO block holds.
FileVersion FixedFileVersion(const BYTE* block);
// 1 with the file's version; 0 with (0, 0).
int ReadFileVersion(const char* path, FileVersion* version);
int SameFileVersion(const FileVersion* left, const FileVersion* right);

#endif
