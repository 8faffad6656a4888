// The dialog manager: DefDlgProcA (the dialog class's procedure, which calls
// the dialog procedure and answers with DWLP_MSGRESULT), the keyboard of a
// dialog (Enter, Escape, Tab), EndDialog and the calls on dialog items.
#include <algorithm>

#include "dialogs.h"
#include "gdi.h"
#include "window_manager.h"

namespace winhost {
namespace {

// Messages whose answer is the dialog procedure's own return value rather
// than DWLP_MSGRESULT.
bool AnswersDirectly(UINT message) {
    // For these messages the return value carries the answer itself, such as a brush or the focus
    // choice. The colour messages have consecutive numbers, so one range test covers them.
    return message == WM_INITDIALOG || (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) ||
           message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002E /* WM_VKEYTOITEM */ ||
           message == 0x002F /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

// Searches direct children in order, so the first of several equal ids wins. Low words are
// compared too, as ids travel in 16 bits: -1 finds a control stored as 65535. Sets no error;
// GetDlgItem adds that.
HWND Item(HWND dialog, int id) {
    Window* record = FindWindowRecord(dialog);
    if (record == nullptr) return nullptr;
    for (HWND child : record->children) {
        Window* control = FindWindowRecord(child);
        if (control == nullptr) continue;
        if (control->id == id || static_cast<WORD>(control->id) == static_cast<WORD>(id)) return child;
    }
    return nullptr;
}

// Moves the default look along with the id. Going from 1 to 2, button 1 becomes a plain push
// button and is redrawn, then button 2 becomes the default one. The old button must be found
// before defaultId is overwritten. The WM_GETDLGCODE checks keep BM_SETSTYLE away from controls
// that are not push buttons.
void SetDefaultButton(HWND dialog, DialogState& state, int id) {
    if (HWND old = Item(dialog, state.defaultId); old != nullptr && state.defaultId != id) {
        if ((SendMessageA(old, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) != 0) {
            SendMessageA(old, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
        }
    }
    state.defaultId = id;
    if (HWND now = Item(dialog, id); now != nullptr) {
        if ((SendMessageA(now, WM_GETDLGCODE, 0, 0) & DLGC_UNDEFPUSHBUTTON) != 0) {
            SendMessageA(now, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        }
    }
}

// Reached when the dialog has no procedure or its procedure answered 0 to the message. Needs
// window->dialog to be set.
LRESULT DefaultDialogMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND dialog = window->handle;
    DialogState& state = *window->dialog;
    switch (message) {
    case WM_CLOSE: {
        // Closing becomes an IDCANCEL command, so the dialog procedure decides what happens;
        // DefWindowProcA would destroy the window outright. A disabled Cancel button blocks it,
        // while a dialog with no such button still gets the command, with a null control handle.
        HWND cancel = Item(dialog, IDCANCEL);
        if (cancel != nullptr && !IsWindowEnabled(cancel)) return 0;
        SendMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case DM_GETDEFID:
        // The id goes in the low word and the DC_HASDEFID mark in the high word. Zero means there
        // is no default, which makes PressEnter choose IDOK.
        return state.defaultId != 0 ? MAKELONG(state.defaultId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        SetDefaultButton(dialog, state, static_cast<int>(wParam));
        return TRUE;
    case WM_ERASEBKGND: {
        RECT client;
        GetClientRect(dialog, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_SETFONT:
        window->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(state.font);
    case WM_SETFOCUS:
        // Returns the focus to the control that had it, provided it still exists inside this
        // dialog; otherwise the first tab stop gets it.
        if (FindWindowRecord(state.savedFocus) != nullptr && IsDescendant(dialog, state.savedFocus)) {
            SetFocus(state.savedFocus);
        } else if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE); first != nullptr) {
            SetFocus(first);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        // With a nonzero lParam, wParam is the window to focus; otherwise wParam is a direction,
        // nonzero meaning backwards.
        HWND target = lParam != 0 ? reinterpret_cast<HWND>(wParam)
                                  : GetNextDlgTabItem(dialog, GetFocus(), wParam != 0 ? TRUE : FALSE);
        if (target != nullptr) SetFocus(target);
        return 0;
    }
    default:
        return DefWindowProcA(dialog, message, wParam, lParam);
    }
}

bool IsPushButton(HWND control) {
    return (SendMessageA(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// A focused push button wins over the default button. Otherwise the dialog is asked for its
// default id, so its procedure can answer DM_GETDEFID itself. A disabled button swallows the key;
// a missing one does not stop the command.
void PressEnter(HWND dialog) {
    HWND focus = GetFocus();
    if (focus != nullptr && IsDescendant(dialog, focus) && focus != dialog && IsPushButton(focus)) {
        // The button turns this into BN_CLICKED for its parent, the same path as a mouse click.
        SendMessageA(focus, BM_CLICK, 0, 0);
        return;
    }
    LRESULT defined = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    int id = HIWORD(defined) == DC_HASDEFID ? LOWORD(defined) : IDOK;
    HWND button = Item(dialog, id);
    if (button != nullptr && !IsWindowEnabled(button)) return;
    SendMessageA(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

void PressEscape(HWND dialog) {
    HWND cancel = Item(dialog, IDCANCEL);
    if (cancel != nullptr && !IsWindowEnabled(cancel)) return;
    SendMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
}

}  // namespace
}  // namespace winhost

using winhost::Window;

// The dialog procedure sees a message first, and a nonzero answer ends the handling. Without
// dialog state, as during early creation, the window behaves like an ordinary one.
LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = winhost::FindWindowRecord(dialog);
    if (window == nullptr) return 0;
    if (window->dialog == nullptr) return DefWindowProcA(dialog, message, wParam, lParam);
    if (window->dialog->procedure != nullptr) {
        // Cleared before the call, so a result left by an earlier message cannot become the answer
        // to this one.
        window->dialog->messageResult = 0;
        INT_PTR handled = window->dialog->procedure(dialog, message, wParam, lParam);
        // The procedure may have destroyed the dialog, so the record is fetched again before it is
        // touched.
        window = winhost::FindWindowRecord(dialog);
        if (window == nullptr || window->dialog == nullptr) return handled;
        if (handled != 0) {
            // A brush returned for WM_CTLCOLOREDIT goes back as it is, whereas TRUE for WM_COMMAND
            // yields messageResult, which is 0 unless the procedure set it.
            return winhost::AnswersDirectly(message) ? handled : window->dialog->messageResult;
        }
        // Unhandled colour messages go straight to DefWindowProcA, which supplies the standard
        // colours and brush.
        if (winhost::AnswersDirectly(message) && message != WM_INITDIALOG) {
            return DefWindowProcA(dialog, message, wParam, lParam);
        }
        if (message == WM_INITDIALOG) return 0;
    }
    return winhost::DefaultDialogMessage(window, message, wParam, lParam);
}

// Keyboard messages for the dialog or its controls are handled here: Enter
// presses the focused push button or the default button (nothing when that
// one is disabled), Escape sends IDCANCEL unless a disabled Cancel button
// stands in the way, Tab moves the focus. Answers TRUE when the message was
// the dialog's (and so has been handled).
BOOL IsDialogMessageA(HWND dialog, LPMSG msg) {
    if (msg == nullptr || winhost::FindWindowRecord(dialog) == nullptr) return FALSE;
    if (msg->hwnd != dialog && !winhost::IsDescendant(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control is asked first which keys it wants: one answering DLGC_WANTALLKEYS keeps
        // Enter, Escape and Tab, and the key is then dispatched to it below.
        LRESULT code = msg->hwnd != nullptr ? SendMessageA(msg->hwnd, WM_GETDLGCODE, msg->wParam,
                                                           reinterpret_cast<LPARAM>(msg))
                                            : 0;
        switch (msg->wParam) {
        case VK_RETURN:
            if ((code & DLGC_WANTALLKEYS) == 0) {
                winhost::PressEnter(dialog);
                return TRUE;
            }
            break;
        case VK_ESCAPE:
            if ((code & DLGC_WANTALLKEYS) == 0) {
                winhost::PressEscape(dialog);
                return TRUE;
            }
            break;
        case VK_TAB:
            if ((code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) == 0) {
                HWND next = GetNextDlgTabItem(dialog, GetFocus(), FALSE);
                if (next != nullptr) {
                    SetFocus(next);
                    if (SendMessageA(next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageA(next, EM_SETSEL, 0, -1);
                }
                // The key counts as handled even when there is no tab stop to move to.
                return TRUE;
            }
            break;
        default:
            break;
        }
    }
    // Other messages, and keys the control wants, are delivered here, so a caller must not
    // dispatch the message again after TRUE.
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// Records the result without destroying anything, so it can be called from inside the dialog
// procedure. RunDialogBox reads the result and destroys a modal dialog; a modeless one is just
// hidden and remains for its creator to destroy. If called twice, the later result stands.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    Window* window = winhost::WindowOrError(dialog);
    if (window == nullptr) return FALSE;
    if (window->dialog == nullptr) {
        SetLastError(ERROR_WINDOW_NOT_DIALOG);
        return FALSE;
    }
    window->dialog->ended = true;
    window->dialog->result = result;
    if (!window->dialog->modal) ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (winhost::WindowOrError(dialog) == nullptr) return nullptr;
    HWND item = winhost::Item(dialog, id);
    // Tells a missing control apart from an invalid dialog handle, for which WindowOrError has
    // already failed.
    if (item == nullptr) SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return item;
}

int GetDlgCtrlID(HWND control) {
    Window* window = winhost::WindowOrError(control);
    if (window == nullptr) return 0;
    if (window->parent == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(window->id);
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        // Leaves the caller with an empty string rather than old buffer contents, provided there
        // is room for the terminator.
        if (text != nullptr && maxCount > 0) text[0] = '\0';
        return 0;
    }
    return static_cast<UINT>(GetWindowTextA(item, text, maxCount));
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = GetDlgItem(dialog, id);
    return item != nullptr ? SendMessageA(item, message, wParam, lParam) : 0;
}

// The next (or previous) visible, enabled control with WS_TABSTOP after
// `control`, going round; the first such control when `control` is null.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Window* window = winhost::WindowOrError(dialog);
    if (window == nullptr) return nullptr;
    // A copy, so reversing it for a backward search leaves the dialog's own child order alone.
    std::vector<HWND> order = window->children;
    if (previous) std::reverse(order.begin(), order.end());
    auto start = std::find(order.begin(), order.end(), control);
    size_t count = order.size();
    // Starts just after `control`, which is therefore tried last. With children A, B, C and B
    // given, the order is C, A, B; backwards it is A, C, B. A lone tab stop is thus its own
    // successor, and a handle that is not among the children starts the search at the beginning.
    size_t first = start == order.end() ? 0 : static_cast<size_t>(start - order.begin()) + 1;
    for (size_t step = 0; step < count; ++step) {
        HWND candidate = order[(first + step) % count];
        Window* record = winhost::FindWindowRecord(candidate);
        if (record == nullptr) continue;
        if ((record->style & WS_TABSTOP) != 0 && (record->style & WS_VISIBLE) != 0 &&
            (record->style & WS_DISABLED) == 0) {
            return candidate;
        }
    }
    return nullptr;
}

// Converts in place with the bases saved at creation. With bases 6 and 13, a right edge of 50
// gives (300 + 2) / 4 = 75 and a bottom of 14 gives (182 + 4) / 8 = 23.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
    Window* window = winhost::WindowOrError(dialog);
    if (window == nullptr || rect == nullptr) return FALSE;
    if (window->dialog == nullptr) {
        SetLastError(ERROR_WINDOW_NOT_DIALOG);
        return FALSE;
    }
    int x = window->dialog->baseUnitX, y = window->dialog->baseUnitY;
    auto scale = [](LONG value, int base, int units) { return static_cast<LONG>((value * base + units / 2) / units); };
    rect->left = scale(rect->left, x, 4);
    rect->right = scale(rect->right, x, 4);
    rect->top = scale(rect->top, y, 8);
    rect->bottom = scale(rect->bottom, y, 8);
    return TRUE;
}

// Based on the system font, so the values may not fit a dialog that uses its own font;
// MapDialogRect covers that case. The horizontal base is in the low word and the vertical one in
// the high word.
LONG GetDialogBaseUnits() {
    winhost::FontMetrics metrics = winhost::MetricsOf(winhost::SystemFont());
    return MAKELONG(metrics.dialogBaseX, metrics.height);
}
