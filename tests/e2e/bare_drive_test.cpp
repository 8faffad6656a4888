// A drive alone as the install folder, from a distribution on that very
// drive: the installation and the started program's current folder are the
// drive's root, wherever the drive's current folder was.
#include <filesystem>
#include <string>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

class BareDrive : public SetupRun, public ::testing::WithParamInterface<const char*> {
protected:
    // Drive D: is a host folder whose folder \Dist holds the distribution;
    // the setup starts there, so D:'s current folder is \Dist.
    std::string DistributionOnD() {
        std::string drive = work_ + "/cd";
        fs::create_directories(drive);
        std::string folder = drive + "/Dist";
        fs::rename(CopySampleDistribution(), folder);
        SetMachineSetting("drives", "D", drive);
        startFolder_ = folder;
        return folder;
    }
};

TEST_P(BareDrive, InstallsIntoTheRootAndStartsTheProgramThere) {
    std::string distribution = DistributionOnD();
    EXPECT_EQ(Run(distribution, {std::string("type 101 ") + GetParam(), "click 1"}), 0);

    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(HasLine("\"command\":\"\\\"D:\\\\KOVALT32.EXE\\\" /installS /f:\\\"\\\"\""));
    EXPECT_EQ(StartedProgramLog("D:\\"), "/installS\n/f:\n");
    EXPECT_FALSE(HostExists(distribution + "/install.log"));
    EXPECT_TRUE(HostExists(Host("D:\\KOVALT32.EXE")));
    EXPECT_TRUE(HostExists(Host("D:\\README.TXT")));
}

INSTANTIATE_TEST_SUITE_P(Forms, BareDrive, ::testing::Values("D:\\", "D:"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).size() == 3 ? "WithBackslash" : "LetterAndColon";
                         });

}  // namespace
