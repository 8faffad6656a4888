// The edit control, single-line as this system uses it: text with a caret
// and a selection, EM_LIMITTEXT for what the user may type, EM_LINELENGTH,
// ES_OEMCONVERT, and EN_CHANGE to the parent whenever its text changes.
#include <algorithm>

#include "codepage.h"
#include "controls.h"
#include "gdi.h"

namespace winhost {
namespace {

// The limit of a new edit, and of EM_LIMITTEXT 0, on Windows NT.
constexpr int kLargestLimit = 0x7FFFFFFE;
// Pixels kept free at the left and right of the text, in the scrolling sums as well as in the
// clipping.
constexpr int kMargin = 2;

// Repaints and reports a change already made to the text. The handle is saved first because the
// parent may destroy the control while handling EN_UPDATE; the record is then looked up again, and
// EN_CHANGE goes out only if it still exists. Callers must finish their work on the control before
// this call and not use the pointer after it.
void Changed(Window* control, const std::string& oldText) {
    HWND handle = control->handle;
    InvalidateRect(handle, nullptr, TRUE);
    NoteTextChanged(control, oldText);
    NotifyParent(control, EN_UPDATE);
    if (Window* still = FindWindowRecord(handle)) NotifyParent(still, EN_CHANGE);
}

// A typed character (one byte, or a lead and a trail byte) as this edit's
// styles make it. A double-byte character has no case, and goes through the
// OEM round trip whole: its bytes alone are no characters of either code page.
std::string Filter(const Window* control, std::string character) {
    if (character.size() == 1) {
        char& c = character[0];
        if ((control->style & ES_UPPERCASE) != 0) c = static_cast<char>(AnsiUpper(static_cast<unsigned char>(c)));
        if ((control->style & ES_LOWERCASE) != 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if ((control->style & ES_OEMCONVERT) != 0) {
        std::string converted = OemToAnsi(AnsiToOem(character));
        // A round trip that comes back with a different number of bytes is dropped, and the
        // character stays as it was typed.
        if (converted.size() == character.size()) character = converted;
    }
    return character;
}

// Brings the selection into the range 0 to the text's length, with the start not after the end. In
// a text of 3 bytes, a selection of 5 to 1 is first cut to 3 to 1 and then swapped to 1 to 3. Code
// that cuts the text by these offsets calls this first.
void Normalize(Window* control) {
    int length = static_cast<int>(control->text.size());
    control->selectionStart = std::clamp(control->selectionStart, 0, length);
    control->selectionEnd = std::clamp(control->selectionEnd, 0, length);
    if (control->selectionStart > control->selectionEnd) std::swap(control->selectionStart, control->selectionEnd);
}

// Replaces the selection with `insert`; answers false when the limit refuses it.
bool ReplaceSelection(Window* control, const std::string& insert, bool limited) {
    Normalize(control);
    size_t start = static_cast<size_t>(control->selectionStart);
    size_t end = static_cast<size_t>(control->selectionEnd);
    // The limit applies to the length after the replacement, so the bytes being replaced do not
    // count. With 10 bytes, 2 to 5 selected and a limit of 8, 7 remain: one byte more is accepted,
    // two are refused. A refusal leaves text and selection contents as they were.
    size_t remaining = control->text.size() - (end - start);
    if (limited && remaining + insert.size() > static_cast<size_t>(control->editLimit)) return false;
    std::string old = control->text;
    control->text = old.substr(0, start) + insert + old.substr(end);
    // The caret goes behind the inserted text before Changed runs, since the parent may ask for
    // the selection or destroy the control during the notifications.
    control->selectionStart = control->selectionEnd = static_cast<int>(start + insert.size());
    // A replacement that leaves the text the same, such as deleting an empty selection, succeeds
    // without notifying the parent.
    if (control->text != old) Changed(control, old);
    return true;
}

void TypeCharacter(Window* control, char c) {
    if ((control->style & ES_READONLY) != 0) return;
    if (c == '\b') {
        Normalize(control);
        // With nothing selected, Backspace selects what lies before the caret and lets
        // ReplaceSelection remove it. At position 0 the selection stays empty and nothing changes.
        if (control->selectionStart == control->selectionEnd && control->selectionStart > 0) --control->selectionStart;
        // Deleting is not held to the limit, because WM_SETTEXT and EM_REPLACESEL can make the
        // text longer than the limit and the user must still be able to shorten it.
        ReplaceSelection(control, "", false);
        return;
    }
    // Other control characters, such as those of Enter, Tab and Escape, never enter the text.
    if (static_cast<unsigned char>(c) < 0x20) return;
    // The control can still be used after a refusal, as ReplaceSelection returns false before it
    // notifies anyone.
    if (!ReplaceSelection(control, Filter(control, std::string(1, c)), true)) {
        NotifyParent(control, EN_MAXTEXT);
        MessageBeep(0);
    }
}

// The user types `text` over the whole text, as far as the limit lets him.
LRESULT TypeOver(Window* control, const char* text) {
    if ((control->style & WS_DISABLED) != 0 || (control->style & ES_READONLY) != 0 || text == nullptr) return 0;
    std::string typed;
    for (const char* c = text; *c != '\0';) {
        // A lead byte takes its trail byte along, so the pair is filtered and counted as one. A
        // lead byte right before the terminating zero counts alone, which keeps the loop from
        // stepping past the end.
        size_t length = IsAnsiLeadByte(static_cast<unsigned char>(*c)) && c[1] != '\0' ? 2 : 1;
        std::string character = Filter(control, std::string(c, length));
        // Stops at the first character that does not fit, so a pair is never cut in half: with a
        // limit of 3 and 2 bytes taken, a double-byte character would make 4 and ends the typing.
        if (typed.size() + character.size() > static_cast<size_t>(control->editLimit)) break;
        typed += character;
        c += length;
    }
    std::string old = control->text;
    control->text = typed;
    control->selectionStart = control->selectionEnd = static_cast<int>(typed.size());
    // Unlike ReplaceSelection, this notifies the parent even when the typed text equals the old
    // one.
    Changed(control, old);
    return 1;
}

// The arrow, Home and End keys drop any selection and leave a bare caret. Left counts from the
// start of the selection and Right from its end, so with 2 to 5 selected they give 1 and 6. Keys
// not listed return without a repaint.
void KeyDown(Window* control, WPARAM key) {
    Normalize(control);
    int length = static_cast<int>(control->text.size());
    int caret = control->selectionEnd;
    switch (key) {
    case VK_LEFT: caret = std::max(0, control->selectionStart - 1); break;
    case VK_RIGHT: caret = std::min(length, caret + 1); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = length; break;
    case VK_DELETE:
        if ((control->style & ES_READONLY) != 0) return;
        // Delete mirrors Backspace: with nothing selected it takes in what follows the caret, and
        // at the end of the text it does nothing.
        if (control->selectionStart == control->selectionEnd && control->selectionEnd < length) ++control->selectionEnd;
        ReplaceSelection(control, "", false);
        return;
    default:
        return;
    }
    control->selectionStart = control->selectionEnd = caret;
    InvalidateRect(control->handle, nullptr, TRUE);
}

void PaintEdit(Window* control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control->handle, &paint);
    RECT client;
    GetClientRect(control->handle, &client);
    bool disabled = (control->style & WS_DISABLED) != 0;
    bool readOnly = (control->style & ES_READONLY) != 0;
    // Disabled and read-only edits ask for their colors as static controls do, which is also how
    // Windows treats them.
    HBRUSH brush = ControlColors(control, dc, disabled || readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    FillRect(dc, &client, brush);
    HFONT font = ControlFont(control);
    SelectObject(dc, font);
    // Set after ControlColors, so that disabled text is gray whatever text color the device
    // context had by then.
    if (disabled) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    std::string shown = control->text;
    // One asterisk for each byte keeps the length the same, so the selection's offsets fit the
    // masked text too.
    if ((control->style & ES_PASSWORD) != 0) shown.assign(shown.size(), '*');
    // Must come before the substr calls below, which throw when a start offset lies beyond the
    // text.
    Normalize(control);
    bool focused = GetFocus() == control->handle;
    int width = client.right - client.left - 2 * kMargin;
    int caretX = TextWidth(font, shown.substr(0, static_cast<size_t>(control->selectionEnd)));
    // Scrolls just far enough to keep the caret in view. With a width of 100 and the caret at 130,
    // the offset becomes 30; if the caret then moves to 10, the next line sets the offset to 10.
    if (caretX - control->scrollOffset > width) control->scrollOffset = caretX - width;
    if (caretX < control->scrollOffset) control->scrollOffset = caretX;
    int height = MetricsOf(font).height;
    int y = std::max(0, static_cast<int>((client.bottom - height) / 2));
    int x = kMargin - control->scrollOffset;
    RECT inner{kMargin, 0, client.right - kMargin, client.bottom};
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &inner, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
    // The selected part is drawn a second time over the plain text, with an opaque background, and
    // is clipped to the margins when scrolled partly out of view. Without the focus neither
    // selection nor caret is shown.
    if (focused && control->selectionStart != control->selectionEnd) {
        std::string before = shown.substr(0, static_cast<size_t>(control->selectionStart));
        std::string selected = shown.substr(static_cast<size_t>(control->selectionStart),
                                            static_cast<size_t>(control->selectionEnd - control->selectionStart));
        int left = x + TextWidth(font, before);
        RECT area{left, y, left + TextWidth(font, selected), y + height};
        RECT clipped{std::max(area.left, inner.left), area.top, std::min(area.right, inner.right), area.bottom};
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        ExtTextOutA(dc, left, y, ETO_OPAQUE | ETO_CLIPPED, &clipped, selected.c_str(),
                    static_cast<UINT>(selected.size()), nullptr);
    } else if (focused) {
        int at = x + caretX + 0;
        FillSolid(dc, RECT{at, y, at + 1, y + height}, GetSysColor(COLOR_WINDOWTEXT));
    }
    EndPaint(control->handle, &paint);
}

LRESULT LineLength(const Window* control, WPARAM index) {
    if ((control->style & ES_MULTILINE) == 0) return static_cast<LRESULT>(control->text.size());
    size_t at = std::min(static_cast<size_t>(index), control->text.size());
    // Searching from the position before the index lets a line break belong to the line it ends.
    // In "ab\r\ncd", index 3 finds no earlier break and measures the first line, while index 4
    // finds the one at 3 and starts at 4. Both lines give 2, as the carriage return is not
    // counted.
    size_t start = control->text.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos || at == 0 ? 0 : start + 1;
    size_t end = control->text.find('\n', start);
    if (end == std::string::npos) end = control->text.size();
    if (end > start && control->text[end - 1] == '\r') --end;
    return static_cast<LRESULT>(end - start);
}

}  // namespace

LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* control = FindWindowRecord(window);
    if (control == nullptr) return 0;
    LRESULT result = 0;
    if (message == WM_SETFOCUS) NotifyParent(control, EN_SETFOCUS);
    if (message == WM_KILLFOCUS) NotifyParent(control, EN_KILLFOCUS);
    // The parent may have destroyed the control while handling the focus notification, so the
    // record is looked up again before further use.
    control = FindWindowRecord(window);
    if (control == nullptr) return 0;
    if (HandleCommonControlMessage(control, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_CREATE:
        // Typing is checked against this limit, so it has to be set before the first character
        // arrives.
        control->editLimit = kLargestLimit;
        return 0;
    // Text set by the program is not held to the limit. The caret and scrolling go back to the
    // start, and a null pointer empties the edit. The parent is notified as in Changed, even when
    // the text is the same.
    case WM_SETTEXT: {
        std::string old = control->text;
        control->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        control->selectionStart = control->selectionEnd = 0;
        control->scrollOffset = 0;
        InvalidateRect(window, nullptr, TRUE);
        NoteTextChanged(control, old);
        NotifyParent(control, EN_UPDATE);
        if (Window* still = FindWindowRecord(window)) NotifyParent(still, EN_CHANGE);
        return TRUE;
    }
    case EM_LIMITTEXT:
        // Only later typing is affected; text already longer than the new limit is not cut.
        control->editLimit = wParam == 0 || wParam > static_cast<WPARAM>(kLargestLimit) ? kLargestLimit
                                                                                         : static_cast<int>(wParam);
        return 0;
    case EM_GETLIMITTEXT:
        return control->editLimit;
    case EM_LINELENGTH:
        return LineLength(control, wParam);
    case EM_GETSEL:
        Normalize(control);
        if (wParam != 0) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(control->selectionStart);
        if (lParam != 0) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(control->selectionEnd);
        // Each half of the result holds 16 bits, so larger offsets are capped: a caret at 70000 is
        // reported as 65535 here but in full through the pointers.
        return MAKELONG(std::min(control->selectionStart, 0xFFFF), std::min(control->selectionEnd, 0xFFFF));
    case EM_SETSEL: {
        int length = static_cast<int>(control->text.size());
        int start = static_cast<int>(static_cast<INT_PTR>(wParam));
        int end = static_cast<int>(lParam);
        // A negative start drops the selection and leaves the caret at its end. Otherwise a
        // negative end means the end of the text, so 0 and -1 select everything. Normalize then
        // puts a reversed pair in order, 5 and 2 becoming 2 to 5.
        if (start < 0) {
            control->selectionStart = control->selectionEnd;
        } else {
            control->selectionStart = std::min(start, length);
            control->selectionEnd = end < 0 ? length : std::min(end, length);
        }
        Normalize(control);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    }
    case EM_REPLACESEL:
        ReplaceSelection(control, lParam != 0 ? reinterpret_cast<const char*>(lParam) : "", false);
        return 0;
    case WM_CHAR:
        if ((control->style & WS_DISABLED) == 0) TypeCharacter(control, static_cast<char>(wParam));
        return 0;
    case WM_KEYDOWN:
        if ((control->style & WS_DISABLED) == 0) KeyDown(control, wParam);
        return 0;
    case WM_WINHOST_TYPE:
        return TypeOver(control, reinterpret_cast<const char*>(lParam));
    case WM_LBUTTONDOWN:
    case BM_CLICK:
        if ((control->style & WS_DISABLED) == 0) SetFocus(window);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_PAINT:
        PaintEdit(control);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace winhost
