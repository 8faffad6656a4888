// The terminal user's cell layout. Cells are coarser than pixels and wider
// than the font's letters, so a label may need more lines than its height
// gives: it gets them, and every control that starts below the label's own
// rows moves down by what the label grew.
#include "terminal_layout.h"

#include <algorithm>
#include <map>

#include "codepage.h"
#include "gdi.h"
#include "window_manager.h"

namespace winhost {

std::vector<TextLine> WrapCells(const std::string& text, int width) {
    std::vector<TextLine> lines;
    size_t room = static_cast<size_t>(std::max(1, width));
    size_t at = 0;
    while (at < text.size()) {
        size_t lineEnd = text.find('\n', at);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        size_t end = lineEnd;
        if (end - at > room) {
            // The widest cut that does not split a double-byte character.
            size_t cut = at;
            while (cut < lineEnd) {
                size_t step = IsAnsiLeadByte(static_cast<unsigned char>(text[cut])) && cut + 1 < lineEnd ? 2 : 1;
                if (cut + step - at > room) break;
                cut += step;
            }
            if (cut == at) cut = at + 1;
            size_t space = text.rfind(' ', cut);
            end = space != std::string::npos && space > at && space < cut + 1 ? space + 1 : cut;
        }
        size_t length = end - at;
        if (length > 0 && end == lineEnd && text[end - 1] == '\r') --length;
        if (length > room && text[at + length - 1] == ' ') --length;  // the space the line broke at
        lines.push_back(TextLine{at, length});
        at = end;
        if (at == lineEnd && lineEnd < text.size()) ++at;  // the line feed itself
    }
    return lines;
}

namespace {

CellControl::Kind KindOf(const Window* control) {
    if (ClassNameIs(control, "Static")) return CellControl::Kind::Label;
    if (ClassNameIs(control, "Edit")) return CellControl::Kind::Edit;
    if (ClassNameIs(control, "Button")) return CellControl::Kind::Button;
    return CellControl::Kind::Other;
}

// Fills a label's or button's lines, wrapped to `width`, with the place of
// its mnemonic character.
void SetText(CellControl& cell, const Window* control, int width, bool wrap) {
    int underlined = -1;
    bool prefix = cell.kind == CellControl::Kind::Button || (control->style & SS_NOPREFIX) == 0;
    std::string text = prefix ? StripMnemonic(control->text, underlined) : control->text;
    std::vector<TextLine> wrapped = wrap ? WrapCells(text, width) : std::vector<TextLine>{{0, text.size()}};
    for (size_t line = 0; line < wrapped.size(); ++line) {
        cell.lines.push_back(text.substr(wrapped[line].offset, wrapped[line].length));
        size_t u = static_cast<size_t>(underlined);
        if (underlined >= 0 && u >= wrapped[line].offset && u < wrapped[line].offset + wrapped[line].length) {
            cell.underlineLine = static_cast<int>(line);
            cell.underlineColumn = static_cast<int>(u - wrapped[line].offset);
        }
    }
}

}  // namespace

CellLayout LayOutInCells(HWND top, int widestClient, int topRows) {
    CellLayout layout;
    Window* window = FindWindowRecord(top);
    if (window == nullptr) return layout;
    int natural = std::max(18, ClientWidth(window) / kCellWidth);
    layout.width = std::max(1, std::min(natural, widestClient));
    auto squeeze = [&](int cells) { return cells * layout.width / natural; };
    int clientRows = (ClientHeight(window) + kCellHeight / 2) / kCellHeight;

    struct Placed {
        CellControl cell;
        int firstRow;  // from the pixels
        int ownRows;   // the rows its pixel height gives
    };
    std::vector<Placed> placed;
    for (HWND handle : window->children) {
        Window* control = FindWindowRecord(handle);
        if (control == nullptr || (control->style & WS_VISIBLE) == 0) continue;
        Placed item;
        CellControl& cell = item.cell;
        cell.handle = handle;
        cell.kind = KindOf(control);
        cell.col = std::min(layout.width - 1, squeeze(static_cast<int>(control->rect.left) / kCellWidth));
        cell.cells = std::max(1, squeeze(static_cast<int>(control->rect.right - control->rect.left) / kCellWidth));
        cell.cells = std::min(cell.cells, layout.width - cell.col);
        item.firstRow = static_cast<int>(control->rect.top) / kCellHeight;
        // A label two text lines tall is less than two cells tall: round up.
        item.ownRows = std::max(1, static_cast<int>((control->rect.bottom - control->rect.top + kCellHeight - 1) /
                                                    kCellHeight));
        if (cell.kind == CellControl::Kind::Label) {
            DWORD type = control->style & SS_TYPEMASK;
            if (type == SS_CENTER) cell.align = CellControl::Align::Centre;
            if (type == SS_RIGHT) cell.align = CellControl::Align::Right;
            // A left-aligned label may use the room up to the frame; an
            // aligned one keeps its own width, which its alignment is about.
            if (cell.align == CellControl::Align::Left) cell.cells = layout.width - cell.col;
            SetText(cell, control, cell.cells, true);
        } else if (cell.kind == CellControl::Kind::Button) {
            SetText(cell, control, cell.cells, false);
        }
        placed.push_back(std::move(item));
    }

    // Growth of the labels, by the row below which it pushes things down.
    std::map<int, int> growth;
    std::vector<size_t> order(placed.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return placed[a].firstRow < placed[b].firstRow; });
    auto shiftAt = [&](int row) {
        int shift = 0;
        for (const auto& [end, extra] : growth) {
            if (end <= row) shift += extra;
        }
        return shift;
    };
    int bottom = 0;
    for (size_t index : order) {
        Placed& item = placed[index];
        item.cell.row = topRows + item.firstRow + shiftAt(item.firstRow);
        int needed = std::max(1, static_cast<int>(item.cell.lines.size()));
        if (item.cell.kind == CellControl::Kind::Label && needed > item.ownRows) {
            int& extra = growth[item.firstRow + item.ownRows];
            extra = std::max(extra, needed - item.ownRows);
        }
        bottom = std::max(bottom, item.cell.row + needed);
    }
    layout.height = std::max(bottom, topRows + clientRows + shiftAt(clientRows));
    for (Placed& item : placed) layout.controls.push_back(std::move(item.cell));
    return layout;
}

}  // namespace winhost
