// The install-folder dialog (IDD_INSTALLDIR): the one question the setup
// asks. Its OK handler validates, prepares and enters the folder, then hands
// over the shell extension, which ends the dialog.
#ifndef SRC_UI_INSTALL_DIR_DIALOG_H
#define SRC_UI_INSTALL_DIR_DIALOG_H

#include "win32.h"

INT_PTR CALLBACK InstallDirDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Always 0: the dialog either stays open after a message, or has been ended.
int ConfirmInstallDir(HWND dialog);
int CALLBACK BrowseCallbackProc(HWND window, UINT message, LPARAM lParam, LPARAM data);
// 1 when kovalt.hlp exists in the folder and cannot be opened exclusively
// within 250 ms; else 0.
int IsHelpFileLocked(const char* folderSlash);

#endif
