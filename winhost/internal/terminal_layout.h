// A window laid out in character cells for the terminal user: each visible
// control gets a row, a column and a width, labels are wrapped to their
// width and take as many lines as their text needs, and whatever lies below
// a label that grew moves down with it, so that no text is ever cut off.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_TERMINAL_LAYOUT_H
#define WINHOST_INTERNAL_TERMINAL_LAYOUT_H

#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

// A character cell stands for this many pixels.
constexpr int kCellWidth = 7;
constexpr int kCellHeight = 15;

struct CellControl {
    enum class Kind { Label, Edit, Button, Other } kind = Kind::Other;
    enum class Align { Left, Centre, Right } align = Align::Left;
    HWND handle = nullptr;
    int row = 0;    // within the client area
    int col = 0;
    int cells = 1;  // width
    std::vector<std::string> lines;  // a label's or button's text as shown (ANSI), one entry per line
    int underlineLine = -1;          // where the mnemonic character is, if any
    int underlineColumn = -1;
};

struct CellLayout {
    int width = 0;   // the client area in cells
    int height = 0;
    std::vector<CellControl> controls;
};

// Lays out the visible children of a top-level window in at most
// `widestClient` columns (narrower windows keep their own width; wider ones
// are squeezed), below `topRows` rows kept free at the top.
CellLayout LayOutInCells(HWND top, int widestClient, int topRows);

// Text cut into lines of at most `width` bytes, at spaces where it can be
// and never inside a double-byte character; line feeds break lines. Each
// line is given as its offset and length in `text`.
struct TextLine {
    size_t offset;
    size_t length;
};
std::vector<TextLine> WrapCells(const std::string& text, int width);

}  // namespace winhost

#endif
