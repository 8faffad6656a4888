// A second process for the terminal tests: a working window with a gauge of
// a class of the program's own, which paints 42 of every hundred pixels of
// its width in the highlight colour and "42%" over it, shown while the
// program drains its queue, as a setup's progress window is.
#include <cstring>

#include "win32.h"

namespace {

constexpr int kShare = 42;

LRESULT CALLBACK GaugeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    const char text[] = "42%";
    UINT length = static_cast<UINT>(std::strlen(text));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    int filled = client.right * kShare / 100;
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT done{0, 0, filled, client.bottom};
    ExtTextOutA(dc, client.right / 2, 0, ETO_OPAQUE | ETO_CLIPPED, &done, text, length, nullptr);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT rest{filled, 0, client.right, client.bottom};
    ExtTextOutA(dc, client.right / 2, 0, ETO_OPAQUE | ETO_CLIPPED, &rest, text, length, nullptr);
    EndPaint(window, &paint);
    return 0;
}

}  // namespace

int main() {
    WNDCLASSA gauge{};
    gauge.lpfnWndProc = GaugeProcedure;
    gauge.lpszClassName = "Gauge";
    RegisterClassA(&gauge);
    HWND panel = CreateWindowExA(0, "#32770", "Working", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 420, 120, nullptr,
                                 nullptr, nullptr, nullptr);
    CreateWindowExA(0, "Gauge", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 20, 30, 350, 20, panel,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(100)), nullptr, nullptr);
    MSG msg;
    for (int drain = 0; drain < 3; ++drain) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    DestroyWindow(panel);
    return 0;
}
