// Device contexts on a window's surface: their colours, alignment and font,
// FillRect, GetPixel and the small drawing helpers the controls use.
#include <algorithm>
#include <cstring>
#include <map>

#include "device_context.h"
#include "machine.h"

namespace winhost {
namespace {

// Handles are plain numbers that count up from here. None is zero, so a real one cannot be
// confused with the null that OpenWindowDC returns on failure.
constexpr uintptr_t kFirstDC = 0x00050000;
constexpr uintptr_t kDCStep = 4;

// Built on first use, so it is ready whatever the order of static initialisation. A map also keeps
// its entries in place while others come and go, so a pointer from FindDC holds until that context
// is closed or all are reset.
std::map<uintptr_t, DeviceContext>& Contexts() {
    static std::map<uintptr_t, DeviceContext> contexts;
    return contexts;
}
// Closing a context does not free its number, so an old handle finds nothing rather than someone
// else's context. Only a reset starts the count again.
uintptr_t nextDC = kFirstDC;

void ResetContexts() {
    Contexts().clear();
    nextDC = kFirstDC;
}

// Its constructor registers the reset hook during static initialisation, without any call from
// elsewhere.
struct RegisterContextsReset {
    RegisterContextsReset() { RegisterResetHook(ResetContexts); }
} registerContextsReset;

}  // namespace

DeviceContext* FindDC(HDC dc) {
    auto found = Contexts().find(reinterpret_cast<uintptr_t>(dc));
    return found == Contexts().end() ? nullptr : &found->second;
}

// Opens a context whose point (0,0) is the corner of the client area, or of the whole window. clip
// is given in those coordinates and stored in surface coordinates. With edges of 4 on the left and
// 23 on top, a client clip of {0,0,10,10} becomes {4,23,14,33}. The entry lives until CloseDC or a
// reset.
HDC OpenWindowDC(HWND window, const RECT& clip, bool wholeWindow) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr) return nullptr;
    DeviceContext context;
    context.window = window;
    NonClient edges = NonClientOf(record->style, record->exStyle);
    RECT area{0, 0, record->surface.width, record->surface.height};
    if (!wholeWindow) {
        context.originX = edges.left;
        context.originY = edges.top;
        // Limiting the area to the client part keeps drawing through this context off the window's
        // frame.
        area = RECT{edges.left, edges.top, edges.left + ClientWidth(record), edges.top + ClientHeight(record)};
    }
    RECT wanted{clip.left + context.originX, clip.top + context.originY, clip.right + context.originX,
                clip.bottom + context.originY};
    context.clip = Intersect(area, wanted);
    context.font = SystemFont();
    uintptr_t handle = nextDC;
    nextDC += kDCStep;
    Contexts()[handle] = context;
    return reinterpret_cast<HDC>(handle);
}

void CloseDC(HDC dc) { Contexts().erase(reinterpret_cast<uintptr_t>(dc)); }

// Looks the window up again on each call instead of keeping a pointer, since the window may be
// gone while its context is still open. Callers must expect null.
Surface* SurfaceOf(DeviceContext* dc) {
    Window* record = FindWindowRecord(dc->window);
    return record != nullptr ? &record->surface : nullptr;
}

// The first row is filled pixel by pixel and copied to the others. A fill in
// the colour of the plain rectangle it lies in covers only what was drawn
// there since (a label's background, painted again under its next text).
void FillSurface(Surface& surface, RECT rect, const RECT& clip, COLORREF color) {
    // Everything below relies on this cut: it keeps the pixel writes inside the surface.
    rect = Intersect(Intersect(rect, clip), RECT{0, 0, surface.width, surface.height});
    if (rect.left >= rect.right || rect.top >= rect.bottom) return;
    uint32_t pixel = color & 0x00FFFFFF;
    RECT area = rect;
    // plain is the last rectangle filled as new and drawn bounds what has changed in it since. The
    // shortcut is right only if whatever else writes pixels there widens drawn.
    bool again = pixel == surface.plainColor && Inside(rect, surface.plain);
    if (again) {
        area = Intersect(rect, surface.drawn);
        // drawn is emptied only when this fill covers all of it. With drawn {10,10,50,20} and a
        // fill of {0,0,30,30}, only {10,10,30,20} is painted and drawn stays whole, since its
        // right part still differs.
        if (Inside(surface.drawn, rect)) surface.drawn = RECT{};
    } else {
        // Another colour, or a rectangle reaching outside the plain one, starts a new record, even
        // when it is smaller than the old. It describes only pixels that are about to be filled.
        surface.plain = rect;
        surface.drawn = RECT{};
        surface.plainColor = pixel;
    }
    // Nothing was drawn since the last fill, so the pixels already have this colour.
    if (area.left >= area.right || area.top >= area.bottom) return;
    // Pixels lie row by row, surface.width to a row. The casts come before the multiplication so
    // that it is not done in int.
    uint32_t* first = surface.pixels.data() + static_cast<size_t>(area.top) * static_cast<size_t>(surface.width) +
                      static_cast<size_t>(area.left);
    size_t width = static_cast<size_t>(area.right - area.left);
    std::fill(first, first + width, pixel);
    for (int y = area.top + 1; y < area.bottom; ++y) {
        std::memcpy(first + static_cast<size_t>(y - area.top) * static_cast<size_t>(surface.width), first,
                    width * sizeof(uint32_t));
    }
}

// Moves the rectangle from the context's coordinates to the surface's, where the clip is already
// expressed. An unknown context or a vanished window makes it do nothing.
void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return;
    Surface* surface = SurfaceOf(context);
    if (surface == nullptr) return;
    RECT moved{rect.left + context->originX, rect.top + context->originY, rect.right + context->originX,
               rect.bottom + context->originY};
    FillSurface(*surface, moved, context->clip, color);
}

