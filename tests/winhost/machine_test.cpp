// A new machine folder is filled with its defaults on first use.
#include <fstream>

#include "machine_fixture.h"
#include "win32.h"

using MachineDefaults = MachineTest;

TEST_F(MachineDefaults, NewMachineHasItsFilesAndFolders) {
    for (const char* relative : {"machine.ini", "registry.reg", "drive_c/WINDOWS/WIN.INI", "drive_c/WINDOWS/SYSTEM",
                                 "drive_c/Program Files"}) {
        EXPECT_TRUE(HostExists(MachineFolder() + "/" + relative)) << relative;
    }
    // The registry text doubles each backslash and the C++ literal doubles it again, so four here
    // stand for the single one in the path.
    EXPECT_NE(RegistryText().find("\"ProgramFilesDir\"=\"C:\\\\Program Files\""), std::string::npos);
}

TEST_F(MachineDefaults, ExistingFilesAreKept) {
    std::ofstream(MachineFolder() + "/drive_c/WINDOWS/WIN.INI") << "[mine]\r\n";
    // EnsureMachine has to meet the folder as a new process would, with the changed WIN.INI
    // already there; filling in defaults must not overwrite it.
    winhost::testing::ResetProcess();
    winhost::testing::EnsureMachine();
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/drive_c/WINDOWS/WIN.INI"), "[mine]\r\n");
}
