// kvextract on a terminal: its progress line shows each member's name, a
// name's control characters are shown escaped, never sent to the terminal,
// and the bar ends full.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "machine_fixture.h"
#include "zipwriter/zip_writer.h"

namespace {

class KvextractTerminal : public MachineTest {
protected:
    // Runs kvextract in test mode on a one-member archive in a terminal
    // (script gives it one) and answers what the terminal received.
    std::string TerminalOfTestRun(const std::string& memberName);
};

std::string KvextractTerminal::TerminalOfTestRun(const std::string& memberName) {
    zipwriter::Member member;
    member.name = memberName;
    member.data = "words";
    std::string archive = MachineFolder() + "/one.zip";
    std::ofstream(archive, std::ios::binary) << zipwriter::BuildArchive({member});
    std::string out = MachineFolder() + "/terminal.txt";
    std::string program = std::filesystem::absolute(BinaryPath("kvextract")).string();
    std::string command = "TERM=xterm script -qfc \"'" + program + "' '" + archive + "'\" /dev/null </dev/null >'" +
                          out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadHostFile(out);
}

TEST_F(KvextractTerminal, ProgressLineShowsControlCharactersOfANameEscaped) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command for a terminal";
    std::string screen = TerminalOfTestRun("title\x1b]0;owned\x07.txt");
    EXPECT_EQ(screen.find("\x1b]0;owned"), std::string::npos) << screen;
    EXPECT_NE(screen.find("title^[]0;owned^G.txt"), std::string::npos) << screen;
}

// The bar ends full once the archive is done, whatever the last report said.
TEST_F(KvextractTerminal, ProgressBarEndsAtFullOnSuccess) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script command for a terminal";
    std::string screen = TerminalOfTestRun("small.txt");
    EXPECT_NE(screen.find("[##############################] 100% small.txt"), std::string::npos) << screen;
    EXPECT_NE(screen.find("1 member OK"), std::string::npos) << screen;
}

}  // namespace
