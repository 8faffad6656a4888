// Host symbolic links as a program sees them: reparse points, to
// GetFileAttributesA and to the find calls alike, beside the attributes of
// what they point to; a link that points nowhere still exists.
#include <filesystem>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;

class ReparsePoints : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SeedFile("C:\\Outside\\target.txt", "target bytes");
        SeedFile("C:\\Outside\\Folder\\inner.txt", "inner");
        SeedFile("C:\\Work\\plain.txt", "plain");
        HFILE readOnly = _lcreat("C:\\Outside\\locked.txt", 1);
        _lclose(readOnly);
        fs::create_directories(Host("C:\\Work\\Sub"));
        fs::create_symlink(Host("C:\\Outside\\target.txt"), Host("C:\\Work\\file link"));
        fs::create_symlink(Host("C:\\Outside\\locked.txt"), Host("C:\\Work\\locked link"));
        fs::create_symlink(Host("C:\\Outside\\Folder"), Host("C:\\Work\\folder link"));
        fs::create_symlink(Host("C:\\Outside\\nowhere.txt"), Host("C:\\Work\\dangling"));
    }

    // The attributes, size and name of the one entry a search reports;
    // INVALID_FILE_ATTRIBUTES when it reports none.
    static WIN32_FIND_DATAA FindOne(const char* path) {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(path, &data);
        if (search == INVALID_HANDLE_VALUE) {
            data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
            return data;
        }
        FindClose(search);
        return data;
    }
};

struct AttributeCase {
    const char* path;
    DWORD attributes;
    DWORD size;  // as the find calls report it
};

TEST_F(ReparsePoints, LinksAreReparsePointsBesideWhatTheyPointTo) {
    const AttributeCase cases[] = {
        {"C:\\Work\\file link", kReparse | FILE_ATTRIBUTE_ARCHIVE, 12},
        {"C:\\WORK\\FILE LINK", kReparse | FILE_ATTRIBUTE_ARCHIVE, 12},
        {"C:\\Work\\locked link", kReparse | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0},
        {"C:\\Work\\folder link", kReparse | FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\Work\\dangling", kReparse | FILE_ATTRIBUTE_ARCHIVE, 0},
        {"C:\\Work\\plain.txt", FILE_ATTRIBUTE_ARCHIVE, 5},
        {"C:\\Work\\Sub", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\Work\\folder link\\inner.txt", FILE_ATTRIBUTE_ARCHIVE, 5},
    };
    for (const AttributeCase& test : cases) {
        EXPECT_EQ(GetFileAttributesA(test.path), test.attributes) << test.path;
        WIN32_FIND_DATAA found = FindOne(test.path);
        EXPECT_EQ(found.dwFileAttributes, test.attributes) << test.path;
        EXPECT_EQ(found.nFileSizeLow, test.size) << test.path;
    }
}

TEST_F(ReparsePoints, WildcardSearchReportsEachLinkAsAReparsePoint) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA("C:\\Work\\*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int links = 0;
    do {
        std::string name = data.cFileName;
        bool isLink = name == "file link" || name == "locked link" || name == "folder link" || name == "dangling";
        EXPECT_EQ((data.dwFileAttributes & kReparse) != 0, isLink) << name;
        links += isLink ? 1 : 0;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    EXPECT_EQ(links, 4);
}

TEST_F(ReparsePoints, AFolderReachedThroughALinkOrAsADriveIsNoReparsePoint) {
    // Inside a linked folder "." is the folder reached, and a drive whose
    // host folder is a link has an ordinary root.
    EXPECT_EQ(FindOne("C:\\Work\\folder link\\.").dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    fs::create_symlink(Host("C:\\Outside"), MachineFolder() + "/drive_d");
    SetMachineSetting("drives", "D", MachineFolder() + "/drive_d");
    EXPECT_EQ(GetFileAttributesA("D:\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(GetFileAttributesA("D:\\target.txt"), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
}

TEST_F(ReparsePoints, AMissingNameIsStillNotFound) {
    SetLastError(0);
    EXPECT_EQ(GetFileAttributesA("C:\\Work\\missing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
