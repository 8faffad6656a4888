// Snapshots: a PNG of each dialog and message box when it is shown and when
// its texts change, taken when the program next waits for the user, so that
// the picture shows what the user saw. A window whose texts change faster
// than the eye follows is pictured at most four times a second, and always
// at its last state: a held-back picture is written at the first wait a
// quarter second on, before another window's first picture, and when the
// window leaves the screen.
#include "snapshots.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "gdi.h"
#include "machine.h"
#include "user_input.h"

namespace winhost {
namespace {

constexpr DWORD kPictureInterval = 250;  // ms between two pictures of one window

std::vector<HWND> pending;  // texts changed or shown since the last wait
std::vector<HWND> owed;     // painted, the picture held back
std::map<HWND, DWORD> lastPicture;  // when each window was last pictured
int taken = 0;
std::string lastPath;

void ResetSnapshots() {
    pending.clear();
    owed.clear();
    lastPicture.clear();
    taken = 0;
    lastPath.clear();
}

struct RegisterSnapshotsReset {
    RegisterSnapshotsReset() { RegisterResetHook(ResetSnapshots); }
} registerSnapshotsReset;

const char* SnapshotFolder() {
    const char* folder = std::getenv("WINHOST_SNAPSHOTS");
    return folder != nullptr && *folder != '\0' ? folder : nullptr;
}

bool Showing(HWND handle) {
    Window* window = FindWindowRecord(handle);
    return window != nullptr && window->dialog != nullptr && IsWindowVisible(handle);
}

void WritePicture(HWND handle, const char* folder) {
    UpdateTree(handle);
    Window* window = FindWindowRecord(handle);
    if (window == nullptr || window->dialog == nullptr) return;
    lastPicture[handle] = GetTickCount();
    std::string name = window->dialog->pictureName.empty() ? "window" : window->dialog->pictureName;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", ++taken);
    std::string path = std::string(folder) + "/" + number + "-" + name + ".png";
    if (WritePng(ComposeWindow(handle), path)) lastPath = path;
}

// Writes the owed pictures that are due: all of them when a window has its
// first picture among them, so that pictures keep the order of the screens.
void WriteDuePictures(const char* folder) {
    DWORD now = GetTickCount();
    bool newcomer = std::any_of(owed.begin(), owed.end(), [](HWND handle) { return !lastPicture.contains(handle); });
    std::vector<HWND> held;
    for (HWND handle : owed) {
        if (!Showing(handle)) continue;
        auto last = lastPicture.find(handle);
        if (newcomer || last == lastPicture.end() || now - last->second >= kPictureInterval) {
            WritePicture(handle, folder);
        } else {
            held.push_back(handle);
        }
    }
    owed.swap(held);
}

}  // namespace

void MarkSnapshotPending(HWND topLevel) {
    if (topLevel == nullptr) return;
    if (std::find(pending.begin(), pending.end(), topLevel) == pending.end()) pending.push_back(topLevel);
}

void TakePendingSnapshots() {
    if (pending.empty() && owed.empty()) return;
    std::vector<HWND> due;
    due.swap(pending);
    const char* folder = SnapshotFolder();
    bool changed = false;
    for (HWND handle : due) {
        if (!Showing(handle)) continue;
        UpdateTree(handle);
        changed = true;
        if (folder != nullptr && std::find(owed.begin(), owed.end(), handle) == owed.end()) owed.push_back(handle);
    }
    if (folder != nullptr) WriteDuePictures(folder);
    // Painting may have owed new pictures of its own; they wait for the next turn.
    if (changed) CurrentUser().ScreenChanged();
}

void SnapshotLeavingWindow(HWND topLevel) {
    if (!lastPicture.contains(topLevel)) return;
    bool owes = std::find(owed.begin(), owed.end(), topLevel) != owed.end() ||
                std::find(pending.begin(), pending.end(), topLevel) != pending.end();
    std::erase(owed, topLevel);
    std::erase(pending, topLevel);
    const char* folder = SnapshotFolder();
    if (owes && folder != nullptr && Showing(topLevel)) WritePicture(topLevel, folder);
    // Shown again, it is a newcomer whose picture is taken at once.
    lastPicture.erase(topLevel);
}

const std::string& LastSnapshotPath() { return lastPath; }

}  // namespace winhost
