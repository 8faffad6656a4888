// A window's text, enabled and visible state, position and size, the focus
// and the active window, and the lookups by class and title.
#include <algorithm>
#include <cstring>

#include "codepage.h"
#include "gdi.h"
#include "machine.h"
#include "snapshots.h"
#include "transcript.h"
#include "window_manager.h"

namespace winhost {
namespace {

// Focus and activation are kept as handles, not record pointers, so a window that has since been
// destroyed can be noticed by looking it up. Either may be null. SetFocus and SetActiveWindow each
// may change both.
HWND focus = nullptr;
HWND active = nullptr;
HCURSOR currentCursor = nullptr;

// Clears the state without sending messages, since no window is told of a reset.
void ResetFocus() {
    focus = nullptr;
    active = nullptr;
    currentCursor = nullptr;
}

struct RegisterFocusReset {
    RegisterFocusReset() { RegisterResetHook(ResetFocus); }
} registerFocusReset;

// Climbs from the window through its parents, and one hidden ancestor is enough to answer false: a
// control with WS_VISIBLE set inside a hidden dialog isn't visible.
bool IsReallyVisible(const Window* window) {
    while (window != nullptr) {
        if ((window->style & WS_VISIBLE) == 0) return false;
        window = FindWindowRecord(window->parent);
    }
    return true;
}

}  // namespace

// Called when a window is destroyed or when the active one is hidden. It sends no messages; it
// only drops handles that no longer hold and picks a new active window if the old one is lost.
void ForgetFocusAndActivation(HWND window) {
    if (focus != nullptr && FindWindowRecord(focus) == nullptr) focus = nullptr;
    if (focus == window) focus = nullptr;
    if (active == window || (active != nullptr && FindWindowRecord(active) == nullptr)) {
        active = nullptr;
        std::vector<HWND> windows = TopLevelWindows();
        // Goes from the back of the list, which is the top of the Z order, and takes the first
        // window that is visible and enabled. If there is none, active stays null.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            Window* record = FindWindowRecord(*it);
            if (record != nullptr && (record->style & WS_VISIBLE) != 0 && (record->style & WS_DISABLED) == 0) {
                active = *it;
                break;
            }
        }
    }
}

// When the active window goes, the window that becomes active gets the focus
// back where it was, as a dialog restores its saved focus on activation: the
// owner of a closed message box goes on with the control that had the focus.
void RestoreFocusOfActive() {
    // A focus that is already set wins, so a procedure that moved it during the teardown isn't
    // overruled.
    if (focus != nullptr) return;
    Window* record = FindWindowRecord(active);
    if (record == nullptr || record->dialog == nullptr) return;
    HWND saved = record->dialog->savedFocus;
    Window* control = FindWindowRecord(saved);
    // The saved control may have been destroyed, hidden or disabled since it was noted, or may not
    // belong to the active dialog; in those cases the focus stays empty.
    if (control == nullptr || !IsDescendant(active, saved) || (control->style & WS_DISABLED) != 0 ||
        (control->style & WS_VISIBLE) == 0) {
        return;
    }
    SetFocus(saved);
}

// To be called after window->text has been changed, with the earlier text passed in. Equal texts
// leave no trace. The transcript gets a line only for a control directly inside a dialog, while
// the snapshot is marked for any window.
void NoteTextChanged(Window* window, const std::string& oldText) {
    if (window->text == oldText) return;
    Window* parent = FindWindowRecord(window->parent);
    if (parent != nullptr && parent->dialog != nullptr) {
        TranscriptText(parent->dialog->resourceId, static_cast<int>(window->id), window->text);
    }
    MarkSnapshotPending(TopLevelOf(window->handle));
}

}  // namespace winhost

using winhost::Window;

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    if (winhost::WindowOrError(window) == nullptr) return FALSE;
    // The text goes through a message, not straight into the record, so the window's procedure
    // decides what it means and may refuse it.
    return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0 ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
    if (winhost::WindowOrError(window) == nullptr) return 0;
    if (text == nullptr || maxCount <= 0) return 0;
    // As usual for WM_GETTEXT, maxCount includes the terminator and the answer does not.
    return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(maxCount),
                                         reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextLengthA(HWND window) {
    if (winhost::WindowOrError(window) == nullptr) return 0;
    return static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
}

