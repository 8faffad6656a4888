// Nobody at the keyboard and no script: every box still takes its default
// button, and its caption, text and the answer taken go to the standard
// error stream, escaped as on a terminal, so that a log shows what happened.
#include <cstdlib>
#include <string>

#include "machine_fixture.h"

namespace {

class UnattendedUser : public MachineTest {
protected:
    // Runs a probe with nobody at the keyboard; answers what it wrote to the
    // standard error stream.
    std::string ErrorsOf(const char* probe) {
        std::string errors = MachineFolder() + "/errors.txt";
        std::string command = "WINHOST_MACHINE='" + MachineFolder() + "' '" + BinaryPath(probe) +
                              "' </dev/null >/dev/null 2>'" + errors + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadHostFile(errors);
    }
};

TEST_F(UnattendedUser, EveryBoxGoesToStandardErrorWithItsAnswer) {
    EXPECT_EQ(ErrorsOf("window_script_probe"),
              "winhost: box \"Kovalt Setup\": Install Kovalt? [answered: Yes]\n"
              "winhost: box \"Kovalt Setup\": Retry? [answered: Retry]\n"
              "winhost: box \"Error\": Done. [answered: OK]\n");
}

TEST_F(UnattendedUser, ControlCharactersOfABoxReachStandardErrorEscaped) {
    EXPECT_EQ(ErrorsOf("control_bytes_probe"),
              "winhost: box \"Kovalt ^[]0;owned^GSetup\": Cannot create ^[]0;owned^Gmember^M^[[2Jname "
              "[answered: OK]\n");
}

}  // namespace
