// The seven loose companion files of the distribution: checked and sized
// while the install folder is validated, copied after the payload.
#ifndef SRC_FILES_COMPANION_FILES_H
#define SRC_FILES_COMPANION_FILES_H

#include "win32.h"

struct CompanionFile {
    const char* fileName;  // bare name, in the source and the install folder
    char lastChar;         // when not 0, replaces the destination name's last character
};

constexpr int kCompanionModeEstimate = 0;
constexpr int kCompanionModeCopy = 1;

// 1 when every file passed; 0 after a message, a failed copy or a cancel.
// The estimate mode adds each file's size to SetupState.companionBytes.
int CopyCompanionFiles(HWND owner, int mode);
// 1 when copied (or stopped by a cancel); 0 after its message.
int InstallCompanionFile(const char* sourcePath, int row);
// 0, or the number of the message that describes the failure (IDS_CANNOT_OPEN,
// IDS_CANNOT_OPEN_FOR_WRITING, IDS_CANNOT_WRITE).
int CopyFileWithProgress(const char* source, const char* destination);
// 1 when result is no failure; 0 after showing its message.
int ReportCopyError(int result, const char* source, const char* destination);
// The expanded size from an SZDD header, else fallback.
DWORD GetExpandedSize(const char* path, DWORD fallback);
// 1 when SetupState.findData's last-write time equals SETUP.EXE's, all 8 bytes.
int MatchesSetupTime();
BOOL StampCopyTime(HFILE file);

#endif
