// The program's entry: builds the Windows command line from the host's
// arguments (or takes it whole, in the ANSI code page, from
// WINHOST_COMMAND_LINE, which WinExec sets for the programs it starts) and
// hands WinMain its instance, a null previous instance, the command-line tail
// and SW_SHOWDEFAULT; WinMain's result is the exit code. The machine is
// loaded first, so that one that cannot be used stops the program before it
// shows anything.
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "command_line.h"
#include "machine.h"
#include "win32.h"

namespace {

// The program name is quoted only when it holds a blank: the C run-time
// takes it to the closing quote without looking at backslashes.
std::string BuildCommandLine(int argc, char** argv) {
    std::string program = argc > 0 ? winhost::Utf8ToAnsi(argv[0]) : std::string("SETUP.EXE");
    std::string line = program.find_first_of(" \t") == std::string::npos ? program : "\"" + program + "\"";
    for (int at = 1; at < argc; ++at) line += " " + winhost::QuoteArgument(winhost::Utf8ToAnsi(argv[at]));
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    winhost::Machine();
    const char* given = std::getenv("WINHOST_COMMAND_LINE");
    static std::string commandLine = given != nullptr ? std::string(given) : BuildCommandLine(argc, argv);
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(winhost::CommandLineTail(commandLine.data())),
                   SW_SHOWDEFAULT);
}
