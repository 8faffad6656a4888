// A whole installation on a machine whose code page is 932, into a folder
// whose name ends in a double-byte character with a backslash as its second
// byte: the folder is typed as the user types it, created, and the members
// land inside it.
#include <string>

#include "setup_run.h"

namespace {

using DoubleByteFolder = SetupRun;

TEST_F(DoubleByteFolder, InstallsIntoAFolderWhoseLastCharacterEndsInABackslashByte) {
    SetMachineSetting("machine", "ansi_codepage", "932");
    SetMachineSetting("machine", "oem_codepage", "932");
    std::string distribution = CopySampleDistribution();
    // The script is UTF-8; the setup sees the name in code page 932 as 0x95 0x5C.
    EXPECT_EQ(Run(distribution, {"type 101 C:\\\xE8\xA1\xA8", "click 1"}), 0);

    EXPECT_TRUE(BoxTexts().empty());
    std::string installed = MachineFolder() + "/drive_c/\xE8\xA1\xA8";
    EXPECT_TRUE(HostExists(installed + "/KOVALT32.EXE"));
    EXPECT_TRUE(HostExists(installed + "/README.TXT"));
    EXPECT_EQ(StartedProgramLog("C:\\\x95\x5C"), "/installS\n/f:\n");
}

}  // namespace
