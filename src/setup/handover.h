// The hand-over to the installed program: the main program put in place
// under its final name, the old shell extension's registrations removed, and
// the program started with its install switches.
#ifndef SRC_SETUP_HANDOVER_H
#define SRC_SETUP_HANDOVER_H

#include "win32.h"

// 1 when folder + fileName is in place; 0 after box IDS_CANNOT_OPEN_FOR_WRITING.
int PlaceMainProgram(HWND owner, const char* folder, const char* fileName);
// 0 when the key and all its subkeys are gone, else the error code of the
// first call that failed (that key and its ancestors stay).
LONG DeleteKeyTree(HKEY root, const char* path);
// Always 1.
int RemoveShellExtensionKeys();
void LaunchInstalledProgram();

#endif
