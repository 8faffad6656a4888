// Text: ExtTextOutA with its alignment, opaque rectangle and clipping,
// GetTextExtentPoint32A and GetTextMetricsA, the wrapped, aligned labels
// that the controls and message boxes draw, and the record of the texts each
// window's paint drew (what the scripted and terminal users read of a
// control they know nothing else of).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "device_context.h"

namespace winhost {
namespace {

// Each channel is (under * (255 - coverage) + over * coverage + 127) / 255,
// rounded down. Red and blue travel together in the two halves of one word:
// no half outgrows 16 bits, and y / 255 is (y + 1 + (y >> 8)) >> 8 for every
// y they reach.
uint32_t Blend(uint32_t under, COLORREF over, int coverage) {
    uint32_t keep = static_cast<uint32_t>(255 - coverage);
    uint32_t take = static_cast<uint32_t>(coverage);
    uint32_t redBlue = (under & 0x00FF00FFu) * keep + (over & 0x00FF00FFu) * take + 0x007F007Fu;
    uint32_t green = ((under >> 8) & 0xFFu) * keep + ((over >> 8) & 0xFFu) * take + 0x7Fu;
    redBlue = ((redBlue + 0x00010001u + ((redBlue >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
    green = (green + 1 + (green >> 8)) >> 8;
    return redBlue | (green << 8);
}

// The colours of one text colour blended over one background at every
// coverage. A text's inked pixels nearly all fall on the one background it
// is drawn over, so a table is made for the background under the first
// inked pixel of a text, at most one table a text; a pixel over anything
// else is blended on its own. Either way it takes exactly the colour Blend
// gives. A few tables are kept, as windows draw a few pairs of colours in
// turn (a label's ink on its face, a meter's percentage on its bar).
class BlendTable {
public:
    // Before each text: the table in use is one of its colour, if any.
    void Begin(COLORREF over) {
        over_ = over;
        mayMake_ = true;
        if (current_->made && current_->over == over) return;
        for (Table& table : tables_) {
            if (table.made && table.over == over) {
                current_ = &table;
                return;
            }
        }
        current_ = &none_;
    }

    // The table in use: whether there is one, the background it is made
    // for, and its colours.
    bool Made() const { return current_->made; }
    uint32_t Under() const { return current_->under; }
    COLORREF Ink() const { return over_; }
    const uint32_t* Colors() const { return current_->colors.data(); }

    uint32_t Over(uint32_t under, int coverage) {
        for (Table& table : tables_) {
            if (table.made && table.over == over_ && table.under == under) {
                current_ = &table;
                return table.colors[static_cast<size_t>(coverage)];
            }
        }
        // A table is made only over a plain colour, whose colour at no
        // coverage is its own.
        if (!mayMake_ || (under >> 24) != 0) return Blend(under, over_, coverage);
        return Make(under).colors[static_cast<size_t>(coverage)];
    }

    // The colours over one background, from its table, made if the text
    // may still make one; null when it may not.
    const uint32_t* ColorsOver(uint32_t under) {
        if (current_->made && current_->over == over_ && current_->under == under) return current_->colors.data();
        for (Table& table : tables_) {
            if (table.made && table.over == over_ && table.under == under) {
                current_ = &table;
                return table.colors.data();
            }
        }
        if (!mayMake_ || (under >> 24) != 0) return nullptr;
        return Make(under).colors.data();
    }

private:
    struct Table {
        bool made = false;
        uint32_t under = 0;
        COLORREF over = 0;
        std::array<uint32_t, 256> colors{};
    };
    Table& Make(uint32_t under) {
        mayMake_ = false;
        Table& table = tables_[next_];
        next_ = (next_ + 1) % tables_.size();
        table.made = true;
        table.under = under;
        table.over = over_;
        for (int amount = 0; amount < 256; ++amount) table.colors[static_cast<size_t>(amount)] = Blend(under, over_, amount);
        current_ = &table;
        return table;
    }

    std::array<Table, 4> tables_{};
    Table none_{};
    Table* current_ = &none_;
    size_t next_ = 0;
    COLORREF over_ = 0;
    bool mayMake_ = false;
};

// Texts are drawn on the main thread alone.
BlendTable blendTable;

// The glyph blended in the table's colours over one plain background: made
// the first time it is drawn in that pair.
const BlendedGlyph& BlendedPixels(const Glyph& glyph, COLORREF over, uint32_t under, const uint32_t* colors) {
    for (const BlendedGlyph& blended : glyph.blended) {
        if (blended.made && blended.over == over && blended.under == under) return blended;
    }
    BlendedGlyph& blended = glyph.blended[glyph.nextBlended];
    glyph.nextBlended = (glyph.nextBlended + 1) % glyph.blended.size();
    blended.made = true;
    blended.over = over;
    blended.under = under;
    blended.stride = std::max(glyph.width, kPaddedWidth);
    blended.pixels.assign(static_cast<size_t>(blended.stride) * static_cast<size_t>(glyph.rows), under);
    for (int y = 0; y < glyph.rows; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            blended.pixels[static_cast<size_t>(y * blended.stride + x)] =
                colors[glyph.coverage[static_cast<size_t>(y * glyph.width + x)]];
        }
    }
    return blended;
}

// Draws a glyph whose every pixel lies on the surface's plain colour, from
// its blended pixels; false when the glyph is not wholly on it (or the text
// may make no table for it).
bool DrawOnPlain(Surface& surface, const Glyph& glyph, int left, int top, const RECT& clip) {
    RECT box{left, top, left + glyph.width, top + glyph.rows};
    if (!Inside(box, surface.plain) || !Inside(box, clip) || Overlap(box, surface.drawn)) return false;
    const uint32_t* colors = blendTable.ColorsOver(surface.plainColor);
    if (colors == nullptr) return false;
    const BlendedGlyph& blended = BlendedPixels(glyph, blendTable.Ink(), surface.plainColor, colors);
    const uint32_t* pixels = blended.pixels.data();
    uint32_t* row = surface.pixels.data() + static_cast<size_t>(top) * static_cast<size_t>(surface.width) +
                    static_cast<size_t>(left);
    // A narrow glyph's rows go whole, padding and all, when the padding too
    // lies on the plain colour and clear of what was drawn.
    RECT padded{left, top, left + kPaddedWidth, top + glyph.rows};
    if (blended.stride == kPaddedWidth && Inside(padded, surface.plain) && Inside(padded, clip) &&
        !Overlap(padded, surface.drawn)) {
        for (int y = 0; y < glyph.rows; ++y, pixels += kPaddedWidth, row += surface.width) {
            std::memcpy(row, pixels, kPaddedWidth * sizeof(uint32_t));
        }
    } else {
        for (int y = 0; y < glyph.rows; ++y, pixels += blended.stride, row += surface.width) {
            std::copy(pixels, pixels + glyph.width, row);
        }
    }
    surface.drawn = Union(surface.drawn, box);
    return true;
}

// The glyph's rows and columns inside the clip and the surface are worked
// out once; a pixel the glyph does not cover keeps its colour, which is
// what blending at no coverage gives.
void DrawGlyph(Surface& surface, const Glyph& glyph, int penX, int baseline, const RECT& clip) {
    int top = baseline - glyph.top;
    int left = penX + glyph.left;
    if (glyph.width > 0 && glyph.rows > 0 && DrawOnPlain(surface, glyph, left, top, clip)) return;
    int firstRow = std::max({0, static_cast<int>(clip.top) - top, -top});
    int endRow = std::min({glyph.rows, static_cast<int>(clip.bottom) - top, surface.height - top});
    int firstColumn = std::max({0, static_cast<int>(clip.left) - left, -left});
    int endColumn = std::min({glyph.width, static_cast<int>(clip.right) - left, surface.width - left});
    if (firstRow >= endRow || firstColumn >= endColumn) return;
    const ptrdiff_t columns = endColumn - firstColumn;
    const uint8_t* coverage = glyph.coverage.data() + static_cast<size_t>(firstRow) * static_cast<size_t>(glyph.width) +
                              static_cast<size_t>(firstColumn);
    uint32_t* row = surface.pixels.data() + static_cast<size_t>(top + firstRow) * static_cast<size_t>(surface.width) +
                    static_cast<ptrdiff_t>(left + firstColumn);
    RECT box{left + firstColumn, top + firstRow, left + endColumn, top + endRow};
    surface.drawn = Union(surface.drawn, Intersect(box, surface.plain));
    // The table's state is held here: a pixel written could be any word of
    // memory, so the table's own would be read again after each.
    bool made = blendTable.Made();
    uint32_t known = blendTable.Under();
    const uint32_t* colors = blendTable.Colors();
    for (int y = firstRow; y < endRow; ++y, coverage += glyph.width, row += surface.width) {
        ptrdiff_t x = 0;
        while (x < columns) {
            // Over the table's background every pixel takes its colour from
            // the table, the uncovered ones their own (blending at no
            // coverage keeps it): no branch on the coverage.
            if (made) {
                while (x < columns && row[x] == known) {
                    row[x] = colors[coverage[x]];
                    ++x;
                }
                if (x == columns) break;
            }
            int amount = coverage[x];
            if (amount != 0) {
                row[x] = blendTable.Over(row[x], amount);
                made = blendTable.Made();
                known = blendTable.Under();
                colors = blendTable.Colors();
            }
            ++x;
        }
    }
}

// A text that shows takes over the place of the texts it is drawn over; one
// wholly clipped away shows nothing and is not kept.
void RememberText(HWND window, const RECT& place, const RECT& clip, std::string_view ansi) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr || ansi.empty() || !Overlap(place, clip)) return;
    std::vector<PaintedText>& texts = record->paintedTexts;
    texts.erase(std::remove_if(texts.begin(), texts.end(), [&](const PaintedText& old) { return Overlap(old.place, place); }),
                texts.end());
    texts.push_back(PaintedText{place, std::string(ansi)});
}

std::string ExpandTabs(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\t') out += "    ";
        else out += c;
    }
    return out;
}

}  // namespace

std::string PaintedTextOf(const Window* window) {
    if (window == nullptr) return "";
    std::vector<PaintedText> texts = window->paintedTexts;
    std::stable_sort(texts.begin(), texts.end(), [](const PaintedText& a, const PaintedText& b) {
        return a.place.top != b.place.top ? a.place.top < b.place.top : a.place.left < b.place.left;
    });
    std::string joined;
    for (const PaintedText& text : texts) joined += (joined.empty() ? "" : " ") + text.text;
    return joined;
}

void ForgetTextsUnder(HDC dc) {
    DeviceContext* context = FindDC(dc);
    Window* record = context != nullptr ? FindWindowRecord(context->window) : nullptr;
    if (record == nullptr) return;
    std::vector<PaintedText>& texts = record->paintedTexts;
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [&](const PaintedText& old) { return Overlap(old.place, context->clip); }),
                texts.end());
}

