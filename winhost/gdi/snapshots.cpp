// Snapshots: a PNG of each dialog and message box when it is shown and when
// its texts change, taken when the program next waits for the user, so that
// the picture shows what the user saw.
#include "snapshots.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gdi.h"
#include "machine.h"
#include "user_input.h"

namespace winhost {
namespace {

std::vector<HWND> pending;
int taken = 0;
std::string lastPath;

void ResetSnapshots() {
    pending.clear();
    taken = 0;
    lastPath.clear();
}

struct RegisterSnapshotsReset {
    RegisterSnapshotsReset() { RegisterResetHook(ResetSnapshots); }
} registerSnapshotsReset;

}  // namespace

void MarkSnapshotPending(HWND topLevel) {
    if (topLevel == nullptr) return;
    for (HWND window : pending) {
        if (window == topLevel) return;
    }
    pending.push_back(topLevel);
}

void TakePendingSnapshots() {
    if (pending.empty()) return;
    std::vector<HWND> due;
    due.swap(pending);
    const char* folder = std::getenv("WINHOST_SNAPSHOTS");
    bool changed = false;
    for (HWND handle : due) {
        Window* window = FindWindowRecord(handle);
        if (window == nullptr || window->dialog == nullptr || !IsWindowVisible(handle)) continue;
        UpdateTree(handle);
        changed = true;
        if (folder == nullptr || *folder == '\0') continue;
        window = FindWindowRecord(handle);
        if (window == nullptr) continue;
        std::string name = window->dialog->pictureName.empty() ? "window" : window->dialog->pictureName;
        char number[16];
        std::snprintf(number, sizeof number, "%04d", ++taken);
        std::string path = std::string(folder) + "/" + number + "-" + name + ".png";
        if (WritePng(ComposeWindow(handle), path)) lastPath = path;
    }
    // Painting may have owed new pictures of its own; they wait for the next turn.
    if (changed) CurrentUser().ScreenChanged();
}

const std::string& LastSnapshotPath() { return lastPath; }

}  // namespace winhost
