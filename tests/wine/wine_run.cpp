// Runs Windows programs under Wine through tests/wine/wine_fixture, which
// holds the one place where the prefix, the display and the loader are set.
#include "wine_run.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace wine {
namespace {

namespace fs = std::filesystem;

// Exit statuses of timeout(1): the program was killed at its timeout.
constexpr int kTimedOut = 124;
// 137 is 128 + 9, the status left when SIGKILL had to end the program.
constexpr int kKilledAfterTimeout = 137;

// A variable that is set but empty counts as unset and gives the fallback.
std::string FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

// Prefix, Run and Unavailable all take the folder from here, so one variable moves them together.
std::string State() { return FromEnvironment("KOVALT_WINE_STATE", KOVALT_WINE_STATE_DEFAULT); }

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// The checks run from the most specific reason to the most general: a recorded reason wins over a
// missing build, and a missing build over a missing prefix.
std::string Unavailable() {
    std::string state = State();
    if (fs::exists(state + "/unavailable")) {
        std::string reason = ReadFile(state + "/unavailable");
        while (!reason.empty() && reason.back() == '\n') reason.pop_back();
        return "Wine tests cannot run: " + reason;
    }
    if (!fs::exists(WindowsProgram("kvextract.exe")))
        return "Wine tests cannot run: no Windows build at " + WindowsBuild() +
               " (cmake --preset windows-x64 && cmake --build --preset windows-x64)";
    if (!fs::exists(state + "/display") || !fs::is_directory(Prefix() + "/drive_c"))
        return "Wine tests cannot run: no Wine prefix in " + state +
               " (run them through ctest, whose fixture WinePrefixSetup makes it, or tests/wine/wine_fixture setup " +
               state + ")";
    return "";
}

// Only the exact text "1" counts; "yes" or "true" leaves the tests optional.
bool Required() { return FromEnvironment("KOVALT_REQUIRE_WINE", "0") == "1"; }

std::string WindowsBuild() { return FromEnvironment("KOVALT_WINDOWS_BUILD", KOVALT_WINDOWS_BUILD_DEFAULT); }

std::string WindowsProgram(const std::string& name) { return WindowsBuild() + "/bin/" + name; }

std::string Prefix() { return State() + "/prefix"; }

std::string DriveC() { return Prefix() + "/drive_c"; }

std::string WindowsPath(const std::string& hostPath) {
    std::string absolute = fs::absolute(hostPath).lexically_normal().string();
    std::string driveC = fs::absolute(DriveC()).lexically_normal().string();
    std::string windows;
    // The slash in the comparison keeps a sibling such as drive_c2 from passing as a folder below
    // drive_c.
    if (absolute == driveC || absolute.rfind(driveC + "/", 0) == 0) windows = "C:" + absolute.substr(driveC.size());
    else windows = "Z:" + absolute;
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    // The drive_c folder itself has become a bare "C:", which Windows reads as the current folder
    // of that drive, so the root's backslash is added.
    if (windows.size() == 2) windows += '\\';
    return windows;
}

// The first two characters are dropped unread, so the caller must pass a full path on drive C:.
// "C:\a\b" becomes DriveC() + "/a/b".
std::string HostPath(const std::string& windowsPath) {
    std::string rest = windowsPath.substr(2);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    return DriveC() + rest;
}

// Output goes to temporary files, not pipes, so a program that writes a lot cannot block while the
// parent sits in waitpid. The time limit is handed to the fixture, and waitpid itself has none.
Result Run(const std::string& program, const std::vector<std::string>& arguments, const Options& options) {
    char outName[] = "/tmp/kovalt-wine-out-XXXXXX";
    char errName[] = "/tmp/kovalt-wine-err-XXXXXX";
    int out = mkstemp(outName);
    int err = mkstemp(errName);
    std::vector<std::string> argv = {KOVALT_WINE_FIXTURE, "run", State(), "--timeout",
                                     std::to_string(options.timeoutSeconds)};
    if (!options.cwd.empty()) {
        argv.push_back("--cwd");
        argv.push_back(options.cwd);
    }
    // The marker ends the fixture's own options, so that a program argument such as --keep-folders
    // is not taken for one of them.
    argv.push_back("--");
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    // The pointers borrow the strings of argv, which must not change from here until execv.
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    Result result;
    pid_t child = fork();
    if (child == 0) {
        // A program that reads its input meets the end of file at once instead of waiting on the
        // terminal.
        int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execv(pointers[0], pointers.data());
        // Reached only when execv fails. _exit leaves the parent's exit handlers and copied stream
        // buffers alone, and 127 arrives in the result as the status.
        _exit(127);
    }
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    close(out);
    close(err);
    result.out = ReadFile(outName);
    result.err = ReadFile(errName);
    unlink(outName);
    unlink(errName);
    // A failed fork or a child ended by a signal leaves the status at -1 with timedOut false.
    if (child > 0 && WIFEXITED(status)) {
        int code = WEXITSTATUS(status);
        if (code == kTimedOut || code == kKilledAfterTimeout) result.timedOut = true;
        else result.status = code;
    }
    return result;
}

std::string FromAnsi(const std::string& ansi) {
    iconv_t convert = iconv_open("UTF-8", "CP1252");
    // A character of code page 1252 takes at most three bytes in UTF-8, so four for each input
    // byte is always enough and iconv never stops for lack of room.
    std::string utf8(ansi.size() * 4 + 1, '\0');
    char* in = const_cast<char*>(ansi.data());
    size_t inLeft = ansi.size();
    char* outAt = utf8.data();
    size_t outLeft = utf8.size();
    // iconv stops at a byte it cannot convert and leaves "in" pointing to it. That byte is written
    // by hand, for example 0x81 as 0xC2 0x81, and the loop goes on with the rest.
    while (inLeft > 0) {
        if (iconv(convert, &in, &inLeft, &outAt, &outLeft) != static_cast<size_t>(-1)) break;
        // A byte that code page 1252 leaves undefined passes as U+00xx, as
        // Windows' own conversion gives it.
        unsigned char c = static_cast<unsigned char>(*in);
        *outAt++ = static_cast<char>(0xC0 | (c >> 6));
        *outAt++ = static_cast<char>(0x80 | (c & 0x3F));
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(convert);
    utf8.resize(utf8.size() - outLeft);
    return utf8;
}

// A last line without a line end is kept, a final line end adds no empty line, and blank lines in
// between stay.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace wine
