// A reinstallation onto a disk that fills up: the write error names the
// member it hit, and the previous installation's files after that member
// are neither shown nor touched.
#include <random>

#include "setup_run.h"

namespace {

constexpr size_t kBlock = 28672;
constexpr char kPrevious[] = "the previous installation's later.txt";

std::string RandomBytes(size_t size) {
    std::mt19937 generator(99);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

using FullDisk = SetupRun;

// big.bin's nine full blocks fit; its last, short one does not. The files
// after it in the payload stay as the previous installation left them.
TEST_F(FullDisk, WriteErrorNamesTheMemberAndLeavesLaterFilesAlone) {
    std::string distribution = MakeDistribution({{"first.txt", "deflate", "the first member\n"},
                                                 {"big.bin", "stored", RandomBytes(9 * kBlock + 5000)},
                                                 {"later.txt", "deflate", "the new later.txt\n"},
                                                 {"kovalt32.ex_", "stored", "#!/bin/sh\n"}});
    SeedFile("C:\\Program Files\\Kovalt\\later.txt", kPrevious);
    fileSizeLimit_ = 9 * kBlock + 1000;
    EXPECT_EQ(Run(distribution, {}), 0);
    fileSizeLimit_ = 0;
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Error writing to C:\\\\Program Files\\\\Kovalt\\\\big.bin.  Possible cause: disk full");
    EXPECT_EQ(boxes[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    EXPECT_TRUE(HasLine("{\"event\":\"text\",\"dialog\":300,\"id\":104,\"text\":\"big.bin\"}"));
    EXPECT_FALSE(HasLine("\"text\":\"later.txt\""));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\big.bin")));
    EXPECT_EQ(ReadHostFile(Host("C:\\Program Files\\Kovalt\\later.txt")), kPrevious);
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

}  // namespace
