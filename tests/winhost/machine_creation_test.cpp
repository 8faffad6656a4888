// Where a new machine is made: a machine folder named relative to the
// current folder is made there, with the folders above it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "machine_fixture.h"

namespace fs = std::filesystem;

using MachineCreation = MachineTest;

TEST_F(MachineCreation, ARelativeMachineFolderIsMadeBelowTheCurrentFolder) {
    fs::path previous = fs::current_path();
    fs::current_path(MachineFolder());
    setenv("WINHOST_MACHINE", "machines/relative", 1);
    winhost::testing::ResetProcess();
    std::string root = winhost::testing::EnsureMachine();
    fs::current_path(previous);
    setenv("WINHOST_MACHINE", MachineFolder().c_str(), 1);
    winhost::testing::ResetProcess();

    EXPECT_EQ(root, "machines/relative");
    EXPECT_TRUE(HostExists(MachineFolder() + "/machines/relative/machine.ini"));
    EXPECT_TRUE(HostExists(MachineFolder() + "/machines/relative/drive_c/WINDOWS/WIN.INI"));
}
