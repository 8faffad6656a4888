// The hand-over of the shell extension: the old extension's DLLs waited out
// or turned off, the product's files checked for use, and the stub DLL that
// the program carries written into the install folder.
#ifndef SRC_SHELLEXT_SHELL_EXTENSION_H
#define SRC_SHELLEXT_SHELL_EXTENSION_H

#include "win32.h"

// Always ends the install-folder dialog: IDOK, IDS_NOT_INSTALLED or 0.
void HandOverShellExtension(HWND dialog);

#endif