std::string StripMnemonic(const std::string& text, int& underlined) {
    underlined = -1;
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != '&' && underlined < 0) underlined = static_cast<int>(shown.size());
        }
        shown += text[i];
    }
    return shown;
}

std::vector<std::string> WrapLines(HFONT font, const std::string& text, int width, bool wrap) {
    std::vector<std::string> lines;
    size_t start = 0;
    std::string expanded = ExpandTabs(text);
    while (start <= expanded.size()) {
        size_t end = expanded.find('\n', start);
        std::string paragraph = expanded.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        if (!wrap || TextWidth(font, paragraph) <= width) {
            lines.push_back(paragraph);
        } else {
            std::string line;
            size_t at = 0;
            while (at < paragraph.size()) {
                size_t space = paragraph.find(' ', at);
                std::string word = paragraph.substr(at, space == std::string::npos ? std::string::npos : space - at);
                std::string candidate = line.empty() ? word : line + " " + word;
                if (!line.empty() && TextWidth(font, candidate) > width) {
                    lines.push_back(line);
                    line = word;
                } else {
                    line = candidate;
                }
                if (space == std::string::npos) break;
                at = space + 1;
            }
            lines.push_back(line);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

namespace {

// Draws one line of a label at `y`, placed by the alignment, and answers
// where it begins; `width` is the line's width, needed only when it is
// centred or right-aligned.
int DrawLabelLine(HDC dc, const RECT& rect, const std::string& line, int alignment, int width, int y) {
    int x = rect.left;
    if (alignment == 1) x = rect.left + (rect.right - rect.left - width) / 2;
    if (alignment == 2) x = rect.right - width;
    ExtTextOutA(dc, x, y, ETO_CLIPPED, &rect, line.c_str(), static_cast<UINT>(line.size()), nullptr);
    return x;
}

}  // namespace

void DrawLabel(HDC dc, const RECT& rect, const std::string& text, int alignment, bool wrap, bool noPrefix) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return;
    UINT savedAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    // Most labels are one line that fits, without a mnemonic (a file's name
    // shown as it is extracted): drawn as they stand, measured once.
    bool plain = std::none_of(text.begin(), text.end(),
                              [noPrefix](char c) { return (c == '&' && !noPrefix) || c == '\t' || c == '\r' || c == '\n'; });
    if (plain) {
        int width = wrap || alignment != 0 ? TextWidth(context->font, text) : 0;
        if (!wrap || width <= rect.right - rect.left) {
            DrawLabelLine(dc, rect, text, alignment, width, rect.top);
            SetTextAlign(dc, savedAlign);
            return;
        }
    }
    int underlined = -1;
    std::string shown = noPrefix ? text : StripMnemonic(text, underlined);
    FontMetrics metrics = MetricsOf(context->font);
    std::vector<std::string> lines = WrapLines(context->font, shown, rect.right - rect.left, wrap);
    int y = rect.top;
    size_t consumed = 0;
    for (const std::string& line : lines) {
        // Only a centred or right-aligned line needs its width.
        int x = DrawLabelLine(dc, rect, line, alignment, alignment != 0 ? TextWidth(context->font, line) : 0, y);
        if (underlined >= static_cast<int>(consumed) && underlined < static_cast<int>(consumed + line.size())) {
            size_t index = static_cast<size_t>(underlined) - consumed;
            int left = x + TextWidth(context->font, line.substr(0, index));
            int right = left + TextWidth(context->font, line.substr(index, 1));
            int underline = y + metrics.ascent + 1;
            if (underline < rect.bottom) FillSolid(dc, RECT{left, underline, right, underline + 1}, context->textColor);
        }
        consumed += line.size() + 1;
        y += metrics.height;
        if (y >= rect.bottom) break;
    }
    SetTextAlign(dc, savedAlign);
}

}  // namespace winhost

using winhost::DeviceContext;

BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length, const INT* dx) {
    DeviceContext* context = winhost::FindDC(dc);
    if (context == nullptr) return FALSE;
    winhost::Surface* surface = winhost::SurfaceOf(context);
    if (surface == nullptr) return FALSE;
    if (text == nullptr && length > 0) return FALSE;
    std::string_view ansi = text != nullptr ? std::string_view(text, length) : std::string_view();

    RECT surfaceRect{};
    if (rect != nullptr) {
        surfaceRect = RECT{rect->left + context->originX, rect->top + context->originY,
                           rect->right + context->originX, rect->bottom + context->originY};
    }
    if ((options & ETO_OPAQUE) != 0 && rect != nullptr) {
        winhost::FillSurface(*surface, surfaceRect, context->clip, context->backgroundColor);
    }
    RECT clip = context->clip;
    if ((options & ETO_CLIPPED) != 0 && rect != nullptr) clip = winhost::Intersect(clip, surfaceRect);

    // Kept from text to text (texts are drawn on the main thread alone), so
    // that a text takes no memory of its own.
    static std::vector<uint32_t> points;
    static std::vector<const winhost::Glyph*> glyphs;
    static std::vector<int> advances;
    winhost::CodePoints(ansi, points);
    // Each glyph is looked up once; the cache never moves a glyph it holds.
    winhost::FontGlyphs font(context->font);
    glyphs.clear();
    advances.clear();
    int width = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        glyphs.push_back(&font.Of(points[i]));
        int advance = dx != nullptr ? dx[i] : glyphs.back()->advance;
        advances.push_back(advance);
        width += advance;
    }
    winhost::FontMetrics metrics = winhost::MetricsOf(context->font);
    int left = x;
    UINT horizontal = context->textAlign & (TA_CENTER | TA_RIGHT);
    if (horizontal == TA_CENTER) left = x - width / 2;
    else if (horizontal == TA_RIGHT) left = x - width;
    int top = y;
    UINT vertical = context->textAlign & (TA_BOTTOM | TA_BASELINE);
    if (vertical == TA_BASELINE) top = y - metrics.ascent;
    else if (vertical == TA_BOTTOM) top = y - metrics.height;

    int surfaceLeft = left + context->originX;
    int surfaceTop = top + context->originY;
    if (context->backgroundMode == OPAQUE && !points.empty()) {
        winhost::FillSurface(*surface, RECT{surfaceLeft, surfaceTop, surfaceLeft + width, surfaceTop + metrics.height},
                             clip, context->backgroundColor);
    }
    int pen = surfaceLeft;
    winhost::blendTable.Begin(context->textColor);
    for (size_t i = 0; i < points.size(); ++i) {
        winhost::DrawGlyph(*surface, *glyphs[i], pen, surfaceTop + metrics.ascent, clip);
        pen += advances[i];
    }
    winhost::RememberText(context->window, RECT{surfaceLeft, surfaceTop, surfaceLeft + width, surfaceTop + metrics.height},
                          clip, ansi);
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
    if (length < 0) return FALSE;
    return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<UINT>(length), nullptr);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size) {
    DeviceContext* context = winhost::FindDC(dc);
    if (context == nullptr || size == nullptr || length < 0 || (text == nullptr && length > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string ansi = text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
    size->cx = winhost::TextWidth(context->font, ansi);
    size->cy = winhost::MetricsOf(context->font).height;
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA metrics) {
    DeviceContext* context = winhost::FindDC(dc);
    if (context == nullptr || metrics == nullptr) return FALSE;
    winhost::FontMetrics font = winhost::MetricsOf(context->font);
    winhost::FontSpec spec;
    winhost::FontSpecOf(context->font, spec);
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = font.height;
    metrics->tmAscent = font.ascent;
    metrics->tmDescent = font.descent;
    metrics->tmInternalLeading = font.height - spec.pixelHeight > 0 ? font.height - spec.pixelHeight : 0;
    metrics->tmAveCharWidth = font.averageWidth;
    metrics->tmMaxCharWidth = winhost::GlyphFor(context->font, 'W').advance;
    metrics->tmWeight = spec.bold ? 700 : 400;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    metrics->tmDigitizedAspectX = 96;
    metrics->tmDigitizedAspectY = 96;
    return TRUE;
}
