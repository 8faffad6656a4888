// Each window's pixel surface, and the picture of a whole top-level window
// composed from its own surface and those of its visible descendants.
#include <algorithm>

#include "device_context.h"

namespace winhost {
namespace {

// Copies pixels as they are, without blending. The position may be negative or reach past the
// target: each pixel is tested against both `clip` and the target's bounds before it is written.
void Blit(Surface& target, const Surface& source, int atX, int atY, const RECT& clip) {
    for (int y = 0; y < source.height; ++y) {
        int ty = atY + y;
        if (ty < clip.top || ty >= clip.bottom || ty < 0 || ty >= target.height) continue;
        for (int x = 0; x < source.width; ++x) {
            int tx = atX + x;
            if (tx < clip.left || tx >= clip.right || tx < 0 || tx >= target.width) continue;
            target.pixels[static_cast<size_t>(ty) * static_cast<size_t>(target.width) + static_cast<size_t>(tx)] =
                source.pixels[static_cast<size_t>(y) * static_cast<size_t>(source.width) + static_cast<size_t>(x)];
        }
    }
}

// Draws the children of `window`, whose window origin lies at (x, y) in the
// picture, clipped to its client area and to `clip`.
void ComposeChildren(Surface& picture, const Window* window, int x, int y, const RECT& clip) {
    NonClient edges = NonClientOf(window->style, window->exStyle);
    int clientX = x + edges.left;
    int clientY = y + edges.top;
    // Narrowing the clip at each level keeps a grandchild inside all its ancestors. Where nothing
    // overlaps, the rectangle is empty or inverted and no pixel passes the test in Blit.
    RECT client{std::max(clip.left, clientX), std::max(clip.top, clientY),
                std::min(clip.right, clientX + ClientWidth(window)), std::min(clip.bottom, clientY + ClientHeight(window))};
    // Later children are drawn over earlier ones. Skipping a hidden child skips everything beneath
    // it as well.
    for (HWND handle : window->children) {
        Window* child = FindWindowRecord(handle);
        if (child == nullptr || (child->style & WS_VISIBLE) == 0) continue;
        // The frame is painted into the child's own surface, so this has to come before the copy.
        PaintNonClient(child);
        int childX = clientX + child->rect.left;
        int childY = clientY + child->rect.top;
        Blit(picture, child->surface, childX, childY, client);
        ComposeChildren(picture, child, childX, childY, client);
    }
}

}  // namespace

// An unchanged size keeps the pixels. Any other size discards them and starts again in face
// colour, so the window has to be painted anew.
void ResizeSurface(Window* window) {
    // A rectangle turned inside out counts as empty, which keeps a negative size out of the
    // allocation below.
    int width = std::max(0L, static_cast<long>(window->rect.right - window->rect.left));
    int height = std::max(0L, static_cast<long>(window->rect.bottom - window->rect.top));
    if (width == window->surface.width && height == window->surface.height) return;
    window->surface.width = width;
    window->surface.height = height;
    window->surface.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), GetSysColor(COLOR_BTNFACE));
    // Both rectangles described the old pixels. DrawOnPlain relies on them to skip reading the
    // background, so they must not outlive it.
    window->surface.plain = RECT{};
    window->surface.drawn = RECT{};
}

// Works on a copy: the children are drawn into `picture`, and the window's own surface gains only
// its repainted frame. An unknown handle gives a default Surface.
Surface ComposeWindow(HWND topLevel) {
    Surface picture;
    Window* window = FindWindowRecord(topLevel);
    if (window == nullptr) return picture;
    PaintNonClient(window);
    picture = window->surface;
    // Blit does not keep these records up to date, so the copy gives them up before children are
    // drawn over it.
    picture.plain = RECT{};
    picture.drawn = RECT{};
    ComposeChildren(picture, window, 0, 0, RECT{0, 0, picture.width, picture.height});
    return picture;
}

}  // namespace winhost
