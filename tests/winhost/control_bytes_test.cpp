// Control bytes in the program's texts (a member name from an archive may
// hold any) reach no terminal as they are: the console user's lines and the
// terminal user's drawing show them escaped, so that no text can retitle,
// clear or overwrite the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// The standard error stream goes to a file while this lives.
class ErrorCapture {
public:
    explicit ErrorCapture(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int file = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~ErrorCapture() { Restore(); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }

private:
    std::string path_;
    int saved_ = -1;
};

class ControlBytes : public MachineTest {
protected:
    void TearDown() override {
        unsetenv("WINHOST_USER");
        MachineTest::TearDown();
    }
};

TEST_F(ControlBytes, ConsoleShowsThemEscapedAndKeepsLineBreaks) {
    setenv("WINHOST_USER", "console", 1);
    winhost::testing::ResetProcess();
    std::string errors = MachineFolder() + "/errors.txt";
    {
        ErrorCapture capture(errors);
        MessageBoxA(nullptr,
                    "Cannot create \x1b]0;owned\x07\x1b[2Jcaf\xe9.txt\r\nThe file\tis\rin use\x7f.\nEnd.",
                    "Kovalt Setup", MB_OK);
    }
    EXPECT_EQ(ReadHostFile(errors), "Cannot create ^[]0;owned^G^[[2Jcaf\xc3\xa9.txt\nThe file\tis^Min use^?.\nEnd.\n");
}

TEST_F(ControlBytes, TerminalDrawsThemEscaped) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command for a terminal";
    std::string out = MachineFolder() + "/terminal.txt";
    std::string command = "(sleep 0.3; printf '\\r'; sleep 1) | TERM=xterm WINHOST_MACHINE='" + MachineFolder() +
                          "' script -qfc '" + BinaryPath("control_bytes_probe") + "' /dev/null >'" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string screen = ReadHostFile(out);
    EXPECT_EQ(screen.find("\x1b]0;owned"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Kovalt ^[]0;owned^GSetup"), std::string::npos);
    EXPECT_NE(screen.find("^[]0;owned^Gmember^M^[[2Jname"), std::string::npos);
}

}  // namespace
