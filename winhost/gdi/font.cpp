// Glyphs of the machine's sans-serif font, rendered by FreeType, and the
// metrics that text layout and dialog units come from. Without a usable font
// file every character is drawn as a small box of the same metrics.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <tuple>
#include <utility>

#include "codepage.h"
#include "device_context.h"

namespace winhost {
namespace {

// The order is the preference: the first path that FreeType can open wins, and the bold list below
// names the same families in the same order.
const char* const kRegularFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};
const char* const kBoldFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf",
};

// One set serves the whole process. Null faces together with `tried` set mean that opening was
// attempted and failed, which callers answer with box glyphs.
struct Faces {
    FT_Library library = nullptr;
    FT_Face regular = nullptr;
    FT_Face bold = nullptr;
    bool tried = false;
};

Faces& TheFaces() {
    static Faces faces;
    return faces;
}

// A non-empty `override` goes first, and if it does not open, the search falls through to the
// list. FT_New_Face answers 0 on success, and index 0 takes the first face in a file. Null means
// that no path could be opened.
FT_Face OpenFirst(FT_Library library, const char* const* paths, size_t count, const char* override) {
    FT_Face face = nullptr;
    if (override != nullptr && *override != '\0' && FT_New_Face(library, override, 0, &face) == 0) return face;
    for (size_t i = 0; i < count; ++i) {
        if (FT_New_Face(library, paths[i], 0, &face) == 0) return face;
    }
    return nullptr;
}

// Opens both faces on the first call and only picks between them afterwards. The result is null
// when FreeType did not start or no file opened, so callers must test it.
FT_Face FaceFor(bool bold) {
    Faces& faces = TheFaces();
    if (!faces.tried) {
        // Set before the attempt, so that a machine without fonts does not search the disk again
        // for each new glyph.
        faces.tried = true;
        if (FT_Init_FreeType(&faces.library) == 0) {
            faces.regular = OpenFirst(faces.library, kRegularFonts, std::size(kRegularFonts),
                                      std::getenv("WINHOST_FONT"));
            // WINHOST_FONT replaces the regular face only; the bold one comes from the list.
            faces.bold = OpenFirst(faces.library, kBoldFonts, std::size(kBoldFonts), nullptr);
            // Without a bold file, bold text takes the regular shapes, though its glyphs are still
            // cached under the bold key.
            if (faces.bold == nullptr) faces.bold = faces.regular;
        }
    }
    return bold ? faces.bold : faces.regular;
}

// A handle that names no font, such as null or a brush, gets the system font's size and weight.
// SystemFont makes that font if it does not exist yet, so the second look-up finds it.
FontSpec SpecOrSystem(HFONT font) {
    FontSpec spec;
    if (!FontSpecOf(font, spec)) FontSpecOf(SystemFont(), spec);
    return spec;
}

// Keyed by pixel height, weight and code point. Entries are never erased here, and a std::map
// keeps its nodes in place as it grows, so references handed out stay good. Another container
// would have to promise the same.
std::map<std::tuple<int, bool, uint32_t>, Glyph>& Cache() {
    static std::map<std::tuple<int, bool, uint32_t>, Glyph> cache;
    return cache;
}

// A hollow frame one pixel thick, sized from the font height. For a height of 12 it is 6 wide and
// 8 high, and the pen moves on by 8, which leaves a pixel free on each side.
Glyph BoxGlyph(const FontSpec& spec) {
    Glyph glyph;
    glyph.width = spec.pixelHeight / 2;
    glyph.rows = spec.pixelHeight * 2 / 3;
    glyph.left = 1;
    // With the top as far above the baseline as the box has rows, its lowest row sits directly on
    // the baseline.
    glyph.top = glyph.rows;
    glyph.advance = glyph.width + 2;
    glyph.coverage.assign(static_cast<size_t>(glyph.width * glyph.rows), 0);
    for (int y = 0; y < glyph.rows; ++y) {
        for (int x = 0; x < glyph.width; ++x) {
            if (y == 0 || x == 0 || y == glyph.rows - 1 || x == glyph.width - 1) {
                glyph.coverage[static_cast<size_t>(y * glyph.width + x)] = 255;
            }
        }
    }
    return glyph;
}

// The glyphs below 128 of one size and weight, by code point, as they are
// first asked for: nearly every text drawn is ASCII, and the last size asked
// for is nearly always the next one too, so such a look-up is an index.
struct AsciiGlyphs {
    // A null entry has not been asked for yet; the others point at glyphs owned by Cache().
    std::array<const Glyph*, 128> glyphs{};
};

// Compares with the key of the previous call before searching the map. Keeping `last` as a bare
// pointer works because map nodes do not move when other sizes are added.
AsciiGlyphs& AsciiGlyphsOf(const FontSpec& spec) {
    static std::map<std::pair<int, bool>, AsciiGlyphs> tables;
    static std::pair<int, bool> lastKey{-1, false};
    static AsciiGlyphs* last = nullptr;
    std::pair<int, bool> key{spec.pixelHeight, spec.bold};
    if (last == nullptr || key != lastKey) {
        // For a new size or weight, the index operator makes a table whose entries are all null.
        last = &tables[key];
        lastKey = key;
    }
    return *last;
}

