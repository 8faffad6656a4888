// DefWindowProcA: what a window does with a message its procedure leaves to
// the system.
#include <cstring>

#include "gdi.h"
#include "window_manager.h"

using winhost::Window;

namespace {

// `size` counts the terminator: "Hello" with size 4 copies "Hel" and a null, and answers 3. Size 0
// is turned away first, since size - 1 would wrap to a huge value.
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer) {
    if (size == 0 || buffer == 0) return 0;
    size_t length = text.size() < size - 1 ? text.size() : size - 1;
    char* out = reinterpret_cast<char*>(buffer);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return static_cast<LRESULT>(length);
}

// The brush matches the text background, so a control filled with it shows no boxes around its
// text.
LRESULT ControlColor(WPARAM dc, int textColor, int backColor) {
    SetTextColor(reinterpret_cast<HDC>(dc), GetSysColor(textColor));
    SetBkColor(reinterpret_cast<HDC>(dc), GetSysColor(backColor));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(backColor));
}

}  // namespace

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* record = winhost::FindWindowRecord(window);
    if (record == nullptr) return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        // The name may be a resource number packed into the pointer; reading that as a string
        // would fault, so such a name leaves the text alone.
        if (create != nullptr && create->lpszName != nullptr && !IS_INTRESOURCE(create->lpszName)) {
            record->text = create->lpszName;
        }
        return TRUE;
    }
    case WM_SETTEXT: {
        // Copied before the assignment, because NoteTextChanged needs the text from before the
        // change. A null lParam empties the text.
        std::string old = record->text;
        record->text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        winhost::NoteTextChanged(record, old);
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyText(record->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(record->text.size());
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // The empty pair marks the window as painted; without it WM_PAINT would keep coming.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = record->windowClass->background;
        // With no class brush the answer 0 says that the background was not erased.
        if (brush == nullptr) return 0;
        RECT client;
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF063
        // still counts as SC_CLOSE (0xF060). WM_CLOSE is sent rather than the window destroyed
        // here, so that the window's own procedure can refuse.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CTLCOLOREDIT:
        return ControlColor(wParam, COLOR_WINDOWTEXT, COLOR_WINDOW);
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
        return ControlColor(wParam, COLOR_WINDOWTEXT, COLOR_BTNFACE);
    default:
        return 0;
    }
}
