// The buttons of the install-folder dialog while OK is being confirmed: the
// wait for the help file of an earlier installation lets the user's clicks
// through. Cancel there ends the run; a second OK is not a second confirmation.
#include <filesystem>
#include <string>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNotInstalled[] =
    "The software has not been successfully installed.\\nYou must run Setup again before using the software.";
constexpr char kEarlierHelp[] = "help of the earlier installation";

class HelpFileWait : public SetupRun {
protected:
    void SetUp() override {
        SetupRun::SetUp();
        SeedFile("C:\\Program Files\\Kovalt\\kovalt.hlp", kEarlierHelp);
    }
};

TEST_F(HelpFileWait, CancelDuringTheWaitEndsTheRunAndNothingIsInstalled) {
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(Run(distribution, {"click 1", "click 2"}), 0);

    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kNotInstalled);
    EXPECT_FALSE(HasLine("\"id\":300"));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\KVSHLSTB.DLL")));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\README.TXT")));
    EXPECT_EQ(ReadHostFile(Host("C:\\Program Files\\Kovalt\\kovalt.hlp")), kEarlierHelp);
}

// With the payload archive missing, each confirmation ends in its box: one
// box shows that the second OK started none.
TEST_F(HelpFileWait, SecondOkDuringTheWaitIsIgnored) {
    std::string distribution = CopySampleDistribution();
    fs::remove(distribution + "/setup.kv");
    EXPECT_EQ(Run(distribution, {"click 1", "click 1", "box ok", "click 2"}), 0);

    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "setup.kv is missing");
    EXPECT_EQ(boxes[1], kNotInstalled);
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
}

}  // namespace
