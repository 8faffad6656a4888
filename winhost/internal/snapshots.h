// Pictures of dialogs and message boxes, as PNG files in the folder named by
// WINHOST_SNAPSHOTS: one when a window is shown and one each time its texts
// change, numbered in order. Internal to winhost.
#ifndef WINHOST_INTERNAL_SNAPSHOTS_H
#define WINHOST_INTERNAL_SNAPSHOTS_H

#include <string>

#include "win32.h"

namespace winhost {

// The top-level window's picture is owed; it is taken when the program next
// waits for the user, after the window has painted itself.
void MarkSnapshotPending(HWND topLevel);

// Paints and writes every owed picture of a visible window.
void TakePendingSnapshots();

// The host path of the last picture written, "" when none.
const std::string& LastSnapshotPath();

}  // namespace winhost

#endif
