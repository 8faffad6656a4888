// GetFullPathNameA: a name in full against the process's current folders, by
// its text alone, whether or not the name exists.
#include <filesystem>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

class FullPathName : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(MachineFolder() + "/drive_e/Tools/Setup");
        SetMachineSetting("drives", "E", "drive_e");
        SeedFile("C:\\Program Files\\Kovalt\\readme.txt", "on c");
        ASSERT_EQ(_chdir("E:\\Tools"), 0);
        ASSERT_EQ(_chdir("C:\\Program Files"), 0);
    }
};

struct FullCase {
    const char* name;
    const char* full;
    const char* filePart;  // null when the name ends in a separator
};

TEST_F(FullPathName, NamesEachFormInFull) {
    const FullCase cases[] = {
        {"C:\\Program Files\\Kovalt\\readme.txt", "C:\\Program Files\\Kovalt\\readme.txt", "readme.txt"},
        {"c:/Program Files/Kovalt", "C:\\Program Files\\Kovalt", "Kovalt"},
        {"Kovalt\\", "C:\\Program Files\\Kovalt\\", nullptr},
        {".\\Kovalt\\..\\New Folder", "C:\\Program Files\\New Folder", "New Folder"},
        {"\\Windows", "C:\\Windows", "Windows"},
        {"e:Setup\\foo.txt", "E:\\Tools\\Setup\\foo.txt", "foo.txt"},
        {"E:", "E:\\Tools", "Tools"},
        {"E:\\", "E:\\", nullptr},
        // 8.3 aliases are kept as they are written.
        {"C:\\PROGRA~1", "C:\\PROGRA~1", "PROGRA~1"},
        // Nothing is looked up: neither the folder nor the drive need exist.
        {"Q:missing\\name.txt", "Q:\\missing\\name.txt", "name.txt"},
        {"\\\\server\\share\\docs\\a.txt", "\\\\server\\share\\docs\\a.txt", "a.txt"},
        // Each component loses its trailing dots and spaces; one left empty
        // is dropped, as are empty ones between separators.
        {"C:\\Program Files. \\\\Kovalt..\\...\\readme.txt ", "C:\\Program Files\\Kovalt\\readme.txt", "readme.txt"},
        // ".." takes back only what the name itself went down into.
        {"C:\\..\\..\\Windows", "C:\\Windows", "Windows"},
        {"C:\\a\\b\\..\\..\\..\\c\\.\\d\\..", "C:\\c", "c"},
        {"\\\\server\\share\\..\\..\\a.txt", "\\\\server\\share\\a.txt", "a.txt"},
    };
    for (const FullCase& test : cases) {
        char full[MAX_PATH] = {};
        char* filePart = full;
        DWORD length = GetFullPathNameA(test.name, sizeof(full), full, &filePart);
        EXPECT_EQ(length, std::string(test.full).size()) << test.name;
        EXPECT_STREQ(full, test.full) << test.name;
        if (test.filePart == nullptr) {
            EXPECT_EQ(filePart, nullptr) << test.name;
        } else {
            EXPECT_STREQ(filePart, test.filePart) << test.name;
        }
    }
}

TEST_F(FullPathName, SmallBufferAnswersTheSizeNeeded) {
    char full[8] = "unused";
    EXPECT_EQ(GetFullPathNameA("Kovalt", sizeof(full), full, nullptr), sizeof("C:\\Program Files\\Kovalt"));
    EXPECT_STREQ(full, "unused");
}

TEST_F(FullPathName, EmptyNameFails) {
    char full[MAX_PATH];
    EXPECT_EQ(GetFullPathNameA("", sizeof(full), full, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