// Renders a glyph on its first request and keeps it, the box fallback included, so a character
// that failed to load is not tried again.
const Glyph& RenderedGlyph(const FontSpec& spec, uint32_t codePoint) {
    auto key = std::make_tuple(spec.pixelHeight, spec.bold, codePoint);
    auto& cache = Cache();
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;

    FT_Face face = FaceFor(spec.bold);
    Glyph glyph;
    // One face serves every size, so the size must be set before each load; the last caller may
    // have left another. A width of 0 tells FreeType to use the height for both.
    if (face == nullptr || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixelHeight)) != 0 ||
        FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
        glyph = BoxGlyph(spec);
        // A space keeps the box's size and advance but loses its outline, so that words stay apart
        // without a frame between them.
        if (codePoint == ' ') glyph.coverage.assign(glyph.coverage.size(), 0);
    } else {
        // The slot belongs to the face and is overwritten by the next load, so everything needed
        // is copied out of it.
        FT_GlyphSlot slot = face->glyph;
        glyph.width = static_cast<int>(slot->bitmap.width);
        glyph.rows = static_cast<int>(slot->bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // Advances come in 64ths of a pixel, and adding 32 rounds to the nearest: 480 (7.5 pixels)
        // gives 512 >> 6 = 8, while 464 (7.25) gives 7.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.coverage.resize(static_cast<size_t>(glyph.width * glyph.rows));
        for (int y = 0; y < glyph.rows; ++y) {
            // FreeType's rows lie `pitch` bytes apart, which may be more than the width; the
            // glyph's own rows are packed without gaps.
            const unsigned char* row = slot->bitmap.buffer + y * slot->bitmap.pitch;
            for (int x = 0; x < glyph.width; ++x) glyph.coverage[static_cast<size_t>(y * glyph.width + x)] = row[x];
        }
    }
    return cache[key] = glyph;
}

}  // namespace

// `ascii_` is worked out from `spec_`, so `spec_` must be declared first in the class: members are
// initialised in the order of their declaration.
FontGlyphs::FontGlyphs(HFONT font) : spec_(SpecOrSystem(font)), ascii_(&AsciiGlyphsOf(spec_).glyphs) {}

// The cache never moves a glyph it holds, so the ASCII tables may point
// into it.
const Glyph& FontGlyphs::Of(uint32_t codePoint) {
    if (codePoint >= 128) return RenderedGlyph(spec_, codePoint);
    // A reference to the table's slot, so that the assignment below fills the table itself.
    const Glyph*& known = (*ascii_)[codePoint];
    if (known == nullptr) known = &RenderedGlyph(spec_, codePoint);
    return *known;
}

// The temporary FontGlyphs is gone on return, but the glyph lives in the cache and the reference
// remains good.
const Glyph& GlyphFor(HFONT font, uint32_t codePoint) { return FontGlyphs(font).Of(codePoint); }

FontMetrics MetricsOf(HFONT font) {
    FontSpec spec = SpecOrSystem(font);
    // Measured once per size and weight: every text drawn asks for them, and
    // they take the advances of 53 glyphs.
    static std::map<std::pair<int, bool>, FontMetrics> measured;
    auto known = measured.find({spec.pixelHeight, spec.bold});
    if (known != measured.end()) return known->second;
    FontMetrics metrics;
    FT_Face face = FaceFor(spec.bold);
    if (face != nullptr && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(spec.pixelHeight)) == 0) {
        // Both values are in 64ths of a pixel and are rounded up, so that no part of a pixel is
        // cut off. The descender is negative below the baseline, hence the sign: -160 gives (160 +
        // 63) >> 6 = 3.
        metrics.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        metrics.descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    } else {
        metrics.ascent = spec.pixelHeight;
        metrics.descent = spec.pixelHeight / 4;
    }
    metrics.height = metrics.ascent + metrics.descent;
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int total = 0;
    for (const char* c = kAlphabet; *c != '\0'; ++c) total += GlyphFor(font, static_cast<unsigned char>(*c)).advance;
    // The 52 advances divided by 26 are twice the average letter, and adding 1 before halving
    // rounds it. A total of 338 gives 13, then 14 / 2 = 7.
    metrics.dialogBaseX = (total / 26 + 1) / 2;
    metrics.averageWidth = GlyphFor(font, 'x').advance;
    measured[{spec.pixelHeight, spec.bold}] = metrics;
    return metrics;
}

// Replaces whatever `points` held, so a caller can reuse one vector and its memory from text to
// text.
void CodePoints(std::string_view ansiText, std::vector<uint32_t>& points) {
    points.clear();
    // Nearly every text is ASCII, whose bytes are its code points.
    if (IsAscii(ansiText.data(), ansiText.size())) {
        points.assign(ansiText.begin(), ansiText.end());
        return;
    }
    std::string utf8 = AnsiToUtf8(std::string(ansiText));
    // The lead byte gives the length and the top bits, and each following byte adds six more. For
    // C3 A9 the lead leaves 3, and (3 << 6) | 0x29 is 0xE9. A sequence cut short by the end of the
    // text yields what was read so far.
    for (size_t i = 0; i < utf8.size();) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        uint32_t point = lead;
        size_t length = 1;
        if (lead >= 0xF0) { point = lead & 0x07; length = 4; }
        else if (lead >= 0xE0) { point = lead & 0x0F; length = 3; }
        else if (lead >= 0xC0) { point = lead & 0x1F; length = 2; }
        for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += length;
    }
}

// Adds up advances, not inked pixels, just as ExtTextOutA moves its pen when it is given no
// spacing of its own. An empty text is 0 wide.
int TextWidth(HFONT font, const std::string& ansiText) {
    FontGlyphs glyphs(font);
    int width = 0;
    if (IsAscii(ansiText.data(), ansiText.size())) {
        for (char c : ansiText) width += glyphs.Of(static_cast<unsigned char>(c)).advance;
        return width;
    }
    std::vector<uint32_t> points;
    CodePoints(ansiText, points);
    for (uint32_t point : points) width += glyphs.Of(point).advance;
    return width;
}

}  // namespace winhost
