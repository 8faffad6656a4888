// Acts on another process's windows. A click is the WM_COMMAND that the
// button would send, sent with a callback, so that the pilot is never caught
// inside a handler that opens a box and still learns when the handler has
// returned; typing is WM_SETTEXT, whose text Windows carries across; the
// folder browser's selection needs the path in the setup's own memory, since
// its message carries a pointer.
#include "remote_actions.h"

#include <shlobj.h>

#include <set>

namespace {

constexpr UINT kTakenTimeoutMs = 20000;

std::set<HWND> busy;

void CALLBACK OnClickTaken(HWND window, UINT, ULONG_PTR, LRESULT) { busy.erase(window); }

std::string Ansi(const std::string& utf8) {
    int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    int size = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, out.data(), size, nullptr, nullptr);
    return out;
}

}  // namespace

bool ClickControl(HWND window, int id) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) return false;
    busy.insert(window);
    if (SendMessageCallbackA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control),
                             OnClickTaken, 0) != 0) {
        return true;
    }
    busy.erase(window);
    return false;
}

bool IsBusy(HWND window) {
    if (!IsWindow(window)) busy.erase(window);
    return busy.count(window) != 0;
}

bool TypeIntoControl(HWND window, int id, const std::string& utf8) {
    HWND control = GetDlgItem(window, id);
    if (control == nullptr) return false;
    std::string text = Ansi(utf8);
    DWORD_PTR result = 0;
    SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_NORMAL, kTakenTimeoutMs,
                        &result);
    return true;
}

bool SelectInBrowser(HWND browser, HANDLE process, const std::string& utf8) {
    std::string path = Ansi(utf8);
    void* remote = VirtualAllocEx(process, nullptr, path.size() + 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (remote == nullptr) return false;
    SIZE_T written = 0;
    bool ok = WriteProcessMemory(process, remote, path.c_str(), path.size() + 1, &written) != 0;
    DWORD_PTR result = 0;
    if (ok) {
        ok = SendMessageTimeoutA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote), SMTO_NORMAL,
                                 kTakenTimeoutMs, &result) != 0;
    }
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return ok;
}

bool WaitUntilTaken(HWND window) {
    DWORD_PTR result = 0;
    for (int round = 0; round < 2; ++round) {
        if (SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, kTakenTimeoutMs, &result) == 0) return false;
    }
    return true;
}
