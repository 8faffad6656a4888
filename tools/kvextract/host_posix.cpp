// kvextract's host on Linux, through winhost: the host's root is drive Z:,
// a folder or file whose name the ANSI code page cannot hold is named by its
// 8.3 alias, and command-line and terminal text is UTF-8.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "command_line.h"
#include "host.h"
#include "terminal_text.h"

namespace {

// The machine that winhost runs on: the caller's when WINHOST_MACHINE names
// one, else one of this program's own under /tmp, never the user's default.
void ChooseMachine() {
    const char* named = std::getenv("WINHOST_MACHINE");
    if (named != nullptr && *named != '\0') return;
    std::string folder = "/tmp/kvextract-" + std::to_string(static_cast<unsigned long>(getuid()));
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        std::string pattern = "/tmp/kvextract-XXXXXX";
        std::vector<char> temporary(pattern.begin(), pattern.end());
        temporary.push_back('\0');
        if (mkdtemp(temporary.data()) != nullptr) folder = temporary.data();
    }
    setenv("WINHOST_MACHINE", (folder + "/machine").c_str(), 1);
}

}  // namespace

void PrepareHost() {
    setenv("WINHOST_USER", "console", 1);
    ChooseMachine();
}

std::string WindowsPathOf(const std::string& hostPath) {
    std::string absolute = hostPath;
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> folder(4096);
        if (getcwd(folder.data(), folder.size()) == nullptr) return "";
        absolute = std::string(folder.data()) + "/" + absolute;
    }
    return "Z:" + winhost::AnsiHostPath(absolute);
}

std::string AnsiFromCommandLine(const std::string& text) { return winhost::Utf8ToAnsi(text); }

std::string ShownText(const std::string& ansi) { return winhost::TerminalText(ansi, winhost::LineBreaks::Escape); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

char HostSeparator() { return '/'; }
