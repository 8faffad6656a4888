// kvextract's host on Windows: paths are Windows paths already (made full
// here, as the engine wants them), the command line arrives in the ANSI code
// page, and text for the console has its control characters escaped as on
// winhost's terminal.
#include <string>
#include <vector>

#include "host.h"
#include "win32.h"

void PrepareHost() {}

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
