// The install folder that the dialog suggests: an existing installation's
// folder, else one under Program Files, avoiding a folder that holds the old
// 16-bit edition; always in its long form.
#ifndef SRC_SETUP_DEFAULT_FOLDER_H
#define SRC_SETUP_DEFAULT_FOLDER_H

#include "win32.h"

constexpr int kAssociationSize = 300;

// Fills SetupState.defaultFolder; association is the driver's 300-byte buffer.
void SuggestInstallFolder(char* association);

// 1 when the value was read into destination (260 bytes); 0 leaves it unchanged.
int GetProgramFilesDir(char* destination);
// 1 when the folder holds no kovalt.exe (or its text is empty); 0 when it does.
int Probe16BitProgram(const char* folder);
void GetAssociationCommand(char* buffer, int size);
// The length of the long form written to result, above 0; 0 on failure, when
// result holds a partial text to be ignored.
int ExpandLongName(const char* path, char* result, int size);
// Replaces the path in its 260-byte buffer by its long form when it expands.
char* ToLongName(char* path);

#endif
