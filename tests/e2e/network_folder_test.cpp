// The setup into a folder on a network share, \\SERVER\SHARE (the machine's
// unc/SERVER/SHARE): the folder is created, entered, filled, and the
// installed program is started there.
#include <filesystem>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

const char* const kInstalled[] = {"kvshlex1.dll", "kovalt.hlp",  "readme.htm",   "shortcuts.txt", "license.rtf",
                                  "README.TXT",   "LICENSE.TXT", "KOVALT32.EXE", "KVSHLSTB.DLL"};

using NetworkFolder = SetupRun;

TEST_F(NetworkFolder, SetupInstallsIntoANewFolderOnANetworkShare) {
    fs::create_directories(MachineFolder() + "/unc/SERVER/SHARE");
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(Run(distribution, {"type 101 \\\\SERVER\\SHARE\\Kovalt", "click 1"}), 0);

    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1}"));
    EXPECT_TRUE(HasLine("\"command\":\"\\\"\\\\\\\\SERVER\\\\SHARE\\\\Kovalt\\\\KOVALT32.EXE\\\" /installS"));
    EXPECT_EQ(StartedProgramLog("\\\\SERVER\\SHARE\\Kovalt"), "/installS\n/f:\n");
    for (const char* file : kInstalled) {
        EXPECT_TRUE(HostExists(MachineFolder() + "/unc/SERVER/SHARE/Kovalt/" + file)) << file;
    }
    EXPECT_FALSE(HostExists(MachineFolder() + "/unc/SERVER/SHARE/Kovalt/kovalt32.ex_"));
}

}  // namespace
