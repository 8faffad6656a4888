// The process's windows: handles, lookups, the tree of parents and children,
// the non-client metrics and the calls into window procedures.
#include <memory>
#include <vector>

#include "machine.h"
#include "window_manager.h"

namespace winhost {

// Keeps window records in creation order and answers questions about them by handle. Records own
// the Window objects, while parents and children refer to each other by handle, so each step
// through the tree is a fresh lookup that may find nothing. Geometry builds on NonClientOf: client
// sizes subtract its edges, and screen origins add them on the way up the parents. The handle
// counter and the table advance together, which lets a handle be turned back into an index.
std::vector<std::unique_ptr<Window>> windowRecords;

namespace {

uintptr_t nextHandle = kFirstWindowHandle;
std::vector<HWND> modalStack;

// Frees every Window, so raw pointers from NewWindowRecord dangle afterwards. The table and the
// counter must restart together, or NextTopLevel would compute wrong indices.
void ResetWindows() {
    windowRecords.clear();
    nextHandle = kFirstWindowHandle;
    modalStack.clear();
}

struct RegisterWindowsReset {
    RegisterWindowsReset() { RegisterResetHook(ResetWindows); }
} registerWindowsReset;

// Frame widths of the styles this system's windows use.
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kCaptionHeight = 18;

}  // namespace

Window* NewWindowRecord() {
    auto record = std::make_unique<Window>();
    record->handle = reinterpret_cast<HWND>(nextHandle);
    nextHandle += kWindowHandleStep;
    Window* raw = record.get();
    // The vector may reallocate here, but that moves only the owning pointers, so raw stays valid.
    windowRecords.push_back(std::move(record));
    return raw;
}

std::vector<HWND> TopLevelWindows() {
    std::vector<HWND> result;
    for (const auto& record : windowRecords) {
        if (!record->destroyed && record->parent == nullptr) result.push_back(record->handle);
    }
    return result;
}

Window* NextTopLevel(const Window* after) {
    std::vector<std::unique_ptr<Window>>& table = windowRecords;
    size_t place = 0;
    // Resumes just past the given record: the third handle lies two steps above the first, giving
    // 2 + 1 = 3. This needs destroyed records to keep their slots.
    if (after != nullptr) place = (reinterpret_cast<uintptr_t>(after->handle) - kFirstWindowHandle) / kWindowHandleStep + 1;
    for (; place < table.size(); ++place) {
        Window* record = table[place].get();
        if (!record->destroyed && record->parent == nullptr) return record;
    }
    return nullptr;
}

// Appends to out without clearing it, each parent ahead of its children.
void CollectTree(HWND window, std::vector<HWND>& out) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr) return;
    out.push_back(window);
    for (HWND child : record->children) CollectTree(child, out);
}

HWND TopLevelOf(HWND window) {
    Window* record = FindWindowRecord(window);
    while (record != nullptr && record->parent != nullptr) record = FindWindowRecord(record->parent);
    return record != nullptr ? record->handle : nullptr;
}

// A window counts as its own descendant.
bool IsDescendant(HWND ancestor, HWND window) {
    Window* record = FindWindowRecord(window);
    while (record != nullptr) {
        if (record->handle == ancestor) return true;
        record = FindWindowRecord(record->parent);
    }
    return false;
}

NonClient NonClientOf(DWORD style, DWORD exStyle) {
    NonClient result;
    if ((style & WS_DLGFRAME) != 0 || (exStyle & WS_EX_DLGMODALFRAME) != 0 || (style & WS_THICKFRAME) != 0) {
        result.frame = kDialogFrame;
    } else if ((style & WS_BORDER) != 0) {
        result.frame = kBorder;
    }
    if ((exStyle & WS_EX_CLIENTEDGE) != 0) result.frame += kClientEdge;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set. Such a window with a
    // client edge gets frame 3 + 2 = 5 and top 5 + 18 = 23.
    if ((style & WS_CAPTION) == WS_CAPTION) result.caption = kCaptionHeight;
    result.left = result.right = result.bottom = result.frame;
    result.top = result.frame + result.caption;
    return result;
}

int ClientWidth(const Window* window) {
    NonClient edges = NonClientOf(window->style, window->exStyle);
    int width = window->rect.right - window->rect.left - edges.left - edges.right;
    return width > 0 ? width : 0;
}

int ClientHeight(const Window* window) {
    NonClient edges = NonClientOf(window->style, window->exStyle);
    int height = window->rect.bottom - window->rect.top - edges.top - edges.bottom;
    return height > 0 ? height : 0;
}

// A child's rect is relative to its parent's client area, so this and ClientScreenOrigin call each
// other up to the top level. A child at (10, 10) in a captioned parent at (100, 50) without client
// edge lands at (113, 81).
POINT WindowScreenOrigin(const Window* window) {
    POINT origin{window->rect.left, window->rect.top};
    if (window->parent != nullptr) {
        Window* parent = FindWindowRecord(window->parent);
        if (parent != nullptr) {
            POINT base = ClientScreenOrigin(parent);
            origin.x += base.x;
            origin.y += base.y;
        }
    }
    return origin;
}

POINT ClientScreenOrigin(const Window* window) {
    POINT origin = WindowScreenOrigin(window);
    NonClient edges = NonClientOf(window->style, window->exStyle);
    origin.x += edges.left;
    origin.y += edges.top;
    return origin;
}

LRESULT CallProcedure(Window* window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr || window->procedure == nullptr) return 0;
    return window->procedure(window->handle, message, wParam, lParam);
}

void InvalidateTree(HWND window, bool children) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr) return;
    record->needsPaint = true;
    record->eraseOnPaint = true;
    // Replaces any smaller invalid area with the whole client area, in client coordinates.
    record->invalid = RECT{0, 0, ClientWidth(record), ClientHeight(record)};
    if (!children) return;
    for (HWND child : record->children) InvalidateTree(child, true);
}

std::vector<HWND>& ModalStack() { return modalStack; }

// Drops stale handles from the top only; one beneath a live dialog stays until it surfaces.
HWND ActiveModalDialog() {
    while (!modalStack.empty() && FindWindowRecord(modalStack.back()) == nullptr) modalStack.pop_back();
    return modalStack.empty() ? nullptr : modalStack.back();
}

}  // namespace winhost
