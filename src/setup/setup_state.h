// The program-wide state of one run: the values that more than one stage
// needs. One static instance, zero-filled at start but for defaultFolder.
#ifndef SRC_SETUP_SETUP_STATE_H
#define SRC_SETUP_SETUP_STATE_H

#include "path_size.h"
#include "win32.h"

constexpr int kCaptionSize = 29;
constexpr int kPathSlashSize = kPathSize + 1;
// A folder that ends in a backslash with a file name appended to it.
constexpr int kComposedPathSize = kPathSlashSize + kPathSize;

struct SetupStateFields {
    HINSTANCE instance;
    char caption[kCaptionSize];
    char sourceFolder[kPathSize];       // SETUP.EXE's folder, ending in a backslash
    FILETIME setupExeTime;
    char setupFileName[kPathSize];      // the -argv0 value, passed on to the installed program
    char defaultFolder[kPathSize];
    char installFolder[kPathSize];      // without a trailing separator
    char installFolderSlash[kPathSlashSize];
    HWND progressWindow;
    int cancelRequested;
    DWORD bytesCopied;
    DWORD bytesReported;
    DWORD totalKB;                      // bytes while the companion files are summed, KB afterwards
    int stubCurrent;
    FILETIME copyFileTime;
    HCURSOR currentCursor;
    HCURSOR savedCursor;
    WIN32_FIND_DATAA findData;          // scratch record of the file probes
};

extern SetupStateFields SetupState;

// Puts SetupState back to its state at program start.
void ResetSetupState();

#endif
