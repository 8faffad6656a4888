// kvextract on winhost: host paths named on drive Z:, UTF-8 names, the
// console user of winhost for the engine's boxes, and a machine of its own.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codepage.h"
#include "command_line.h"
#include "platform.h"
#include "terminal_text.h"
#include "win32.h"

namespace kvextract {
namespace {

volatile std::sig_atomic_t* interruptFlag = nullptr;

void OnInterrupt(int) {
    if (interruptFlag != nullptr) *interruptFlag = 1;
}

// The machine that winhost runs on: the caller's when WINHOST_MACHINE names
// one, else one of this program's own under /tmp, never the user's default.
void ChooseMachine() {
    const char* named = std::getenv("WINHOST_MACHINE");
    if (named != nullptr && *named != '\0') return;
    std::string folder = "/tmp/kvextract-" + std::to_string(static_cast<unsigned long>(getuid()));
    mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        std::vector<char> temporary(std::string("/tmp/kvextract-XXXXXX").begin(),
                                    std::string("/tmp/kvextract-XXXXXX").end());
        temporary.push_back('\0');
        if (mkdtemp(temporary.data()) != nullptr) folder = temporary.data();
    }
    setenv("WINHOST_MACHINE", (folder + "/machine").c_str(), 1);
}

}  // namespace

void PreparePlatform() {
    setenv("WINHOST_USER", "console", 1);
    ChooseMachine();
}

// A host path as a Windows path on drive Z:, the host's root; a folder or
// file whose name the ANSI code page cannot hold is named by its 8.3 alias.
std::string EnginePath(const std::string& hostPath) {
    std::string absolute = hostPath;
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> folder(4096);
        if (getcwd(folder.data(), folder.size()) == nullptr) return "";
        absolute = std::string(folder.data()) + "/" + absolute;
    }
    return "Z:" + winhost::AnsiHostPath(absolute);
}

std::string AnsiName(const std::string& utf8) { return winhost::Utf8ToAnsi(utf8); }

std::string ShownName(const char* oemName) {
    std::vector<char> ansi(std::strlen(oemName) + 1);
    OemToCharA(oemName, ansi.data());
    return winhost::TerminalText(ansi.data(), winhost::LineBreaks::Escape);
}

long long ArchiveSize(const std::string& hostPath) {
    struct stat info {};
    if (stat(hostPath.c_str(), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

bool ErrorStreamIsTerminal() { return isatty(STDERR_FILENO) != 0; }

void CatchInterrupt(volatile std::sig_atomic_t* interrupted) {
    interruptFlag = interrupted;
    std::signal(SIGINT, OnInterrupt);
}

}  // namespace kvextract