// Answers nonzero when the window was disabled before.
BOOL EnableWindow(HWND window, BOOL enable) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    bool wasDisabled = (record->style & WS_DISABLED) != 0;
    // Nothing to do when the state is already as asked: for a disabled window and enable FALSE
    // both sides are true, so it answers TRUE and sends no WM_ENABLE.
    if (wasDisabled == (enable == FALSE)) return wasDisabled ? TRUE : FALSE;
    if (enable) {
        record->style &= ~static_cast<DWORD>(WS_DISABLED);
    } else {
        record->style |= WS_DISABLED;
        // A disabled window can't keep the keyboard, so the focus is dropped if it lies in this
        // window's tree.
        if (winhost::focus != nullptr && winhost::IsDescendant(window, winhost::focus)) SetFocus(nullptr);
    }
    winhost::InvalidateTree(window, false);
    // SetFocus sends WM_KILLFOCUS, whose handler may destroy this window, so the record is fetched
    // again.
    record = winhost::FindWindowRecord(window);
    if (record != nullptr) winhost::CallProcedure(record, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    Window* record = winhost::WindowOrError(window);
    // Looks at this window's own flag; a disabled parent doesn't change the answer.
    return record != nullptr && (record->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

// Answers nonzero when the window was visible before.
BOOL ShowWindow(HWND window, int showCommand) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    bool wasVisible = (record->style & WS_VISIBLE) != 0;
    bool show = showCommand != SW_HIDE;
    if (wasVisible != show) {
        if (!show && record->parent == nullptr) {
            // The last picture has to be taken before WM_SHOWWINDOW and before the visible bit is
            // cleared.
            winhost::SnapshotLeavingWindow(window);
            record = winhost::FindWindowRecord(window);
            if (record == nullptr) return wasVisible ? TRUE : FALSE;
        }
        // Sent while the style still holds the old state, so a handler that asks finds the window
        // as it was before the change.
        winhost::CallProcedure(record, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        record = winhost::FindWindowRecord(window);
        if (record == nullptr) return wasVisible ? TRUE : FALSE;
        if (show) {
            record->style |= WS_VISIBLE;
            winhost::InvalidateTree(window, true);
        } else {
            record->style &= ~static_cast<DWORD>(WS_VISIBLE);
            // The parent is painted again where the hidden child used to be.
            if (record->parent != nullptr) winhost::InvalidateTree(record->parent, false);
            if (winhost::focus != nullptr && winhost::IsDescendant(window, winhost::focus)) SetFocus(nullptr);
            // WS_VISIBLE is already cleared here, so the search for a new active window can't
            // choose this one again.
            if (winhost::active == window) winhost::ForgetFocusAndActivation(window);
        }
    }
    // Outside the test for a change on purpose of effect: showing a top-level window that is
    // already visible still marks a snapshot and can activate it.
    if (show && record->parent == nullptr) {
        winhost::MarkSnapshotPending(window);
        // The "no activate" commands and the minimized one leave the active window alone, and so
        // does a disabled window.
        bool activate = showCommand != SW_SHOWNA && showCommand != SW_SHOWNOACTIVATE &&
                        showCommand != SW_SHOWMINIMIZED && (record->style & WS_DISABLED) == 0;
        if (activate) SetActiveWindow(window);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND window) {
    Window* record = winhost::FindWindowRecord(window);
    return record != nullptr && winhost::IsReallyVisible(record) ? TRUE : FALSE;
}

BOOL GetClientRect(HWND window, LPRECT rect) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, winhost::ClientWidth(record), winhost::ClientHeight(record)};
    return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr || rect == nullptr) return FALSE;
    POINT origin = winhost::WindowScreenOrigin(record);
    *rect = RECT{origin.x, origin.y, origin.x + record->rect.right - record->rect.left,
                 origin.y + record->rect.bottom - record->rect.top};
    return TRUE;
}

