// A Windows program of the Windows build for the Wine tests: it holds Wine's
// desktop for the whole run. Wine starts its desktop process (explorer.exe)
// when a program first makes a window and ends it a second after the last
// program of the desktop ends, so that every test program with a window
// (kvextract.exe has a hidden one, SETUP.EXE its dialogs) would wait for a
// new one. This program attaches to the desktop with one window that is
// never shown and waits for messages until the fixture's wineserver -k.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    HWND window = CreateWindowExA(0, "STATIC", "kovalt-desktop-keeper", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr) return 1;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
