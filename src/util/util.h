// Helpers that several stages share: path scans that step by character in
// the ANSI code page, folder creation with parents, the file probe, the
// exclusive-open tests and centring a window. None of them keeps state.
#ifndef SRC_UTIL_UTIL_H
#define SRC_UTIL_UTIL_H

#include "win32.h"

// Forward scans answer the hit, else the terminating NUL; backward-looking
// scans answer the last hit, else null. Only the first byte of each
// character is compared, so a trail byte is never a hit.
char* FindSeparator(const char* text);
char* FindChar(const char* text, unsigned char byte);
char* FindLastSeparator(const char* text);
char* FindLastChar(const char* text, unsigned char byte);
// The start of the last character; the string itself (its NUL) when empty.
char* LastChar(const char* text);

int IsDriveLetter(int character);
int IsSeparator(int character);

// Makes the path end in a separator; the buffer needs room for one more byte.
void AppendBackslash(char* path);

// Answers 0 when the last folder of the path was created, else -1. Parents
// created on the way stay when a later step fails. The path is left as it
// was but for the separators where it was split, written back as '\'.
int MakeDirectoryPath(char* path);

// Answers 0 when something (a file or a folder) matches the path, with the
// first match in findData; 1 when nothing does.
int ProbeFile(const char* path, WIN32_FIND_DATAA* findData);

// 1 when the file opens for reading and writing with exclusive sharing (or
// the path is null or empty), else 0.
int CanOpenExclusive(const char* path);

// 1 as soon as the file opens exclusively, 0 when timeoutMs ran out. Drains
// the message queue between attempts, so window procedures run meanwhile.
int WaitForExclusiveOpen(const char* path, DWORD timeoutMs);

// _chdir, but a drive alone (D:) enters the drive's root, not the drive's
// current folder. Answers 0 on success, -1 on failure.
int EnterFolder(const char* folder);

void CentreWindow(HWND window);

#endif
