// Creating and destroying windows: CreateWindowExA with WM_NCCREATE and
// WM_CREATE, DestroyWindow with WM_DESTROY and WM_NCDESTROY, and the walks
// over the window tree.
#include <algorithm>

#include "gdi.h"
#include "snapshots.h"
#include "transcript.h"
#include "window_manager.h"

namespace winhost {

namespace {

// A window that CreateWindowExA gives no size of its own.
constexpr int kDefaultWidth = 320;
// Used together with kDefaultWidth when the width is CW_USEDEFAULT; the height passed in is then
// ignored.
constexpr int kDefaultHeight = 240;

// Each message runs a window procedure, which may itself destroy this window or others. So the
// handle is kept and the record is looked up again after each call; a null record means the work
// was already done, and the function stops.
void DestroyTree(Window* window) {
    HWND handle = window->handle;
    if (window->dialog != nullptr && window->dialog->transcribed && !window->dialog->modal) {
        // Cleared before the dialog's end is written, so a nested destroy from a procedure can't
        // write it a second time. Modal dialogs are left out here.
        window->dialog->transcribed = false;
        TranscriptDialogEnd(window->dialog->resourceId, false, 0);
    }
    CallProcedure(window, WM_DESTROY, 0, 0);
    window = FindWindowRecord(handle);
    if (window == nullptr) return;
    // Works on a copy, because each child takes itself out of its parent's list as it goes, which
    // would upset a loop over the list itself.
    std::vector<HWND> children = window->children;
    for (HWND child : children) {
        Window* record = FindWindowRecord(child);
        if (record != nullptr) DestroyTree(record);
    }
    window = FindWindowRecord(handle);
    if (window == nullptr) return;
    CallProcedure(window, WM_NCDESTROY, 0, 0);
    window = FindWindowRecord(handle);
    if (window == nullptr) return;
    window->destroyed = true;
    // Unlinks the window from its parent after WM_NCDESTROY, so its procedure still finds it in
    // the tree while it handles that message.
    if (window->parent != nullptr) {
        Window* parent = FindWindowRecord(window->parent);
        if (parent != nullptr) {
            auto& siblings = parent->children;
            siblings.erase(std::remove(siblings.begin(), siblings.end(), handle), siblings.end());
        }
    }
    // Drops what still refers to the handle: its timers, its queued messages, and the focus and
    // active window. The last call may also choose another active window, which DestroyWindow
    // relies on when it restores the focus.
    KillTimersOf(handle);
    RemovePostedMessagesOf(handle);
    ForgetFocusAndActivation(handle);
}

}  // namespace

}  // namespace winhost

using winhost::Window;

