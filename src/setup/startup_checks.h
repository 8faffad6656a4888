// The checks that come before any question to the user: a supported Windows,
// write access to the class registrations, no running copy of the product,
// the tray tool told, and the File Manager extension unloaded.
#ifndef SRC_SETUP_STARTUP_CHECKS_H
#define SRC_SETUP_STARTUP_CHECKS_H

#include "win32.h"

// Claims the mark of the machine's one running setup: 1 when another setup
// holds it, with nothing claimed; 0 with the mark's handle in *mutex, to be
// closed at the end of the run (null when no mark could be made at all).
int IsSetupRunning(HANDLE* mutex);
// 1 when supported; 0 after box IDS_WINDOWS_UNSUPPORTED.
int CheckWindowsVersion(HWND owner);
// 1 when the class registrations can be read but not written.
int HasLimitedAccess();
int CanOpenKey(HKEY root, const char* subKey, REGSAM access);
int CanWriteKey(HKEY root, const char* subKey, const char* probeSubKey);
// 1 when a window of the product is open.
int IsProductRunning();
void SignalSnaptray();
// The tray tool's window handle as recorded in the registry, 0 when none.
LONG GetSnaptrayWindow();
// 1 when there was nothing to unload or it was unloaded; 0 after box
// IDS_FILE_MANAGER_EXT_LOADED.
int UnloadFileManagerExtension();

#endif
