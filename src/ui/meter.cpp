// The Meter: a bar that fills from the left with the percentage centred on
// it, in the highlight colours, the text's colours swapped over the part not
// yet filled. It paints every pixel with two opaque text draws, so it never
// erases and does not flicker.
#include <array>

#include "ui/progress_window.h"

namespace {

constexpr char kMeterClass[] = "Meter";
constexpr int kRangeSlot = 0;
constexpr int kPositionSlot = 4;
constexpr int kExtraBytes = 8;
constexpr WPARAM kInitialRange = 100;
constexpr WPARAM kInitialPosition = 50;

LRESULT ReadSlot(HWND meter, int slot) { return static_cast<WORD>(GetWindowLongA(meter, slot)); }

// What the Meter shows: how many pixels are filled and the percentage.
struct MeterPicture {
    int filled;
    int percent;
    bool operator==(const MeterPicture&) const = default;
};

MeterPicture PictureOf(HWND meter) {
    DWORD range = static_cast<DWORD>(ReadSlot(meter, kRangeSlot));
    DWORD position = static_cast<DWORD>(ReadSlot(meter, kPositionSlot));
    if (range == 0) {
        range = 1;
        position = 0;
    }
    RECT client;
    GetClientRect(meter, &client);
    return MeterPicture{static_cast<int>(position * static_cast<DWORD>(client.right) / range),
                        static_cast<int>(position * 100 / range)};
}

// The extraction moves the Meter thousands of times, mostly by less than a
// pixel and a percent: a move that changes neither is not painted again.
void StoreSlot(HWND meter, int slot, WPARAM value) {
    MeterPicture shown = PictureOf(meter);
    SetWindowLongA(meter, slot, static_cast<LONG>(value));
    if (!(PictureOf(meter) == shown)) InvalidateRect(meter, nullptr, FALSE);
    UpdateWindow(meter);
}

void PaintMeter(HWND meter) {
    MeterPicture picture = PictureOf(meter);
    std::array<char, 16> percentage{};
    wsprintfA(percentage.data(), "%d%%", picture.percent);

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(meter, &paint);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));

    RECT client;
    GetClientRect(meter, &client);
    int width = client.right;
    int height = client.bottom;
    int filled = picture.filled;
    SIZE letter;
    GetTextExtentPoint32A(dc, "X", 1, &letter);
    int x = width / 2;
    int y = (height - letter.cy) / 2;
    int length = lstrlenA(percentage.data());

    RECT done = {0, 0, filled, height};
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &done, percentage.data(), length, nullptr);
    COLORREF background = SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetTextColor(dc, background);
    RECT rest = {filled, 0, width, height};
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rest, percentage.data(), length, nullptr);
    EndPaint(meter, &paint);
}

}  // namespace

void RegisterMeterClass(HINSTANCE instance) {
    WNDCLASSA meterClass = {};
    meterClass.style = CS_HREDRAW | CS_VREDRAW;
    meterClass.lpfnWndProc = MeterWndProc;
    meterClass.cbClsExtra = 0;
    meterClass.cbWndExtra = kExtraBytes;
    meterClass.hInstance = instance;
    meterClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    meterClass.lpszClassName = kMeterClass;
    RegisterClassA(&meterClass);
}

LRESULT CALLBACK MeterWndProc(HWND meter, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            SendMessageA(meter, MTM_SETRANGE, kInitialRange, 0);
            SendMessageA(meter, MTM_SETPOS, kInitialPosition, 0);
            return 0;
        case MTM_SETRANGE:
            StoreSlot(meter, kRangeSlot, wParam);
            return 0;
        case MTM_SETPOS:
            StoreSlot(meter, kPositionSlot, wParam);
            return 0;
        case MTM_GETRANGE:
            return ReadSlot(meter, kRangeSlot);
        case MTM_GETPOS:
            return ReadSlot(meter, kPositionSlot);
        case WM_GETDLGCODE:
            return DLGC_STATIC;
        case WM_PAINT:
            PaintMeter(meter);
            return 0;
        default:
            return DefWindowProcA(meter, message, wParam, lParam);
    }
}
