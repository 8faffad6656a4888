// Windows paths as the file calls see them: drive-absolute, drive-relative,
// rooted, relative and UNC names, found without regard to case and through
// 8.3 aliases.
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Resolves many spellings of a path to seeded files on three roots: drive C, an added drive E and
// a UNC share. SetUp builds the host folders, registers E and gives each drive its own current
// folder, which the relative forms depend on. Read turns an open and a read into one string,
// either content or error number, so a table row needs just a path and the expected text.
class FilePaths : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(MachineFolder() + "/drive_e/Tools/Setup");
        std::filesystem::create_directories(MachineFolder() + "/unc/server/share/docs");
        SetMachineSetting("drives", "E", "drive_e");
        SeedFile("C:\\Program Files\\Kovalt\\readme.txt", "on c");
        SeedFile("E:\\Tools\\Setup\\foo.txt", "on e");
        std::ofstream(MachineFolder() + "/unc/server/share/docs/a.txt") << "on unc";
        // Order matters: the last change leaves C: as the current drive, while E: keeps \Tools as
        // its own folder. So "e:Setup\foo.txt" means E:\Tools\Setup\foo.txt, and
        // "Kovalt\readme.txt" is looked up under C:\Program Files.
        ASSERT_EQ(_chdir("E:\\Tools"), 0);
        ASSERT_EQ(_chdir("C:\\Program Files"), 0);
    }

    // The file's content, or "error N".
    static std::string Read(const char* path) {
        HFILE file = _lopen(path, OF_READ);
        if (file == HFILE_ERROR) return "error " + std::to_string(GetLastError());
        char buffer[32];
        UINT got = _lread(file, buffer, sizeof(buffer));
        _lclose(file);
        // The buffer has no terminating null, so the string is built from the byte count. A failed
        // read gives an empty string, and content beyond 32 bytes would be cut.
        return std::string(buffer, got == static_cast<UINT>(HFILE_ERROR) ? 0 : got);
    }
};

struct PathCase {
    const char* path;
    const char* content;
};

TEST_F(FilePaths, EachFormOfPathFindsItsFile) {
    const PathCase cases[] = {
        {"C:\\Program Files\\Kovalt\\readme.txt", "on c"},
        {"c:/PROGRAM FILES/kovalt/README.TXT", "on c"},
        {"C:\\PROGRA~1\\Kovalt\\readme.txt", "on c"},
        {"C:\\Program Files\\.\\Kovalt\\..\\Kovalt\\readme.txt", "on c"},
        {"C:\\Program Files\\Kovalt\\readme.txt. ", "on c"},
        {"Kovalt\\readme.txt", "on c"},
        {".\\kovalt\\readme.txt", "on c"},
        {"\\Program Files\\Kovalt\\readme.txt", "on c"},
        {"e:Setup\\foo.txt", "on e"},
        {"E:\\Tools\\Setup\\FOO.TXT", "on e"},
        {"e:..\\Tools\\Setup\\foo.txt", "on e"},
        {"\\\\SERVER\\Share\\docs\\a.txt", "on unc"},
        {"//server/share/DOCS/A.TXT", "on unc"},
        {"C:\\Program Files\\Kovalt\\missing.txt", "error 2"},
        {"C:\\Program Files\\Missing\\readme.txt", "error 3"},
        {"C:\\Program Files\\Kovalt\\readme.txt\\x", "error 3"},
        {"C:\\Program Files\\Ko|valt\\readme.txt", "error 123"},
        {"Q:\\readme.txt", "error 3"},
        {"\\\\server\\noshare\\docs\\a.txt", "error 53"},
    };
    for (const PathCase& test : cases) {
        EXPECT_EQ(Read(test.path), test.content) << test.path;
    }
}

TEST_F(FilePaths, CurrentFolderFollowsChangesOfDrive) {
    char folder[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof(folder), folder), 0u);
    EXPECT_STREQ(folder, "C:\\Program Files");
    // Relative to E:'s own folder, \Tools, this gives E:\Tools\Setup and also makes E: the current
    // drive.
    ASSERT_EQ(_chdir("e:Setup"), 0);
    ASSERT_GT(GetCurrentDirectoryA(sizeof(folder), folder), 0u);
    EXPECT_STREQ(folder, "E:\\Tools\\Setup");
    EXPECT_EQ(Read("foo.txt"), "on e");
    // C: still remembers \Program Files after the switch, so the drive-relative name resolves
    // there.
    EXPECT_EQ(Read("c:Kovalt\\readme.txt"), "on c");
}

}  // namespace
