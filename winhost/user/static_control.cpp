// The static control: a label, left-aligned, centred or right-aligned,
// wrapped at word boundaries unless SS_LEFTNOWORDWRAP, '&' marking a
// mnemonic unless SS_NOPREFIX.
#include "controls.h"
#include "gdi.h"

namespace winhost {
namespace {

void PaintStatic(Window* control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control->handle, &paint);
    RECT client;
    GetClientRect(control->handle, &client);
    // The fill covers the whole client area, though BeginPaint's DC is clipped to the invalid
    // part, so only that part changes on screen.
    FillRect(dc, &client, ControlColors(control, dc, WM_CTLCOLORSTATIC));
    SelectObject(dc, ControlFont(control));
    SetBkMode(dc, TRANSPARENT);
    // Set after ControlColors has had the DC, so that the grey of a disabled label wins over a
    // text colour chosen there.
    if ((control->style & WS_DISABLED) != 0) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    DWORD type = control->style & SS_TYPEMASK;
    bool noPrefix = (control->style & SS_NOPREFIX) != 0;
    if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
        // SS_LEFT, SS_CENTER and SS_RIGHT are 0, 1 and 2, so the type itself serves as the
        // alignment; SS_LEFTNOWORDWRAP is 12 and has to pass 0 for left. A type outside these four
        // gets its background and no text.
        DrawLabel(dc, client, control->text, static_cast<int>(type), true, noPrefix);
    } else if (type == SS_LEFTNOWORDWRAP) {
        DrawLabel(dc, client, control->text, 0, false, noPrefix);
    }
    EndPaint(control->handle, &paint);
}

}  // namespace

LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* control = FindWindowRecord(window);
    if (control == nullptr) return 0;
    LRESULT result = 0;
    if (HandleCommonControlMessage(control, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_SETTEXT:
        result = DefWindowProcA(window, message, wParam, lParam);
        // Marks the whole client area, since the old text may reach further than the new; the
        // repaint comes with a later WM_PAINT.
        InvalidateRect(window, nullptr, TRUE);
        return result;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_PAINT:
        PaintStatic(control);
        return 0;
    case WM_LBUTTONUP:
    case BM_CLICK:
        // Without SS_NOTIFY, or when disabled, the label swallows the click and its parent hears
        // nothing.
        if ((control->style & SS_NOTIFY) != 0 && (control->style & WS_DISABLED) == 0) {
            NotifyParent(control, STN_CLICKED);
        }
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace winhost
