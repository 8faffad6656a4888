// The window manager's records: window classes, windows with their extra
// bytes, dialog slots and control state, the focus, the active window and the
// stack of modal loops. Internal to winhost; user/, gdi/ and shell/ share it.
#ifndef WINHOST_INTERNAL_WINDOW_MANAGER_H
#define WINHOST_INTERNAL_WINDOW_MANAGER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    bool system = false;
};

// A dialog's own slots and the dialog manager's state.
struct DialogState {
    DLGPROC procedure = nullptr;
    LONG_PTR messageResult = 0;
    LONG_PTR user = 0;
    int resourceId = 0;      // the dialog resource's id, 0 when built from memory
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    int defaultId = 0;       // 0 = none
    HFONT font = nullptr;
    int baseUnitX = 0;
    int baseUnitY = 0;
    HWND savedFocus = nullptr;
    bool transcribed = false;  // "open" written, "end" still owed
    std::string pictureName;   // "dialog-100", "box", "browse": names its snapshots
};

// A text a window's paint drew, and the box it took on the surface.
struct PaintedText {
    RECT place{};
    std::string text;
};

// Pixels of one window, COLORREF values (0x00BBGGRR), row by row.
struct Surface {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // What is known of the pixels: every pixel of `plain` outside `drawn`
    // has `plainColor`. `plain` is the last fill; `drawn` bounds the glyphs
    // drawn on it since. A glyph drawn outside `drawn` need not read the
    // pixels under it, and a fill of that colour need only cover `drawn`.
    RECT plain{};
    RECT drawn{};
    uint32_t plainColor = 0;
};

struct Window {
    HWND handle = nullptr;
    const WindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;  // for child windows
    HWND owner = nullptr;   // for top-level windows
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    RECT rect{};            // parent's client coordinates; screen for top-level windows
    std::string text;
    std::vector<BYTE> extra;
    std::vector<HWND> children;  // in creation order, which is their Z order bottom-up
    bool destroyed = false;
    bool needsPaint = false;
    bool eraseOnPaint = false;
    RECT invalid{};         // client coordinates, the union of what was invalidated
    HFONT font = nullptr;
    std::unique_ptr<DialogState> dialog;

    // Control state.
    int editLimit = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    int scrollOffset = 0;
    bool buttonPushed = false;

    Surface surface;
    // What its surface shows as text, for users who read no pixels: the texts
    // its paint drew, a text drawn over another's place taking it over.
    std::vector<PaintedText> paintedTexts;
};

// A new window record with a fresh handle.
Window* NewWindowRecord();

// What a window's destruction tells the other parts of the window manager.
void ForgetFocusAndActivation(HWND window);
void RestoreFocusOfActive();
void KillTimersOf(HWND window);
void RemovePostedMessagesOf(HWND window);

// Window handles are 32-bit numbers, as on Windows, never reused within a run
// so that a stale handle is recognised as such.
inline constexpr uintptr_t kFirstWindowHandle = 0x00010010;
inline constexpr uintptr_t kWindowHandleStep = 4;

// The records in the order of their handles, a handle's place being its
// number of steps past the first (window_table.cpp keeps them). Records of
// destroyed windows stay until the process state is reset: procedures still
// on the stack may hold them.
extern std::vector<std::unique_ptr<Window>> windowRecords;

// The live window of a handle, or null (a destroyed window is not live). A
// look-up is an index, made dozens of times for each member the setup
// extracts, and so inline.
inline Window* FindWindowRecord(HWND window) {
    uintptr_t handle = reinterpret_cast<uintptr_t>(window);
    if (handle < kFirstWindowHandle || (handle - kFirstWindowHandle) % kWindowHandleStep != 0) return nullptr;
    uintptr_t place = (handle - kFirstWindowHandle) / kWindowHandleStep;
    if (place >= windowRecords.size()) return nullptr;
    Window* record = windowRecords[place].get();
    return record->destroyed ? nullptr : record;
}

// The same, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
inline Window* WindowOrError(HWND window) {
    Window* record = FindWindowRecord(window);
    if (record == nullptr) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return record;
}

// Every live top-level window, bottom of the Z order first.
std::vector<HWND> TopLevelWindows();
// The live top-level window after `after` in that order (the first when
// null), or null: a walk over them that makes no list.
Window* NextTopLevel(const Window* after);
// The window and all its descendants, parents before children.
void CollectTree(HWND window, std::vector<HWND>& out);
HWND TopLevelOf(HWND window);
bool IsDescendant(HWND ancestor, HWND window);

const WindowClass* FindClass(LPCSTR name);
bool ClassNameIs(const Window* window, const char* name);

// Frame and caption sizes of a window's non-client area.
struct NonClient {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int caption = 0;  // height of the caption bar, within `top`
    int frame = 0;    // width of the frame, within each edge
};
NonClient NonClientOf(DWORD style, DWORD exStyle);
int ClientWidth(const Window* window);
int ClientHeight(const Window* window);
// Screen position of the window's top-left corner and of its client area.
POINT WindowScreenOrigin(const Window* window);
POINT ClientScreenOrigin(const Window* window);

LRESULT CallProcedure(Window* window, UINT message, WPARAM wParam, LPARAM lParam);

// Marks a window, and when `children` all its descendants, for painting.
void InvalidateTree(HWND window, bool children);

// A control's text in a dialog changed: the transcript and the snapshots hear
// of it.
void NoteTextChanged(Window* window, const std::string& oldText);

// Modal loops under way, innermost last.
std::vector<HWND>& ModalStack();
HWND ActiveModalDialog();

// Window classes of the system's own controls.
LRESULT StaticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
extern const char kDialogClassName[];  // "#32770"

// Messages of winhost's own, in a range that Windows leaves to the system.
constexpr UINT WM_WINHOST_TYPE = 0x03F0;  // lParam: const char* text typed over an edit's text

// Paints every invalid visible window of a tree at once, as UpdateWindow does.
void UpdateTree(HWND window);

}  // namespace winhost

#endif
