// The user at a terminal: a second process on a pseudo-terminal answers its
// message boxes from keys typed ahead ('n' for No, 'r' for Retry, Enter for
// the default button).
#include <cstdlib>
#include <string>

#include "machine_fixture.h"

namespace {

using TerminalUser = MachineTest;

TEST_F(TerminalUser, KeysAnswerTheBoxesDrawnInTheTerminal) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command for a terminal";
    std::string out = MachineFolder() + "/terminal.txt";
    std::string command = "(printf 'n'; sleep 0.3; printf 'r'; sleep 0.3; printf '\\r'; sleep 1) | TERM=xterm "
                          "WINHOST_MACHINE='" + MachineFolder() + "' script -qfc '" + BinaryPath("window_script_probe") +
                          "' /dev/null >'" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string screen = ReadHostFile(out);
    EXPECT_NE(screen.find("7 4 1"), std::string::npos);
    EXPECT_NE(screen.find("Install"), std::string::npos);
    EXPECT_NE(screen.find("Retry?"), std::string::npos);
    EXPECT_NE(screen.find("Yes"), std::string::npos);
}

}  // namespace
