// The demo as a person runs it, in a terminal: tmux gives it a terminal of a
// fixed size, the test reads the screen and types as that person would
// (Enter on the suggested folder), and the install ends in the machine.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "setup_run.h"

namespace {

std::string Quote(const std::string& text) { return "'" + text + "'"; }

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, got);
    pclose(pipe);
    return text;
}

// The screen's words in one line, the frames' sides left out: a text wrapped
// over several lines of a window reads as it was written.
std::string Collapsed(std::string text) {
    for (size_t side; (side = text.find("\u2502")) != std::string::npos;) text.replace(side, 3, " ");
    std::istringstream in(text);
    std::string word, words;
    while (in >> word) words += (words.empty() ? "" : " ") + word;
    return words;
}

// A tmux server of the test's own, on its own socket.
class Tmux {
public:
    explicit Tmux(std::string socket) : socket_(std::move(socket)) {}
    ~Tmux() { Run("kill-server"); }
    int Run(const std::string& arguments) const {
        return std::system(("tmux -L " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
    }
    std::string Screen() const { return Output("tmux -L " + socket_ + " capture-pane -p -t demo 2>/dev/null"); }
    // Polls the screen until it shows `text`; answers the screen then, or "" at the time limit.
    std::string WaitFor(const std::string& text, std::chrono::seconds limit) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            std::string screen = Screen();
            if (Collapsed(screen).find(text) != std::string::npos) return screen;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }

private:
    std::string socket_;
};

using TerminalDemo = SetupRun;

TEST_F(TerminalDemo, ThePersonAtTheTerminalAcceptsTheFolderAndTheInstallEnds) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed: no terminal to run the demo in";
    std::string build = BinaryPath("..");
    std::string demo = std::string(KOVALT_SAMPLES) + "/../scripts/demo";
    std::string command = "env WINHOST_MACHINE=" + Quote(MachineFolder()) + " KOVALT_DEMO_BUILD=" + Quote(build) +
                          " KOVALT_DEMO_OUT=" + Quote(work_ + "/demo") + " LC_ALL=C.UTF-8 TERM=screen " +
                          Quote(demo) + "; echo The demo ended; sleep 60";
    Tmux tmux("kovalt-demo-" + std::to_string(getpid()));
    ASSERT_EQ(tmux.Run("-u new-session -d -s demo -x 80 -y 24 " + Quote(command)), 0);

    std::string dialog = tmux.WaitFor("[ Cancel ]", std::chrono::seconds(30));
    ASSERT_FALSE(dialog.empty()) << tmux.Screen();
    std::string shown = Collapsed(dialog);
    for (const char* text : {"Setup will install Kovalt into the following folder, which it will create if necessary.",
                             "If you want to install Kovalt in a different folder and/or drive, type the name of the "
                             "folder below:",
                             "Install to:", "C:\\Program Files\\Kovalt"}) {
        EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << dialog;
    }
    EXPECT_NE(dialog.find("\u250C"), std::string::npos) << dialog;
    tmux.Run("send-keys -t demo Enter");

    std::string end = tmux.WaitFor("The demo ended", std::chrono::seconds(60));
    ASSERT_FALSE(end.empty()) << tmux.Screen();
    EXPECT_NE(Collapsed(end).find("Result: the setup succeeded"), std::string::npos) << end;
    EXPECT_TRUE(HostExists(InstallFolder() + "/KOVALT32.EXE")) << end;
}

}  // namespace
