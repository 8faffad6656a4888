// The user at a terminal: a second process on a pseudo-terminal answers its
// message boxes from keys typed ahead ('n' for No, 'r' for Retry, Enter for
// the default button), and draws a control of the program's own from its
// paint.
#include <algorithm>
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

// A control of a class winhost does not know is drawn from what its paint
// left: its highlight fill as a bar and its painted text on it.
TEST_F(TerminalUser, AControlOfTheProgramsOwnShowsItsFillAndItsPaintedText) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command for a terminal";
    std::string out = MachineFolder() + "/terminal.txt";
    // vt100 has no sequence that repeats a character: the bar arrives whole.
    std::string command = "TERM=vt100 COLUMNS=100 LINES=30 WINHOST_MACHINE='" + MachineFolder() + "' script -qfc '" +
                          BinaryPath("painted_control_probe") + "' /dev/null </dev/null >'" + out + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string screen = ReadHostFile(out);
    size_t text = screen.find("42%");
    ASSERT_NE(text, std::string::npos) << screen;
    size_t start = screen.rfind('[', text);
    size_t end = screen.find(']', text);
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << screen;
    std::string bar = screen.substr(start + 1, end - start - 1);
    size_t filled = static_cast<size_t>(std::count(bar.begin(), bar.end(), '#'));
    size_t empty = static_cast<size_t>(std::count(bar.begin(), bar.end(), '.'));
    // 42 of a hundred cells filled, give or take the cells under the text.
    EXPECT_NEAR(static_cast<double>(filled) / static_cast<double>(filled + empty + 3), 0.42, 0.05) << bar;
}

}  // namespace
