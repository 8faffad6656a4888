// What the system's controls share: notifications to the parent, colours
// asked of the parent, fonts and repainting on state changes.
#include "controls.h"
#include "device_context.h"

namespace winhost {

// Packs the id into the low word and the code into the high word of wParam, so ids are cut to 16
// bits. The send is synchronous: the parent may destroy the control before it returns, and a
// caller must look the record up again before using it.
void NotifyParent(Window* control, WORD code) {
    if (control->parent == nullptr) return;
    SendMessageA(control->parent, WM_COMMAND, MAKELONG(static_cast<WORD>(control->id), code),
                 reinterpret_cast<LPARAM>(control->handle));
}

// Default colours are set on the DC before the parent is asked, so what the parent sets there
// wins. Its answer is used only if BrushColor accepts it as a brush; a null or other value falls
// back to the system brush.
HBRUSH ControlColors(Window* control, HDC dc, UINT message) {
    int background = message == WM_CTLCOLOREDIT ? COLOR_WINDOW : COLOR_BTNFACE;
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(background));
    HBRUSH brush = nullptr;
    if (control->parent != nullptr) {
        brush = reinterpret_cast<HBRUSH>(SendMessageA(control->parent, message, reinterpret_cast<WPARAM>(dc),
                                                      reinterpret_cast<LPARAM>(control->handle)));
    }
    COLORREF unused = 0;
    if (brush == nullptr || !BrushColor(brush, unused)) brush = GetSysColorBrush(background);
    return brush;
}

HFONT ControlFont(const Window* control) { return control->font != nullptr ? control->font : SystemFont(); }

bool HandleCommonControlMessage(Window* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
    case WM_SETFONT:
        // Only the handle is kept. A null one makes ControlFont fall back to the system font.
        control->font = reinterpret_cast<HFONT>(wParam);
        if (lParam != 0) InvalidateRect(control->handle, nullptr, TRUE);
        return true;
    case WM_GETFONT:
        result = reinterpret_cast<LRESULT>(control->font);
        return true;
    case WM_ENABLE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(control->handle, nullptr, TRUE);
        return true;
    case WM_ERASEBKGND:
        result = 1;  // the paint covers every pixel
        return true;
    default:
        return false;
    }
}

}  // namespace winhost
