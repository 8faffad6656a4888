// Runs nobody watches: without a terminal and a script every box goes to the
// standard error stream with the answer taken, the exit status stays the
// setup's own.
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

}  // namespace
