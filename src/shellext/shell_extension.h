// The hand-over of the shell extension: the old extension's DLLs waited out
// or turned off, the product's files checked for use, and the stub DLL that
// the program carries written into the install folder.
#ifndef SRC_SHELLEXT_SHELL_EXTENSION_H
#define SRC_SHELLEXT_SHELL_EXTENSION_H

#include "win32.h"

// A file version as VS_FIXEDFILEINFO holds it: most, then least significant word.
struct FileVersion {
    DWORD mostSignificant;
    DWORD leastSignificant;
};

constexpr int kFixedFileInfoSize = 52;

// Always ends the install-folder dialog: IDOK, IDS_NOT_INSTALLED or 0.
void HandOverShellExtension(HWND dialog);
int LoadStubResource();
// May empty stubPath and set SetupState.stubCurrent.
void CheckStubVersion(char* stubPath);
// 1 with the first VS_FIXEDFILEINFO block whose version parts are all at
// most bound copied to block (52 bytes); 0 when there is none.
int FindFixedFileInfo(const BYTE* bytes, DWORD size, WORD bound, BYTE* block);
// 1 with the file's version; 0 with (0, 0).
int ReadFileVersion(const char* path, FileVersion* version);
int SameFileVersion(const FileVersion* left, const FileVersion* right);
// 1 as soon as both files can be opened exclusively (an empty path always
// can); 0 when the time is up.
int WaitForShellExtDlls(DWORD milliseconds, const char* stubPath, const char* workerPath);
// The index in the sibling table of the first product file that exists and
// is in use, or -1.
int FindSiblingInUse();
int WriteStubDll();

#endif
