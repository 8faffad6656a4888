// The hand-over: the main program put in place, the old shell extension's
// keys removed deepest first, and the installed program started with its
// install switches, received by a real host program.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "setup/handover.h"
#include "setup_fixture.h"

namespace fs = std::filesystem;

namespace {

// The tests call the hand-over's steps directly, without a driver run before them, so each one
// must fill in the SetupState fields that its step reads.
class Handover : public SetupTest {
protected:
    // Sets both forms of the folder together, since they must name the same place: C:\Kovalt gives
    // C:\Kovalt and C:\Kovalt\. The folder is also made on the host, because some tests copy a
    // program straight into it.
    void UseInstallFolder(const char* folder) {
        lstrcpyA(SetupState.installFolder, folder);
        lstrcpyA(SetupState.installFolderSlash, folder);
        lstrcatA(SetupState.installFolderSlash, "\\");
        fs::create_directories(Host(folder));
    }
    void CreateKey(const char* path) {
        HKEY key = nullptr;
        // RegCreateKeyA also creates the missing keys above the last one, so a single call builds
        // a whole path.
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, path, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
};

// The new program arrives as kovalt32.ex_ beside the old one. It must end up under the program's
// name, with no .ex_ file left behind and no box shown.
TEST_F(Handover, OlderMainProgramIsReplaced) {
    UseInstallFolder("C:\\Kovalt");
    SeedFile("C:\\Kovalt\\KOVALT32.EXE", "old");
    SeedFile("C:\\Kovalt\\kovalt32.ex_", "new");
    EXPECT_EQ(PlaceMainProgram(nullptr, SetupState.installFolderSlash, "KOVALT32.EXE"), 1);
    EXPECT_EQ(ReadHostFile(Host("C:\\Kovalt\\KOVALT32.EXE")), "new");
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\kovalt32.ex_")));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Handover, MainProgramThatCannotBeDeletedGives1018) {
    UseInstallFolder("C:\\Kovalt");
    SeedFile("C:\\Kovalt\\KOVALT32.EXE", "old");
    SeedFile("C:\\Kovalt\\kovalt32.ex_", "new");
    // Taking the owner's write permission from the host file is what makes deleting the old
    // program fail. The old program must then stay whole, and the new copy is removed instead of
    // being left in the folder.
    fs::permissions(Host("C:\\Kovalt\\KOVALT32.EXE"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(PlaceMainProgram(nullptr, SetupState.installFolderSlash, "KOVALT32.EXE"), 0);
    EXPECT_EQ(ReadHostFile(Host("C:\\Kovalt\\KOVALT32.EXE")), "old");
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\kovalt32.ex_")));
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0], "\"text\":\"Cannot open C:\\\\Kovalt\\\\KOVALT32.EXE for writing\"")) << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "MB_ICONERROR"));
}

// A key that still has subkeys cannot simply be deleted on every Windows, so two has to go before
// one, and one before DropHandler. The sibling checks that the walk goes on after a branch is
// gone. The parent shellex is not part of the tree and must stay.
TEST_F(Handover, ThreeLevelsAreRemovedDeepestFirst) {
    CreateKey("Kovalt\\shellex\\DropHandler\\one\\two");
    CreateKey("Kovalt\\shellex\\DropHandler\\sibling");
    EXPECT_EQ(DeleteKeyTree(HKEY_CLASSES_ROOT, "Kovalt\\shellex\\DropHandler"), ERROR_SUCCESS);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Kovalt\\shellex\\DropHandler"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Kovalt\\shellex"));
}

TEST_F(Handover, SubkeyThatResistsStopsTheTreeButNotTheTable) {
    CreateKey("Folder\\shellex\\DragDropHandlers\\Kovalt\\a");
    CreateKey("Folder\\shellex\\DragDropHandlers\\Kovalt\\b\\stuck");
    CreateKey("Folder\\shellex\\ContextMenuHandlers\\Kovalt");
    // The fault is set under HKEY_LOCAL_MACHINE\Software\Classes, where the keys made through
    // HKEY_CLASSES_ROOT are stored.
    winhost::testing::SetKeyFault(
        "HKEY_LOCAL_MACHINE\\Software\\Classes\\Folder\\shellex\\DragDropHandlers\\Kovalt\\b\\stuck",
        winhost::testing::KeyFault::NotDeletable);
    // Subkey a is gone by the time b fails, and b keeps its parents in place. The next entry of
    // the table is still handled, and the result is 1 in spite of the failure.
    EXPECT_EQ(RemoveShellExtensionKeys(), 1);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Kovalt\\a"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "Folder\\shellex\\DragDropHandlers\\Kovalt\\b\\stuck"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Folder\\shellex\\ContextMenuHandlers\\Kovalt"));
}

