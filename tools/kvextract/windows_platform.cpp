// kvextract on Windows: Windows paths and names in the ANSI code page as the
// C run-time hands them over, and the engine's message boxes answered as a
// command-line tool must: a hook sees each box once its dialog is made,
// writes its text to the standard error stream and presses its default
// button, so that no box waits for a user who is not there.
#include <cstdio>
#include <vector>

#include "platform.h"
#include "win32.h"

namespace kvextract {
namespace {

volatile std::sig_atomic_t* interruptFlag = nullptr;
HHOOK boxHook = nullptr;

BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    if (interruptFlag != nullptr) *interruptFlag = 1;
    return TRUE;
}

bool IsConsole(DWORD stream) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

std::wstring Wide(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return std::string();
    int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

// ANSI text with its control characters escaped as winhost's terminal text
// escapes them: C0 controls and DEL in caret notation, C1 controls as \x9b;
// with keepLines a line feed, a tab and the CR of a CR LF pair stay (a CR LF
// becomes a line feed).
std::wstring EscapedText(const std::string& ansi, bool keepLines) {
    std::wstring text = Wide(ansi, CP_ACP);
    std::wstring shown;
    for (size_t at = 0; at < text.size(); ++at) {
        wchar_t c = text[at];
        if (keepLines && (c == L'\n' || c == L'\t')) {
            shown += c;
        } else if (keepLines && c == L'\r' && at + 1 < text.size() && text[at + 1] == L'\n') {
            continue;
        } else if (c < 0x20 || c == 0x7F) {
            shown += L'^';
            shown += static_cast<wchar_t>(c ^ 0x40);
        } else if (c >= 0x80 && c <= 0x9F) {
            wchar_t escape[8];
            wsprintfW(escape, L"\\x%02x", static_cast<unsigned>(c));
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// A line on the standard error stream: in UTF-16 on a console, else in the
// ANSI code page, as a Windows program writes to a file or pipe.
void WriteErrorLine(const std::wstring& line) {
    std::wstring text = line + L"\n";
    if (IsConsole(STD_ERROR_HANDLE)) {
        DWORD written = 0;
        WriteConsoleW(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    std::string bytes = Narrow(text, CP_ACP);
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

// A message box's text: the one static control of the box that is no icon.
BOOL CALLBACK CollectBoxText(HWND child, LPARAM collected) {
    char className[16] = {};
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Static") != 0) return TRUE;
    if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) return TRUE;
    int length = GetWindowTextLengthA(child);
    if (length <= 0) return TRUE;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(child, text.data(), length + 1)));
    auto* into = reinterpret_cast<std::string*>(collected);
    if (!into->empty()) *into += "\n";
    *into += text;
    return TRUE;
}

// Every dialog this program shows is a message box (it has no dialogs of its
// own): once the box has set itself up, its text goes to the standard error
// stream and its default button is pressed.
LRESULT CALLBACK AfterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        char className[16] = {};
        if (call->message == WM_INITDIALOG && GetClassNameA(call->hwnd, className, sizeof className) > 0 &&
            lstrcmpA(className, "#32770") == 0) {
            std::string text;
            EnumChildWindows(call->hwnd, CollectBoxText, reinterpret_cast<LPARAM>(&text));
            WriteErrorLine(EscapedText(text, true));
            LRESULT defaultId = SendMessageA(call->hwnd, DM_GETDEFID, 0, 0);
            int button = HIWORD(defaultId) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
            PostMessageA(call->hwnd, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(call->hwnd, button)));
        }
    }
    return CallNextHookEx(boxHook, code, wParam, lParam);
}

}  // namespace

void PreparePlatform() {
    boxHook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterWindowProcedure, nullptr, GetCurrentThreadId());
}

std::string EnginePath(const std::string& argument) {
    std::vector<char> full(MAX_PATH * 4);
    DWORD length = GetFullPathNameA(argument.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) return argument;
    return std::string(full.data(), length);
}

std::string AnsiName(const std::string& argument) { return argument; }

std::string ShownName(const char* oemName) {
    std::vector<char> ansi(lstrlenA(oemName) + 1);
    OemToCharA(oemName, ansi.data());
    std::wstring shown = EscapedText(ansi.data(), false);
    return Narrow(shown, IsConsole(STD_ERROR_HANDLE) ? GetConsoleOutputCP() : CP_ACP);
}

long long ArchiveSize(const std::string& argument) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(argument.c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool ErrorStreamIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

void CatchInterrupt(volatile std::sig_atomic_t* interrupted) {
    interruptFlag = interrupted;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

}  // namespace kvextract
