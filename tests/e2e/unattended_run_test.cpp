// Runs nobody watches: without a terminal and a script every box goes to the
// standard error stream with the answer taken, the exit status stays the
// setup's own.
#include <cstdio>

#include "setup_run.h"

namespace {

using UnattendedRun = SetupRun;

TEST_F(UnattendedRun, AFailedRunTellsStandardErrorWhatTheBoxesSaid) {
    std::string distribution = MakeDistribution({{"readme.htm", "deflate", "<html></html>\n"}});
    EXPECT_EQ(RunUnattended(distribution), 0);
    EXPECT_EQ(errors_,
              "winhost: box \"Kovalt Setup\": Cannot open C:\\Program Files\\Kovalt\\KOVALT32.EXE for writing "
              "[answered: OK]\n"
              "winhost: box \"Kovalt Setup\": The software has not been successfully installed.\n"
              "You must run Setup again before using the software. [answered: OK]\n");
    EXPECT_EQ(BoxTexts().size(), 2u);
}

TEST_F(UnattendedRun, ASuccessfulRunSaysNothing) {
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(RunUnattended(distribution), 0);
    EXPECT_EQ(errors_, "");
    EXPECT_EQ(StartedProgramLog(), "/installS\n/f:\n");
}

// The setup reads only -argv0; a help switch is ignored, and the run goes on
// as without it, while a switch after -argv0 reaches the installed program.
TEST_F(UnattendedRun, SwitchesTheSetupDoesNotKnowAreIgnoredOrHandedOn) {
    std::string distribution = CopySampleDistribution();
    std::string log = InstallFolder() + "/install.log";
    for (const char* tail : {"--help", "/?"}) {
        std::remove(log.c_str());
        EXPECT_EQ(RunUnattended(distribution, tail), 0);
        EXPECT_EQ(StartedProgramLog(), "/installS\n/f:\n") << tail;
    }
    std::remove(log.c_str());
    EXPECT_EQ(RunUnattended(distribution, "-argv0 --help"), 0);
    EXPECT_EQ(StartedProgramLog(), "/installS\n/f:--help\n");
    EXPECT_EQ(errors_, "");
}

}  // namespace
