// The setup as a process when nobody can answer its install-folder dialog:
// the dialog gets Cancel, as Escape would give it, and its own procedure
// decides how the run ends. Nothing is installed anywhere, least of all in
// the folder the setup was started from.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char kUsersNotes[] = "My own notes; no setup may touch them.\r\n";

// The setup starts in `folder` as the console's user, who answers boxes with
// their default button and gives dialogs nothing.
class ConsoleStart {
public:
    explicit ConsoleStart(const std::string& folder) : previous_(fs::current_path()) {
        setenv("WINHOST_USER", "console", 1);
        fs::current_path(folder);
    }
    ~ConsoleStart() {
        fs::current_path(previous_);
        unsetenv("WINHOST_USER");
    }
    ConsoleStart(const ConsoleStart&) = delete;
    ConsoleStart& operator=(const ConsoleStart&) = delete;

private:
    fs::path previous_;
};

using UnansweredDialog = SetupRun;

TEST_F(UnansweredDialog, ConsoleRunCancelsThroughTheDialogAndInstallsNothing) {
    std::string distribution = CopySampleDistribution();
    std::string start = work_ + "/start";
    fs::create_directories(start);
    std::ofstream(start + "/README.TXT", std::ios::binary) << kUsersNotes;
    {
        ConsoleStart console(start);
        EXPECT_EQ(Run(distribution, {}), 0);
    }
    winhost::testing::ResetProcess();

    EXPECT_EQ(ReadHostFile(start + "/README.TXT"), kUsersNotes);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(start)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"README.TXT"});
    EXPECT_FALSE(HostExists(InstallFolder()));

    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("The software has not been successfully installed.", 0), 0u) << boxes[0];
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

}  // namespace