// Builds the record completely, links it into the tree and only then sends messages, since the
// procedure may call back into the window functions. After each message the record is looked up
// again, and null is answered if the window has gone.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    const winhost::WindowClass* windowClass = winhost::FindClass(className);
    if (windowClass == nullptr) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    HWND owner = nullptr;
    if ((style & WS_CHILD) != 0) {
        if (parent == nullptr) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (winhost::WindowOrError(parent) == nullptr) return nullptr;
    } else if (parent != nullptr) {
        if (winhost::WindowOrError(parent) == nullptr) return nullptr;
        // Without WS_CHILD the parent argument names an owner. If it is a control, the top-level
        // window above it becomes the owner, and the new window gets no parent.
        owner = winhost::TopLevelOf(parent);
        parent = nullptr;
    }

    // A default x sets both coordinates to 0, so a y passed along with it has no effect.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
        width = winhost::kDefaultWidth;
        height = winhost::kDefaultHeight;
    }
    Window* window = winhost::NewWindowRecord();
    HWND handle = window->handle;
    window->windowClass = windowClass;
    window->procedure = windowClass->procedure;
    window->instance = instance;
    // WS_VISIBLE is held back until the ShowWindow call at the end. If it were set here,
    // ShowWindow would find the window already visible and skip WM_SHOWWINDOW and the first
    // invalidation.
    window->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    window->exStyle = exStyle;
    window->parent = (style & WS_CHILD) != 0 ? parent : nullptr;
    window->owner = owner;
    // For a child the menu argument carries the control's id; for other windows the id is 0.
    window->id = (style & WS_CHILD) != 0 ? reinterpret_cast<LONG_PTR>(menu) : 0;
    // The record keeps edges, not a size: x 10, y 20, width 100 and height 50 become 10, 20, 110,
    // 70.
    window->rect = RECT{x, y, x + width, y + height};
    window->font = nullptr;
    // The class's procedure decides this, not its name: a class that uses DefDlgProcA directly
    // gets dialog state, while one that wraps it in a procedure of its own does not.
    if (windowClass->procedure == DefDlgProcA) window->dialog = std::make_unique<winhost::DialogState>();
    // A dialog's own slots live in DialogState, so only the bytes past DLGWINDOWEXTRA are
    // allotted: a class with DLGWINDOWEXTRA + 8 gets 8. ExtraBase in window_long.cpp subtracts the
    // same amount from the index, and the two must agree. A smaller class gives 0 instead of a
    // negative size.
    int extraBytes = windowClass->windowExtra - (window->dialog != nullptr ? DLGWINDOWEXTRA : 0);
    window->extra.assign(static_cast<size_t>(extraBytes > 0 ? extraBytes : 0), 0);
    if (window->parent != nullptr) winhost::FindWindowRecord(window->parent)->children.push_back(handle);
    winhost::ResizeSurface(window);

    // Carries the style as the caller gave it, WS_VISIBLE included, though the record doesn't have
    // that bit yet. The title isn't stored in this function; it reaches the procedure through this
    // structure.
    CREATESTRUCTA create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                         className, exStyle};
    if (winhost::CallProcedure(window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0) {
        window = winhost::FindWindowRecord(handle);
        if (window != nullptr) winhost::DestroyTree(window);
        // Set after the teardown, because the messages sent during it could change the last error.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    window = winhost::FindWindowRecord(handle);
    if (window == nullptr) return nullptr;
    if (winhost::CallProcedure(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    window = winhost::FindWindowRecord(handle);
    if (window == nullptr) return nullptr;
    // The rectangle was written directly, not through SetWindowPos, so the first WM_SIZE and
    // WM_MOVE have to be sent from here.
    winhost::CallProcedure(window, WM_SIZE, 0, MAKELONG(winhost::ClientWidth(window), winhost::ClientHeight(window)));
    window = winhost::FindWindowRecord(handle);
    if (window == nullptr) return nullptr;
    winhost::CallProcedure(window, WM_MOVE, 0, MAKELONG(window->rect.left, window->rect.top));
    if ((style & WS_VISIBLE) != 0 && winhost::FindWindowRecord(handle) != nullptr) ShowWindow(handle, SW_SHOW);
    return winhost::FindWindowRecord(handle) != nullptr ? handle : nullptr;
}

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

// Owned windows go first; then the window hears WM_DESTROY, its children are
// destroyed (each hearing WM_DESTROY and WM_NCDESTROY), and the window hears
// WM_NCDESTROY last.
BOOL DestroyWindow(HWND window) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    // An owned window is destroyed by a full DestroyWindow call, which takes the windows it owns
    // in turn. That can remove others on this list, hence the null check for each handle.
    for (HWND other : winhost::TopLevelWindows()) {
        Window* owned = winhost::FindWindowRecord(other);
        if (owned != nullptr && owned->owner == window) DestroyWindow(other);
    }
    record = winhost::FindWindowRecord(window);
    if (record == nullptr) return TRUE;
    // The picture of a leaving window is taken while it is still marked visible and its children
    // still exist, so this must stay ahead of the steps below.
    if ((record->style & WS_VISIBLE) != 0 && record->parent == nullptr) {
        winhost::SnapshotLeavingWindow(window);
        record = winhost::FindWindowRecord(window);
        if (record == nullptr) return TRUE;
    }
    if ((record->style & WS_VISIBLE) != 0) {
        record->style &= ~static_cast<DWORD>(WS_VISIBLE);
        // A child uncovers part of its parent, which then has to be painted again.
        if (record->parent != nullptr) winhost::InvalidateTree(record->parent, false);
    }
    // Noted now, because the record can't be relied on after DestroyTree.
    bool topLevel = record->parent == nullptr;
    winhost::DestroyTree(record);
    if (topLevel) winhost::RestoreFocusOfActive();
    return TRUE;
}

BOOL IsWindow(HWND window) { return winhost::FindWindowRecord(window) != nullptr ? TRUE : FALSE; }

HWND GetParent(HWND window) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return nullptr;
    // A top-level window answers with its owner, so null means it has neither parent nor owner.
    return record->parent != nullptr ? record->parent : record->owner;
}

HWND GetWindow(HWND window, UINT command) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return nullptr;
    switch (command) {
    case GW_OWNER:
        return record->owner;
    case GW_CHILD:
        return record->children.empty() ? nullptr : record->children.front();
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        std::vector<HWND> siblings;
        // Children are listed in the order they were created, as CreateWindowExA appends them.
        // With children A, B and C, the next after A is B, while the one before A and the one
        // after C are null, with no error set.
        if (record->parent != nullptr) siblings = winhost::FindWindowRecord(record->parent)->children;
        else siblings = winhost::TopLevelWindows();
        auto at = std::find(siblings.begin(), siblings.end(), window);
        if (at == siblings.end()) return nullptr;
        if (command == GW_HWNDNEXT) return at + 1 == siblings.end() ? nullptr : *(at + 1);
        return at == siblings.begin() ? nullptr : *(at - 1);
    }
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

