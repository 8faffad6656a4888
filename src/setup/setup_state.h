// The program-wide state of one run: the values that more than one stage
// needs, each with one meaning for the whole run. One static instance,
// zero-filled at start but for defaultFolder.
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
    // 1 once the user has confirmed Cancel in the progress window, which alone
    // sets it. The extraction hears it in the window's answer to a progress
    // report and from its message pump, the companion copy after each block
    // and each file.
    int cancelRequested;
    DWORD bytesCopied;
    DWORD bytesReported;
    DWORD companionBytes;               // the companion files' sizes, summed by their check
    DWORD totalKB;                      // the meter's estimate: payload and companion files, in KB
    int stubCurrent;
    FILETIME copyFileTime;
    HCURSOR currentCursor;
    HCURSOR savedCursor;
    // The companion file that the companion pass has just probed, whose time
    // MatchesSetupTime compares; every other probe fills a record of its own.
    WIN32_FIND_DATAA findData;
};

extern SetupStateFields SetupState;

// Puts SetupState back to its state at program start.
void ResetSetupState();

#endif