// Adds the screen position of the client area; ScreenToClient subtracts the same origin, so the
// two undo each other.
BOOL ClientToScreen(HWND window, LPPOINT point) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr || point == nullptr) return FALSE;
    POINT origin = winhost::ClientScreenOrigin(record);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND window, LPPOINT point) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr || point == nullptr) return FALSE;
    POINT origin = winhost::ClientScreenOrigin(record);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// The window to insert after is ignored, so this call doesn't change the Z order.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int cx, int cy, UINT flags) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    RECT old = record->rect;
    RECT moved = old;
    if ((flags & SWP_NOMOVE) == 0) {
        // A move carries the old width and height along, so the size is kept if SWP_NOSIZE is set.
        moved.right = x + (old.right - old.left);
        moved.bottom = y + (old.bottom - old.top);
        moved.left = x;
        moved.top = y;
    }
    if ((flags & SWP_NOSIZE) == 0) {
        // The size is measured from the corner already moved, so this has to follow the move. From
        // 0, 0, 100, 50 with x 10, y 20, cx 30 and cy -5, the move gives 10, 20, 110, 70 and the
        // size then gives 10, 20, 40, 20: a negative size counts as 0.
        moved.right = moved.left + (cx > 0 ? cx : 0);
        moved.bottom = moved.top + (cy > 0 ? cy : 0);
    }
    record->rect = moved;
    bool resized = moved.right - moved.left != old.right - old.left || moved.bottom - moved.top != old.bottom - old.top;
    if (resized) {
        // The surface gets its new size before WM_SIZE, so a handler that draws at once has the
        // right area.
        winhost::ResizeSurface(record);
        if ((flags & SWP_NOREDRAW) == 0) winhost::InvalidateTree(window, false);
        winhost::CallProcedure(record, WM_SIZE, 0,
                               MAKELONG(winhost::ClientWidth(record), winhost::ClientHeight(record)));
    }
    // The WM_SIZE handler may have destroyed the window; the position was already set, so the
    // answer is still TRUE.
    record = winhost::FindWindowRecord(window);
    if (record == nullptr) return TRUE;
    if (moved.left != old.left || moved.top != old.top) {
        winhost::CallProcedure(record, WM_MOVE, 0, MAKELONG(moved.left, moved.top));
    }
    // SW_SHOWNA shows the window without activating it. If both flags are given, the window is
    // shown and then hidden.
    if ((flags & SWP_SHOWWINDOW) != 0) ShowWindow(window, SW_SHOWNA);
    if ((flags & SWP_HIDEWINDOW) != 0) ShowWindow(window, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
    // Without repaint, SWP_NOREDRAW skips the invalidation, but WM_SIZE and WM_MOVE are still
    // sent.
    return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

HWND GetFocus() { return winhost::focus; }

// Answers the window that had the focus.
HWND SetFocus(HWND window) {
    HWND previous = winhost::focus;
    // Null is allowed and takes the focus away from all windows. An unknown handle answers null
    // and leaves the focus where it was.
    if (window != nullptr) {
        Window* record = winhost::WindowOrError(window);
        if (record == nullptr) return nullptr;
        if (window == previous) return previous;
    }
    if (window == previous) return previous;
    // Changed before WM_KILLFOCUS goes out, so a handler that calls GetFocus sees the new window,
    // and a SetFocus made from within it starts from the right state.
    winhost::focus = window;
    if (Window* old = winhost::FindWindowRecord(previous)) {
        winhost::InvalidateTree(previous, false);
        winhost::CallProcedure(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    }
    // The WM_KILLFOCUS handler may have destroyed the new window or moved the focus on; then
    // WM_SETFOCUS must not be sent for it.
    if (Window* now = winhost::FindWindowRecord(window); now != nullptr && winhost::focus == window) {
        HWND top = winhost::TopLevelOf(window);
        // Activation follows the focus, but is set directly here: no WM_ACTIVATE is sent on this
        // path.
        if (winhost::active != top) winhost::active = top;
        Window* topRecord = winhost::FindWindowRecord(top);
        // Remembers the control for RestoreFocusOfActive and SetActiveWindow. The dialog window
        // itself is not saved, so an earlier control stays remembered.
        if (topRecord != nullptr && topRecord->dialog != nullptr && top != window) topRecord->dialog->savedFocus = window;
        winhost::InvalidateTree(window, false);
        winhost::CallProcedure(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    }
    return previous;
}

HWND GetActiveWindow() { return winhost::active; }

HWND SetActiveWindow(HWND window) {
    HWND previous = winhost::active;
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return nullptr;
    // A control's handle stands for the top-level window above it, and that is the one activated.
    window = winhost::TopLevelOf(window);
    if (window == previous) return previous;
    // Set before WM_ACTIVATE, so a handler that asks for the active window gets this one.
    winhost::active = window;
    record = winhost::FindWindowRecord(window);
    winhost::CallProcedure(record, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(previous));
    if (winhost::FindWindowRecord(previous) != nullptr) winhost::InvalidateTree(previous, false);
    // A focus already inside the window is left alone. Otherwise a dialog gets its saved control
    // back if that still exists, and a window that isn't a dialog takes the focus itself.
    if (winhost::focus == nullptr || !winhost::IsDescendant(window, winhost::focus)) {
        record = winhost::FindWindowRecord(window);
        if (record != nullptr && record->dialog != nullptr && winhost::FindWindowRecord(record->dialog->savedFocus)) {
            SetFocus(record->dialog->savedFocus);
        } else if (record != nullptr && record->dialog == nullptr) {
            SetFocus(window);
        }
    }
    return previous;
}

HWND GetForegroundWindow() { return winhost::active; }

// SetActiveWindow answers the previously active window, which is null when there was none, so the
// second test catches a success in that case.
BOOL SetForegroundWindow(HWND window) { return SetActiveWindow(window) != nullptr || GetActiveWindow() == window; }

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
        return winhost::Machine().screenWidth;
    case SM_CYSCREEN:
        return winhost::Machine().screenHeight;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CYCAPTION:
        return 18;
    default:
        // An index not listed above answers 0 and sets no error.
        return 0;
    }
}

// Top-level windows only, from the top of the Z order down; a null class or
// title matches any.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    std::vector<HWND> windows = winhost::TopLevelWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* record = winhost::FindWindowRecord(*it);
        if (record == nullptr) continue;
        if (className != nullptr) {
            // A class given as an atom is compared by number, one given as a string by name
            // without regard to case. The title below must match exactly, case included.
            bool match = IS_INTRESOURCE(className)
                             ? record->windowClass->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className))
                             : winhost::AnsiEqualNoCase(record->windowClass->name, className);
            if (!match) continue;
        }
        if (windowName != nullptr && record->text != windowName) continue;
        return *it;
    }
    // Finding nothing doesn't count as an error here, so the last error is cleared and the null
    // answer stands alone.
    SetLastError(ERROR_SUCCESS);
    return nullptr;
}

// Cursors are named by their standard ids; the host shows none of them.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR cursorName) {
    // Only a null instance with an integer id is accepted; a cursor from a program's own resources
    // or one with a string name is refused.
    if (instance != nullptr || !IS_INTRESOURCE(cursorName)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    // The id itself serves as the handle, so loading the same cursor twice gives equal handles and
    // there is nothing to free.
    return reinterpret_cast<HCURSOR>(const_cast<LPSTR>(cursorName));
}

HICON LoadIconA(HINSTANCE, LPCSTR iconName) {
    return reinterpret_cast<HICON>(const_cast<LPSTR>(iconName));
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = winhost::currentCursor;
    // Just remembers the handle, so that the next call can answer it as the previous cursor.
    winhost::currentCursor = cursor;
    return previous;
}

BOOL MessageBeep(UINT) { return TRUE; }
