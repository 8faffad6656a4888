// The non-client area: dialog frames, the caption bar with its title and
// close box, thin borders and the sunken edge of edits.
#include "device_context.h"

namespace winhost {
namespace {

// Side of the square box. The title's right edge is reckoned from it too, so a change moves both.
constexpr int kCloseBoxSize = 14;

void PaintCloseBox(HDC dc, const RECT& caption) {
    RECT box{caption.right - kCloseBoxSize - 2, caption.top + 2, caption.right - 2, caption.top + 2 + kCloseBoxSize};
    FillSolid(dc, box, GetSysColor(COLOR_BTNFACE));
    Frame3D(dc, box, false, true);
    // The cross: two diagonals two pixels wide.
    int size = box.right - box.left;
    // With a size of 14, `i` runs from 4 to 9: six steps, each painting a run two pixels wide on
    // the falling diagonal and one on the rising diagonal.
    for (int i = 4; i < size - 4; ++i) {
        int x = box.left + i;
        FillSolid(dc, RECT{x, box.top + i - 1, x + 2, box.top + i}, GetSysColor(COLOR_BTNTEXT));
        FillSolid(dc, RECT{x, box.bottom - i - 1, x + 2, box.bottom - i}, GetSysColor(COLOR_BTNTEXT));
    }
}

}  // namespace

void PaintNonClient(Window* window) {
    NonClient edges = NonClientOf(window->style, window->exStyle);
    // A window with neither frame nor caption has nothing to paint here, so no DC is opened for
    // it.
    if (edges.frame == 0 && edges.caption == 0) return;
    int width = window->surface.width;
    int height = window->surface.height;
    HDC dc = OpenWindowDC(window->handle, RECT{0, 0, width, height}, true);
    if (dc == nullptr) return;
    RECT whole{0, 0, width, height};
    // WS_CAPTION includes the WS_DLGFRAME bit, so a captioned window takes this branch, and the
    // thin black border below is left to windows with WS_BORDER alone.
    bool dialogFrame = (window->style & WS_DLGFRAME) != 0 || (window->exStyle & WS_EX_DLGMODALFRAME) != 0 ||
                       (window->style & WS_THICKFRAME) != 0;
    RECT inner = whole;
    if (dialogFrame) {
        // Two lines of 3D edge and one of face colour; the client area is left alone.
        Frame3D(dc, whole, false, true);
        COLORREF face = GetSysColor(COLOR_BTNFACE);
        FillSolid(dc, RECT{2, 2, width - 2, 3}, face);
        FillSolid(dc, RECT{2, height - 3, width - 2, height - 2}, face);
        FillSolid(dc, RECT{2, 2, 3, height - 2}, face);
        FillSolid(dc, RECT{width - 3, 2, width - 2, height - 2}, face);
        // `inner` is what remains inside the edges painted so far. Each later part starts from it,
        // so the order is frame, sunken edge, caption.
        inner = RECT{3, 3, width - 3, height - 3};
    } else if ((window->style & WS_BORDER) != 0) {
        COLORREF black = GetSysColor(COLOR_WINDOWFRAME);
        FillSolid(dc, RECT{0, 0, width, 1}, black);
        FillSolid(dc, RECT{0, height - 1, width, height}, black);
        FillSolid(dc, RECT{0, 0, 1, height}, black);
        FillSolid(dc, RECT{width - 1, 0, width, height}, black);
        inner = RECT{1, 1, width - 1, height - 1};
    }
    if ((window->exStyle & WS_EX_CLIENTEDGE) != 0) {
        Frame3D(dc, inner, true, true);
        inner = RECT{inner.left + 2, inner.top + 2, inner.right - 2, inner.bottom - 2};
    }
    if (edges.caption > 0) {
        // The bar is one line shorter than the caption's height; that last line is painted in face
        // colour below as a divider. A caption height of 19 gives a bar of 18 and a divider of 1.
        RECT caption{inner.left, inner.top, inner.right, inner.top + edges.caption - 1};
        bool active = GetActiveWindow() == window->handle;
        FillSolid(dc, caption, GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        FillSolid(dc, RECT{caption.left, caption.bottom, caption.right, caption.bottom + 1}, GetSysColor(COLOR_BTNFACE));
        DeviceContext* context = FindDC(dc);
        context->font = CaptionFont();
        context->textColor = GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
        context->backgroundMode = TRANSPARENT;
        int textHeight = MetricsOf(context->font).height;
        // Centres the text in the bar: 18 high with a text height of 14 starts 2 down. On the
        // right it stops 4 pixels short of the close box, and that room is kept free even when no
        // box is drawn.
        RECT textArea{caption.left + 4, caption.top + (caption.bottom - caption.top - textHeight) / 2,
                      caption.right - kCloseBoxSize - 6, caption.bottom};
        // The final `true` turns off mnemonics, so an ampersand in a title is shown as it is.
        DrawLabel(dc, textArea, window->text, 0, false, true);
        if ((window->style & WS_SYSMENU) != 0) PaintCloseBox(dc, caption);
    }
    CloseDC(dc);
}

}  // namespace winhost
