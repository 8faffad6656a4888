// kvextract's host on Windows: paths are Windows paths already (made full
// here, as the engine wants them), the command line arrives in the ANSI code
// page, text for the console has its control characters escaped as on
// winhost's terminal, and each engine box is handed to its owner to be said
// and ended as soon as it is made.
#include <string>
#include <vector>

#include "host.h"
#include "win32.h"

namespace {

HHOOK boxHook = nullptr;

// A modal box tells its owner WM_ENTERIDLE only where the system chooses to
// (some never do for a message box), so the owner is told once the box has
// set itself up: the box's own loop then delivers the message to the owner,
// which says the box and ends it.
LRESULT CALLBACK AfterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        HWND owner = call->message == WM_INITDIALOG ? GetWindow(call->hwnd, GW_OWNER) : nullptr;
        if (owner != nullptr) PostMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(call->hwnd));
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

void PrepareHost() {
    boxHook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterWindowProcedure, nullptr, GetCurrentThreadId());
}

std::string WindowsPathOf(const std::string& hostPath) {
    std::vector<char> full(MAX_PATH * 4);
    DWORD length = GetFullPathNameA(hostPath.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return "";
    return std::string(full.data(), length);
}

std::string AnsiFromCommandLine(const std::string& text) { return text; }

// C0 controls and DEL in caret notation: a name read from an archive cannot
// move the console's cursor or change its colours. (Bytes from 0x80 up are
// characters of the ANSI code page, or lead bytes, never controls.)
std::string ShownText(const std::string& ansi) {
    std::string shown;
    for (unsigned char c : ansi) {
        if (c < 0x20 || c == 0x7F) {
            shown += '^';
            shown += static_cast<char>(c ^ 0x40);
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

char HostSeparator() { return '\\'; }
