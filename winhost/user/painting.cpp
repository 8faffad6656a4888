// Invalidation and painting: InvalidateRect and ValidateRect keep each
// window's invalid area, UpdateWindow paints at once, BeginPaint hands out a
// DC clipped to the invalid area after WM_ERASEBKGND (the texts painted
// there are forgotten, to be drawn again), GetDC one on the whole client area.
#include <algorithm>

#include "device_context.h"
#include "gdi.h"
#include "window_manager.h"

namespace winhost {
namespace {

// True when a window of the tree owes a paint. Most of the times the queue
// runs dry, the paints were dispatched just before and none is owed.
bool OwesPaint(const Window* record) {
    if (record->needsPaint) return true;
    for (HWND child : record->children) {
        const Window* member = FindWindowRecord(child);
        if (member != nullptr && OwesPaint(member)) return true;
    }
    return false;
}

}  // namespace

void UpdateTree(HWND window) {
    const Window* record = FindWindowRecord(window);
    if (record == nullptr || !OwesPaint(record)) return;
    std::vector<HWND> tree;
    CollectTree(window, tree);
    for (HWND member : tree) UpdateWindow(member);
}

}  // namespace winhost

using winhost::Window;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    if (window == nullptr) {
        for (HWND top : winhost::TopLevelWindows()) winhost::InvalidateTree(top, true);
        return TRUE;
    }
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    RECT client{0, 0, winhost::ClientWidth(record), winhost::ClientHeight(record)};
    RECT area = rect != nullptr ? *rect : client;
    area.left = std::max(area.left, client.left);
    area.top = std::max(area.top, client.top);
    area.right = std::min(area.right, client.right);
    area.bottom = std::min(area.bottom, client.bottom);
    if (area.right <= area.left || area.bottom <= area.top) return TRUE;
    if (record->needsPaint) {
        record->invalid.left = std::min(record->invalid.left, area.left);
        record->invalid.top = std::min(record->invalid.top, area.top);
        record->invalid.right = std::max(record->invalid.right, area.right);
        record->invalid.bottom = std::max(record->invalid.bottom, area.bottom);
    } else {
        record->invalid = area;
    }
    record->needsPaint = true;
    if (erase) record->eraseOnPaint = true;
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT*) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    record->needsPaint = false;
    record->eraseOnPaint = false;
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return FALSE;
    if (record->needsPaint && IsWindowVisible(window)) winhost::CallProcedure(record, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr || paint == nullptr) return nullptr;
    RECT clip = record->needsPaint ? record->invalid : RECT{0, 0, 0, 0};
    bool erase = record->eraseOnPaint;
    record->needsPaint = false;
    record->eraseOnPaint = false;
    winhost::PaintNonClient(record);
    HDC dc = winhost::OpenWindowDC(window, clip, false);
    winhost::ForgetTextsUnder(dc);
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
    paint->rcPaint = clip;
    paint->fErase = FALSE;
    if (erase) paint->fErase = winhost::CallProcedure(record, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint != nullptr) winhost::CloseDC(paint->hdc);
    return TRUE;
}

HDC GetDC(HWND window) {
    Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return nullptr;
    return winhost::OpenWindowDC(window, RECT{0, 0, winhost::ClientWidth(record), winhost::ClientHeight(record)}, false);
}

int ReleaseDC(HWND, HDC dc) {
    if (winhost::FindDC(dc) == nullptr) return 0;
    winhost::CloseDC(dc);
    return 1;
}
