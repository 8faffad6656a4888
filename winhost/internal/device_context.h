// Device contexts, GDI objects and glyphs as GDI's own files share them.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_DEVICE_CONTEXT_H
#define WINHOST_INTERNAL_DEVICE_CONTEXT_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gdi.h"

namespace winhost {

struct DeviceContext {
    HWND window = nullptr;
    int originX = 0;  // the client area's origin in the window's surface
    int originY = 0;
    RECT clip{};      // surface coordinates
    COLORREF textColor = 0x000000;
    COLORREF backgroundColor = 0xFFFFFF;
    int backgroundMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    HFONT font = nullptr;
};

DeviceContext* FindDC(HDC dc);
// A DC on the window's client area (or whole window when `wholeWindow`),
// clipped to `clip` in client coordinates.
HDC OpenWindowDC(HWND window, const RECT& clip, bool wholeWindow);
void CloseDC(HDC dc);
// The surface a DC draws into, or null when its window is gone.
Surface* SurfaceOf(DeviceContext* dc);

// Rectangles in one coordinate space. Intersect answers an empty rectangle
// (right == left or bottom == top) when they do not meet; Union ignores an
// empty one.
// Inline: the text drawing asks them for every glyph.
inline RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

inline bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

inline bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

inline RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The colour of a brush (a GDI brush or a system colour index + 1).
bool BrushColor(HBRUSH brush, COLORREF& color);

struct FontSpec {
    int pixelHeight = 11;
    bool bold = false;
};
bool FontSpecOf(HFONT font, FontSpec& spec);
HFONT NewFont(const FontSpec& spec);

// A glyph's pixels in one text colour over one plain background: each the
// blend of the two at its coverage, rows `stride` pixels apart. A glyph of
// up to kPaddedWidth columns has rows of that many, the background's colour
// past its own.
constexpr int kPaddedWidth = 8;
struct BlendedGlyph {
    bool made = false;
    COLORREF over = 0;
    uint32_t under = 0;
    int stride = 0;
    std::vector<uint32_t> pixels;  // stride * rows
};

struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<uint8_t> coverage;  // width * rows, 0 to 255
    // The glyph as last drawn over plain backgrounds, in the pairs of
    // colours of the last two such texts: a window draws its few pairs
    // again and again. Texts are drawn on the main thread alone.
    mutable std::array<BlendedGlyph, 2> blended{};
    mutable size_t nextBlended = 0;
};
const Glyph& GlyphFor(HFONT font, uint32_t codePoint);
// The text's code points, into `points`.
void CodePoints(std::string_view ansiText, std::vector<uint32_t>& points);

// The glyphs of one font, for measuring or drawing a text: the font's size
// and weight are looked up once for the text, not once per character.
class FontGlyphs {
public:
    explicit FontGlyphs(HFONT font);
    const Glyph& Of(uint32_t codePoint);

private:
    FontSpec spec_;
    std::array<const Glyph*, 128>* ascii_;  // the glyphs below 128 of spec_, as far as rendered
};

// Fills a rectangle of a surface, clipped to `clip` (surface coordinates).
void FillSurface(Surface& surface, RECT rect, const RECT& clip, COLORREF color);

}  // namespace winhost

#endif
