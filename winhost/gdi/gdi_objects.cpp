// GDI objects: solid brushes, the stock objects, fonts as handles, and the
// system colours of a standard Windows scheme.
#include <map>

#include "device_context.h"
#include "machine.h"

namespace winhost {
namespace {

// `color` has meaning for brushes and `font` for fonts, so look-ups check `kind` before reading
// either. A `stock` object outlives DeleteObject.
struct GdiObject {
    enum class Kind { Brush, Font } kind = Kind::Brush;
    COLORREF color = 0;
    FontSpec font;
    bool stock = false;
};

// Handles of GDI objects lie above the values that name system colours.
constexpr uintptr_t kFirstObject = 0x00030000;
// The counter only moves forward between resets (0x30000, 0x30004 and so on), so a deleted
// object's handle is not given to a new one in the meantime.
constexpr uintptr_t kObjectStep = 4;

std::map<uintptr_t, GdiObject>& Objects() {
    static std::map<uintptr_t, GdiObject> objects;
    return objects;
}
uintptr_t nextObject = kFirstObject;

// Indexed by the COLOR_ constants, so the order must not change. A COLORREF keeps red in its
// lowest byte and blue in its third: 0x800000 is dark blue and 0xE1FFFF a pale yellow.
constexpr COLORREF kSystemColors[] = {
    0xC0C0C0,  // COLOR_SCROLLBAR
    0x808000,  // COLOR_BACKGROUND
    0x800000,  // COLOR_ACTIVECAPTION
    0x808080,  // COLOR_INACTIVECAPTION
    0xC0C0C0,  // COLOR_MENU
    0xFFFFFF,  // COLOR_WINDOW
    0x000000,  // COLOR_WINDOWFRAME
    0x000000,  // COLOR_MENUTEXT
    0x000000,  // COLOR_WINDOWTEXT
    0xFFFFFF,  // COLOR_CAPTIONTEXT
    0xC0C0C0,  // COLOR_ACTIVEBORDER
    0xC0C0C0,  // COLOR_INACTIVEBORDER
    0x808080,  // COLOR_APPWORKSPACE
    0x800000,  // COLOR_HIGHLIGHT
    0xFFFFFF,  // COLOR_HIGHLIGHTTEXT
    0xC0C0C0,  // COLOR_BTNFACE
    0x808080,  // COLOR_BTNSHADOW
    0x808080,  // COLOR_GRAYTEXT
    0x000000,  // COLOR_BTNTEXT
    0xC0C0C0,  // COLOR_INACTIVECAPTIONTEXT
    0xFFFFFF,  // COLOR_BTNHIGHLIGHT
    0x000000,  // COLOR_3DDKSHADOW
    0xDFDFDF,  // COLOR_3DLIGHT
    0x000000,  // COLOR_INFOTEXT
    0xE1FFFF,  // COLOR_INFOBK
};
constexpr int kSystemColorCount = static_cast<int>(sizeof kSystemColors / sizeof kSystemColors[0]);

// Stores a copy of the object under the next handle. The caller's `stock` flag is kept as given.
HGDIOBJ Add(const GdiObject& object) {
    uintptr_t handle = nextObject;
    nextObject += kObjectStep;
    Objects()[handle] = object;
    return reinterpret_cast<HGDIOBJ>(handle);
}

std::map<int, HGDIOBJ>& StockObjects() {
    static std::map<int, HGDIOBJ> stock;
    return stock;
}

// The two tables must be cleared together. Numbering starts afresh, so a stock handle left behind
// would name nothing, or soon some unrelated object.
void ResetObjects() {
    Objects().clear();
    StockObjects().clear();
    nextObject = kFirstObject;
}

// The constructor of the one static instance registers the hook during static initialisation, so
// no other code has to call it.
struct RegisterObjectsReset {
    RegisterObjectsReset() { RegisterResetHook(ResetObjects); }
} registerObjectsReset;

// The first call for a key makes the object, and later calls return the same handle and ignore the
// `object` they are given. `found` therefore wins even if the description has changed.
HGDIOBJ Stock(int which, const GdiObject& object) {
    auto& stock = StockObjects();
    auto found = stock.find(which);
    if (found != stock.end()) return found->second;
    GdiObject made = object;
    made.stock = true;
    return stock[which] = Add(made);
}

}  // namespace

// Accepts both kinds of brush: a small number that is a system colour index plus one, and a handle
// from the table. COLOR_BTNFACE is 15, so its brush is 16 and reads entry 15. Null, unknown
// handles and fonts answer false and leave `color` as it was.
bool BrushColor(HBRUSH brush, COLORREF& color) {
    uintptr_t value = reinterpret_cast<uintptr_t>(brush);
    if (value >= 1 && value <= static_cast<uintptr_t>(kSystemColorCount)) {
        color = kSystemColors[value - 1];
        return true;
    }
    auto found = Objects().find(value);
    if (found == Objects().end() || found->second.kind != GdiObject::Kind::Brush) return false;
    color = found->second.color;
    return true;
}

// On false `spec` is left untouched, so a caller's defaults survive.
bool FontSpecOf(HFONT font, FontSpec& spec) {
    auto found = Objects().find(reinterpret_cast<uintptr_t>(font));
    if (found == Objects().end() || found->second.kind != GdiObject::Kind::Font) return false;
    spec = found->second.font;
    return true;
}

// Makes a new handle each time, even for a size that exists already; DialogFont is the one that
// looks for a match first.
HFONT NewFont(const FontSpec& spec) {
    GdiObject object;
    object.kind = GdiObject::Kind::Font;
    object.font = spec;
    return static_cast<HFONT>(Add(object));
}

// The system font is bold and 16 pixels high; the GUI font is the 8-point
// dialog font; the caption font is its bold form.
HFONT SystemFont() {
    GdiObject object;
    object.kind = GdiObject::Kind::Font;
    object.font = FontSpec{13, true};
    return static_cast<HFONT>(Stock(SYSTEM_FONT, object));
}

HFONT GuiFont() {
    GdiObject object;
    object.kind = GdiObject::Kind::Font;
    object.font = FontSpec{11, false};
    return static_cast<HFONT>(Stock(DEFAULT_GUI_FONT, object));
}

HFONT CaptionFont() {
    // A private key in the stock table, apart from the numbers GetStockObject answers to.
    constexpr int kCaptionFontKey = 1000;
    GdiObject object;
    object.kind = GdiObject::Kind::Font;
    object.font = FontSpec{11, true};
    return static_cast<HFONT>(Stock(kCaptionFontKey, object));
}

// Only size and weight choose the font; the unnamed parameters have no effect. An equal font made
// earlier is shared, so opening the same dialog again adds no objects.
HFONT DialogFont(const std::string&, int pointSize, int weight, bool) {
    constexpr int kDotsPerInch = 96;
    constexpr int kPointsPerInch = 72;
    constexpr int kBoldWeight = 700;
    // Points to pixels at 96 dots an inch, where adding 36 rounds to the nearest: 8 points give
    // (768 + 36) / 72 = 11.
    int pixels = (pointSize * kDotsPerInch + kPointsPerInch / 2) / kPointsPerInch;
    // A size of zero or less falls back to the height of the GUI font.
    if (pixels <= 0) pixels = 11;
    FontSpec spec{pixels, weight >= kBoldWeight};
    for (const auto& [handle, object] : Objects()) {
        if (object.kind == GdiObject::Kind::Font && object.font.pixelHeight == spec.pixelHeight &&
            object.font.bold == spec.bold && !object.stock) {
            return reinterpret_cast<HFONT>(handle);
        }
    }
    return NewFont(spec);
}

}  // namespace winhost