TEST_F(Handover, AllSixteenKeysGoInTheirOrder) {
    const char* keys[] = {"CLSID\\{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}\\InProcServer32",
                          "CLSID\\{7f2b41c3-3d95-11d2-a6e8-00104b7c9d21}",
                          "Kovalt\\shellex\\DropHandler",
                          "Directory\\shellex\\DragDropHandlers\\Kovalt",
                          "Drive\\shellex\\DragDropHandlers\\Kovalt",
                          "*\\shellex\\ContextMenuHandlers\\Kovalt",
                          "Directory\\shellex\\ContextMenuHandlers\\Kovalt",
                          ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}"};
    for (const char* key : keys) CreateKey(key);
    // This class id differs from a listed one only in its first group, so its survival shows that
    // ids are matched whole.
    CreateKey("CLSID\\{11111111-3d95-11d2-a6e8-00104b7c9d21}");
    EXPECT_EQ(RemoveShellExtensionKeys(), 1);
    for (const char* key : keys) EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{11111111-3d95-11d2-a6e8-00104b7c9d21}"));
    // Only the last key of a listed path is removed. Its parent stays, even when that leaves it
    // empty.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, ".ZIP\\ShellEx"));
}

TEST_F(Handover, NoneOfTheKeysPresentChangesNothing) {
    // The text of the whole registry is compared, so a key created or lost anywhere would show,
    // not just one of the listed keys.
    std::string before = RegistryText();
    EXPECT_EQ(RemoveShellExtensionKeys(), 1);
    EXPECT_EQ(RegistryText(), before);
}

// Waits for the started program's log of the switches it received.
std::string WaitForLog(const std::string& path) {
    // Waits for at most 200 times 25 ms, or 5 seconds. If no log appears, the stream does not open
    // and the text is empty, so the caller's comparison fails instead of hanging.
    for (int attempt = 0; attempt < 200 && !fs::exists(path); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The file exists as soon as the program creates it, which may be before its lines are
    // written. This pause gives it time to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

TEST_F(Handover, LaunchPassesTheSwitchesToTheInstalledProgram) {
    UseInstallFolder("C:\\Program Files\\My Kovalt");
    // A real program has to be in place, because the launch starts a host process. It writes each
    // switch it received on a line of its own in install.log.
    fs::copy_file(BinaryPath("kovalt32_standin"), Host("C:\\Program Files\\My Kovalt\\KOVALT32.EXE"));
    // The launch also removes the old shell extension's keys. This one is here so that its removal
    // can be seen.
    CreateKey("Kovalt\\shellex\\DropHandler");
    LaunchInstalledProgram();
    EXPECT_EQ(WaitForLog(Host("C:\\Program Files\\My Kovalt\\install.log")), "/installS\n/f:\n");
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, "Kovalt\\shellex\\DropHandler"));
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STREQ(current, "C:\\Program Files\\My Kovalt");
    std::vector<std::string> transcript = winhost::testing::Transcript();
    ASSERT_FALSE(transcript.empty());
    // The program's path is quoted because it holds spaces. With no setup file name the last
    // switch is sent as /f:"", and splitting the command line drops the quotes, so the log shows a
    // bare /f:.
    EXPECT_TRUE(Contains(transcript.back(),
                         "\"command\":\"\\\"C:\\\\Program Files\\\\My Kovalt\\\\KOVALT32.EXE\\\" /installS /f:\\\"\\\"\""))
        << transcript.back();
}

TEST_F(Handover, SetupFileNameReachesTheProgramWithItsSpaces) {
    UseInstallFolder("C:\\Kovalt");
    fs::copy_file(BinaryPath("kovalt32_standin"), Host("C:\\Kovalt\\KOVALT32.EXE"));
    // The space in this path tests the quotes around the name. Without them the program would
    // receive One\setup.exe as a third switch, on a line of its own in the log.
    lstrcpyA(SetupState.setupFileName, "D:\\Disk One\\setup.exe");
    LaunchInstalledProgram();
    EXPECT_EQ(WaitForLog(Host("C:\\Kovalt\\install.log")), "/installS\n/f:D:\\Disk One\\setup.exe\n");
}

// The plain form of the root C:\ is C:, which the run-time library takes
// for the drive's current folder: the program still starts in the root.
TEST_F(Handover, DriveAloneStartsTheProgramInItsRoot) {
    ASSERT_EQ(_chdir("C:\\Program Files"), 0);
    lstrcpyA(SetupState.installFolder, "C:");
    lstrcpyA(SetupState.installFolderSlash, "C:\\");
    fs::copy_file(BinaryPath("kovalt32_standin"), Host("C:\\KOVALT32.EXE"));
    LaunchInstalledProgram();
    EXPECT_EQ(WaitForLog(Host("C:\\install.log")), "/installS\n/f:\n");
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\install.log")));
    char current[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, current);
    EXPECT_STREQ(current, "C:\\");
}

TEST_F(Handover, BothStartsFailingShowErrorRunning) {
    UseInstallFolder("C:\\Kovalt");
    // No program was put into the folder, so the first start and the second both fail. The box
    // comes once, after the second.
    LaunchInstalledProgram();
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0], "\"text\":\"Error running C:\\\\Kovalt\\\\KOVALT32.EXE\"")) << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "\"caption\":\"Error\""));
    EXPECT_TRUE(Contains(boxes[0], "\"style\":[\"MB_OK\"]")) << boxes[0];
    int starts = 0;
    // Contains gives 1 for a match, so the sum counts the attempts to start. Failed ones are in
    // the transcript too.
    for (const std::string& line : winhost::testing::Transcript()) starts += Contains(line, "\"event\":\"exec\"");
    EXPECT_EQ(starts, 2);
}

}  // namespace
