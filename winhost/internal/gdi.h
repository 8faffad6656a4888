// What the window manager and the controls ask of GDI beyond the Win32
// calls: surfaces, fonts, frames and the composed picture of a window.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_GDI_H
#define WINHOST_INTERNAL_GDI_H

#include <string>

#include "window_manager.h"
#include "win32.h"

namespace winhost {

// Sizes the window's surface to its window rectangle; new pixels are the
// face colour.
void ResizeSurface(Window* window);

// Paints the frame, caption and borders into the window's surface.
void PaintNonClient(Window* window);

// The picture of a top-level window with its visible descendants drawn over
// it, each clipped to its parent's client area.
Surface ComposeWindow(HWND topLevel);

// Writes an RGB PNG; false when the file cannot be written.
bool WritePng(const Surface& picture, const std::string& hostPath);

struct FontMetrics {
    int height = 0;
    int ascent = 0;
    int descent = 0;
    int averageWidth = 0;   // tmAveCharWidth
    int dialogBaseX = 0;    // the dialog base unit: average width of the alphabet
};

// A font for a dialog template's face and size (pixel height from points at
// 96 dots per inch); every face is drawn with the machine's sans-serif font.
HFONT DialogFont(const std::string& face, int pointSize, int weight, bool italic);
HFONT SystemFont();
HFONT GuiFont();
HFONT CaptionFont();
FontMetrics MetricsOf(HFONT font);
int TextWidth(HFONT font, const std::string& ansiText);

// Drawing helpers in the DC's coordinates.
void FillSolid(HDC dc, const RECT& rect, COLORREF color);
void Frame3D(HDC dc, const RECT& rect, bool sunken, bool thick);
void DottedFrame(HDC dc, const RECT& rect, COLORREF color);

// Text with an '&' marking the next character as a mnemonic: the text as
// shown and the index of the underlined character (-1 for none).
std::string StripMnemonic(const std::string& text, int& underlined);

// Draws text into a rectangle, wrapped at spaces when `wrap`, aligned left,
// centred or right (0, 1, 2); an '&' underlines the next character unless
// `noPrefix`. Colours and font are the DC's.
void DrawLabel(HDC dc, const RECT& rect, const std::string& text, int alignment, bool wrap, bool noPrefix);
// The lines that DrawLabel would draw.
std::vector<std::string> WrapLines(HFONT font, const std::string& text, int width, bool wrap);

// The texts a window's paint drew and its surface still shows, top to
// bottom and left to right, joined by blanks ("" when none).
std::string PaintedTextOf(const Window* window);
// A paint is about to redraw the DC's clip area: the texts drawn inside it
// are forgotten.
void ForgetTextsUnder(HDC dc);

}  // namespace winhost

#endif
