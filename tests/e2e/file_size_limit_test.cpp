// SETUP.EXE under a host file-size limit (ulimit -f): a write beyond it fails
// as on a full disk, and the setup reports it and removes the member it was
// writing, instead of the process being ended by SIGXFSZ.
#include <random>

#include "setup_run.h"

namespace {

std::string RandomBytes(size_t size) {
    std::mt19937 generator(5150);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

using FileSizeLimit = SetupRun;

TEST_F(FileSizeLimit, AWriteBeyondTheLimitIsReportedAndThePartialMemberRemoved) {
    std::string distribution = MakeDistribution({{"first.txt", "deflate", "the first member\n"},
                                                 {"big.bin", "stored", RandomBytes(3 << 20)},
                                                 {"kovalt32.ex_", "stored", "#!/bin/sh\n"}});
    fileSizeLimit_ = 1 << 20;
    ASSERT_EQ(Run(distribution, {"click 1"}), 0) << "the setup did not end by itself";
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Error writing to C:\\\\Program Files\\\\Kovalt\\\\big.bin.  Possible cause: disk full");
    EXPECT_EQ(boxes[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    EXPECT_EQ(ReadHostFile(Host("C:\\Program Files\\Kovalt\\first.txt")), "the first member\n");
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\big.bin")));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

}  // namespace
