// Pictures of dialogs and message boxes, as PNG files in the folder named by
// WINHOST_SNAPSHOTS: one when a window is shown and one each time its texts
// change (at most four a second for one window), numbered in order. Internal
// to winhost.
#ifndef WINHOST_INTERNAL_SNAPSHOTS_H
#define WINHOST_INTERNAL_SNAPSHOTS_H

#include <string>

#include "win32.h"

namespace winhost {

// The top-level window's picture is owed; it is taken when the program next
// waits for the user, after the window has painted itself.
void MarkSnapshotPending(HWND topLevel);

// Paints every window whose picture is owed and writes the pictures that are
// due: a window is pictured at most every quarter second, its first picture
// at once.
void TakePendingSnapshots();

// A visible top-level window is about to be hidden or destroyed: a picture
// it still owes is written now, so that its last state is kept.
void SnapshotLeavingWindow(HWND topLevel);

// The host path of the last picture written, "" when none.
const std::string& LastSnapshotPath();

}  // namespace winhost

#endif