// An index outside the table answers 0, which cannot be told from a black entry.
DWORD GetSysColor(int index) {
    if (index < 0 || index >= winhost::kSystemColorCount) return 0;
    return winhost::kSystemColors[index];
}

// The reverse of the small-number case in BrushColor. Adding one keeps index 0 from becoming a
// null brush, and no object is created, so there is nothing to release.
HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= winhost::kSystemColorCount) return nullptr;
    return reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(index + 1));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    winhost::GdiObject object;
    // Only the three colour bytes are kept; the top byte of a COLORREF can hold flags. The
    // object's kind is a brush by default.
    object.color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(winhost::Add(object));
}

// Stock objects are made when first asked for and keep one handle until the reset. Numbers not
// listed here answer null.
HGDIOBJ GetStockObject(int object) {
    winhost::GdiObject brush;
    switch (object) {
    case WHITE_BRUSH: brush.color = 0xFFFFFF; return winhost::Stock(object, brush);
    case LTGRAY_BRUSH: brush.color = 0xC0C0C0; return winhost::Stock(object, brush);
    case GRAY_BRUSH: brush.color = 0x808080; return winhost::Stock(object, brush);
    case DKGRAY_BRUSH: brush.color = 0x404040; return winhost::Stock(object, brush);
    case BLACK_BRUSH: brush.color = 0x000000; return winhost::Stock(object, brush);
    case SYSTEM_FONT: return winhost::SystemFont();
    case DEFAULT_GUI_FONT: return winhost::GuiFont();
    default: return nullptr;
    }
}

// Stock objects and system-colour brushes are never deleted.
BOOL DeleteObject(HGDIOBJ object) {
    auto& objects = winhost::Objects();
    auto found = objects.find(reinterpret_cast<uintptr_t>(object));
    // System-colour brushes end here too, as their small values are not in the table, and so does
    // a second deletion of the same handle.
    if (found == objects.end()) return FALSE;
    if (found->second.stock) return TRUE;
    objects.erase(found);
    return TRUE;
}