// A 3D edge: light above and left, dark below and right (the reverse when
// sunken); `thick` adds the inner pair of lines.
void Frame3D(HDC dc, const RECT& r, bool sunken, bool thick) {
    COLORREF outerLight = GetSysColor(thick ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT);
    COLORREF outerDark = GetSysColor(thick ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW);
    COLORREF innerLight = GetSysColor(COLOR_BTNHIGHLIGHT);
    COLORREF innerDark = GetSysColor(COLOR_BTNSHADOW);
    // Replaces all four colours. The outer pair is then the same for thin and thick edges; thick
    // decides only whether the inner pair is drawn.
    if (sunken) {
        outerLight = GetSysColor(COLOR_BTNSHADOW);
        outerDark = GetSysColor(COLOR_BTNHIGHLIGHT);
        innerLight = GetSysColor(COLOR_3DDKSHADOW);
        innerDark = GetSysColor(COLOR_3DLIGHT);
    }
    auto edge = [dc](RECT box, COLORREF light, COLORREF dark) {
        // The light strips stop one pixel short and the dark ones run the full length, so the top
        // right and bottom left corners are dark. In a box of {0,0,10,10} the top light strip
        // covers x from 0 to 8.
        FillSolid(dc, RECT{box.left, box.top, box.right - 1, box.top + 1}, light);
        FillSolid(dc, RECT{box.left, box.top, box.left + 1, box.bottom - 1}, light);
        FillSolid(dc, RECT{box.left, box.bottom - 1, box.right, box.bottom}, dark);
        FillSolid(dc, RECT{box.right - 1, box.top, box.right, box.bottom}, dark);
    };
    edge(r, outerLight, outerDark);
    if (thick) edge(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, innerLight, innerDark);
}

// Sets every second pixel, counted from the left and top edges: a width of 5 from x = 0 gives dots
// at 0, 2 and 4. Right and bottom are exclusive, hence the - 1.
void DottedFrame(HDC dc, const RECT& r, COLORREF color) {
    for (int x = r.left; x < r.right; x += 2) {
        FillSolid(dc, RECT{x, r.top, x + 1, r.top + 1}, color);
        FillSolid(dc, RECT{x, r.bottom - 1, x + 1, r.bottom}, color);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        FillSolid(dc, RECT{r.left, y, r.left + 1, y + 1}, color);
        FillSolid(dc, RECT{r.right - 1, y, r.right, y + 1}, color);
    }
}

}  // namespace winhost

using winhost::DeviceContext;
using winhost::FindDC;

// Returns the former setting so that the caller can put it back. GDI_ERROR means an unknown
// context.
UINT SetTextAlign(HDC dc, UINT align) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return GDI_ERROR;
    UINT previous = context->textAlign;
    context->textAlign = align;
    return previous;
}

UINT GetTextAlign(HDC dc) {
    DeviceContext* context = FindDC(dc);
    return context == nullptr ? GDI_ERROR : context->textAlign;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return CLR_INVALID;
    COLORREF previous = context->backgroundColor;
    // Clearing the top byte also keeps a stored colour from ever equalling CLR_INVALID, the answer
    // for an unknown context.
    context->backgroundColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF GetBkColor(HDC dc) {
    DeviceContext* context = FindDC(dc);
    return context == nullptr ? CLR_INVALID : context->backgroundColor;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return CLR_INVALID;
    COLORREF previous = context->textColor;
    context->textColor = color & 0x00FFFFFF;
    return previous;
}

COLORREF GetTextColor(HDC dc) {
    DeviceContext* context = FindDC(dc);
    return context == nullptr ? CLR_INVALID : context->textColor;
}

int SetBkMode(HDC dc, int mode) {
    DeviceContext* context = FindDC(dc);
    // Zero is neither of the two modes, so it can stand for failure; the mode in force is then
    // unchanged.
    if (context == nullptr || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = context->backgroundMode;
    context->backgroundMode = mode;
    return previous;
}

// Only fonts can be selected: brushes are passed to the calls that use them.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DeviceContext* context = FindDC(dc);
    winhost::FontSpec spec;
    // Any handle that FontSpecOf does not recognise is refused with null and leaves the current
    // font selected.
    if (context == nullptr || !winhost::FontSpecOf(static_cast<HFONT>(object), spec)) return nullptr;
    HFONT previous = context->font;
    context->font = static_cast<HFONT>(object);
    return previous;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    COLORREF color = 0;
    // The context is checked here as well as in FillSolid, which reports nothing back, so that an
    // unknown one answers 0.
    if (rect == nullptr || FindDC(dc) == nullptr || !winhost::BrushColor(brush, color)) return 0;
    winhost::FillSolid(dc, *rect, color);
    return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    DeviceContext* context = FindDC(dc);
    if (context == nullptr) return CLR_INVALID;
    winhost::Surface* surface = winhost::SurfaceOf(context);
    if (surface == nullptr) return CLR_INVALID;
    int sx = x + context->originX;
    int sy = y + context->originY;
    // The comparison is made in surface coordinates, like the clip itself. Right and bottom are
    // exclusive, and a point outside the clip answers CLR_INVALID even if the surface has a pixel
    // there.
    if (sx < context->clip.left || sy < context->clip.top || sx >= context->clip.right || sy >= context->clip.bottom) {
        return CLR_INVALID;
    }
    return surface->pixels[static_cast<size_t>(sy) * static_cast<size_t>(surface->width) + static_cast<size_t>(sx)];
}
