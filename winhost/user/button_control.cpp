// The button control: push buttons and default push buttons (BN_CLICKED to
// the parent through WM_COMMAND; a disabled button ignores clicks), with
// plain check boxes and group boxes drawn as labels.
#include "controls.h"
#include "gdi.h"

namespace winhost {
namespace {

// Pixels between the client edge and the dotted focus frame of a push button, on all four sides.
constexpr int kFocusInset = 4;
constexpr int kCheckSize = 13;

// The kind sits in the low style bits and is read afresh at each call, because BM_SETSTYLE can
// turn a push button into a default one, or back, while the control exists.
DWORD Kind(const Window* control) { return control->style & BS_TYPEMASK; }

bool IsPush(const Window* control) { return Kind(control) == BS_PUSHBUTTON || Kind(control) == BS_DEFPUSHBUTTON; }

// Shared by BM_CLICK, the mouse release and the space key. Setting the focus sends messages whose
// handlers may destroy the control, so the handle is copied first and the record looked up again
// afterwards; `control` must not be used after SetFocus.
void Click(Window* control) {
    if ((control->style & WS_DISABLED) != 0) return;
    HWND handle = control->handle;
    if (IsPush(control) && GetFocus() != handle) SetFocus(handle);
    if (Window* still = FindWindowRecord(handle)) NotifyParent(still, BN_CLICKED);
}

void PaintLabel(HDC dc, const Window* control, RECT area, int alignment) {
    bool disabled = (control->style & WS_DISABLED) != 0;
    SetBkMode(dc, TRANSPARENT);
    int height = MetricsOf(ControlFont(control)).height;
    int lines = static_cast<int>(WrapLines(ControlFont(control), control->text, area.right - area.left, false).size());
    int top = area.top + (area.bottom - area.top - height * lines) / 2;
    RECT text{area.left, top, area.right, area.bottom};
    // The highlight copy goes first, one pixel down and right, so that the grey text drawn over it
    // looks engraved. Reversing the two would cover the grey.
    if (disabled) {
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        RECT shadow{text.left + 1, text.top + 1, text.right + 1, text.bottom + 1};
        DrawLabel(dc, shadow, control->text, alignment, false, false);
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    }
    DrawLabel(dc, text, control->text, alignment, false, false);
}

void PaintButton(Window* control) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(control->handle, &paint);
    RECT client;
    GetClientRect(control->handle, &client);
    // WM_ERASEBKGND is answered without painting, so this fill is what clears the old picture.
    FillRect(dc, &client, ControlColors(control, dc, WM_CTLCOLORBTN));
    SelectObject(dc, ControlFont(control));
    bool focused = GetFocus() == control->handle;
    if (IsPush(control)) {
        RECT face = client;
        // The default button spends its outermost pixel on a dark frame and moves the face in by
        // one: a 75 by 23 client leaves a face from (1, 1) to (74, 22).
        if (Kind(control) == BS_DEFPUSHBUTTON) {
            COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
            FillSolid(dc, RECT{face.left, face.top, face.right, face.top + 1}, black);
            FillSolid(dc, RECT{face.left, face.bottom - 1, face.right, face.bottom}, black);
            FillSolid(dc, RECT{face.left, face.top, face.left + 1, face.bottom}, black);
            FillSolid(dc, RECT{face.right - 1, face.top, face.right, face.bottom}, black);
            face = RECT{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
        }
        Frame3D(dc, face, control->buttonPushed, true);
        PaintLabel(dc, control, face, 1);
        // Measured from the client, not the face, so the frame stays put when the button gains or
        // loses its default look.
        if (focused) {
            DottedFrame(dc, RECT{client.left + kFocusInset, client.top + kFocusInset, client.right - kFocusInset,
                                 client.bottom - kFocusInset},
                        GetSysColor(COLOR_BTNTEXT));
        }
    } else if (Kind(control) == BS_GROUPBOX) {
        int height = MetricsOf(ControlFont(control)).height;
        // The top edge runs through the middle of the caption: with a 13 pixel font it lies 6
        // pixels down.
        RECT frame{client.left, client.top + height / 2, client.right, client.bottom};
        Frame3D(dc, frame, true, false);
        RECT text{client.left + 8, client.top, client.left + 8 + TextWidth(ControlFont(control), control->text) + 4,
                  client.top + height};
        // Wipes the stretch of edge behind the caption, so it has to come after the frame and
        // before the text.
        FillRect(dc, &text, GetSysColorBrush(COLOR_BTNFACE));
        PaintLabel(dc, control, text, 0);
    } else {
        // Kinds that are neither push button nor group box end here. The square is centred
        // vertically: a client 17 high puts it 2 pixels down.
        int top = (client.bottom - kCheckSize) / 2;
        RECT box{client.left, top, client.left + kCheckSize, top + kCheckSize};
        FillSolid(dc, box, GetSysColor(COLOR_WINDOW));
        Frame3D(dc, box, true, true);
        PaintLabel(dc, control, RECT{box.right + 4, client.top, client.right, client.bottom}, 0);
    }
    EndPaint(control->handle, &paint);
}

}  // namespace

LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* control = FindWindowRecord(window);
    if (control == nullptr) return 0;
    LRESULT result = 0;
    // Font, enable, focus and erase messages end here and do not reach the switch.
    if (HandleCommonControlMessage(control, message, wParam, lParam, result)) return result;
    switch (message) {
    case WM_SETTEXT:
        // The default procedure stores the new text, so the repaint is requested after it.
        result = DefWindowProcA(window, message, wParam, lParam);
        InvalidateRect(window, nullptr, TRUE);
        return result;
    case BM_CLICK:
    case WM_LBUTTONUP:
        Click(control);
        return 0;
    case WM_CHAR:
        if (wParam == VK_SPACE) Click(control);
        return 0;
    case BM_SETSTYLE:
        // Swaps the button kind while the high word, with window styles such as WS_DISABLED and
        // WS_VISIBLE, is kept.
        control->style = (control->style & ~static_cast<DWORD>(BS_TYPEMASK)) | (static_cast<DWORD>(wParam) & 0xFFFF);
        if (lParam != 0) InvalidateRect(window, nullptr, TRUE);
        return 0;
    case BM_GETSTATE:
        return (control->buttonPushed ? BST_PUSHED : 0) | (GetFocus() == window ? BST_FOCUS : 0);
    case BM_SETSTATE:
        control->buttonPushed = wParam != 0;
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    // The dialog manager relies on these codes to tell which button Enter may press and which one
    // to restyle when the default moves.
    case WM_GETDLGCODE:
        if (Kind(control) == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (Kind(control) == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (Kind(control) == BS_GROUPBOX) return DLGC_STATIC;
        return DLGC_BUTTON;
    case WM_PAINT:
        PaintButton(control);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace winhost
