// CreateFileA with CREATE_NEW: a file is made only where nothing is, and
// whatever is at the name (in any case, as a short alias, or as a link,
// even one that points nowhere) is left exactly as it was.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

namespace fs = std::filesystem;

using CreateNew = MachineTest;

// The tests put entries on the machine's C: drive, ask CreateFileA for a new file through
// CreateNewFile, and then check two sides: the handle or last error the caller gets, and what the
// host's file system holds afterwards. A handle that comes back goes through AsFile, so that the
// _l calls can write, seek, read and close it. Where a test needs nothing but the folder, it seeds
// an empty seed.txt first, because the folder has to exist before a new name in it can be made.
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE CreateNewFile(const char* path, DWORD share = kShareAll, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileA(path, kReadWrite, share, nullptr, CREATE_NEW, attributes, nullptr);
}

// A HANDLE is as wide as a pointer and an HFILE is an int, so the value passes through LONG_PTR
// before it is narrowed. INVALID_HANDLE_VALUE is -1 and so becomes HFILE_ERROR.
HFILE AsFile(HANDLE handle) { return static_cast<HFILE>(reinterpret_cast<LONG_PTR>(handle)); }

TEST_F(CreateNew, MakesAFileWhoseHandleTheFileCallsTake) {
    SeedFile("C:\\Out\\seed.txt", "");
    HANDLE created = CreateNewFile("C:\\Out\\New File.txt");
    ASSERT_NE(created, INVALID_HANDLE_VALUE);
    HFILE file = AsFile(created);
    EXPECT_EQ(_lwrite(file, "fresh", 5), 5u);
    // The write left the position at 5, the end of the file; without going back to the start the
    // read below would give 0 bytes.
    EXPECT_EQ(_llseek(file, 0, FILE_BEGIN), 0);
    // Eight zeroed bytes for a read of five, so that a terminator follows the text for the string
    // comparison.
    char back[8] = {};
    EXPECT_EQ(_lread(file, back, sizeof(back)), 5u);
    EXPECT_STREQ(back, "fresh");
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadHostFile(Host("C:\\Out") + "/New File.txt"), "fresh");
}

// A null bytes means that there is nothing to read at the name, as with the dangling link and the
// folder; the loop then skips the comparison, and the checks after it cover these two.
struct TakenName {
    const char* created;  // the name CREATE_NEW is asked for
    const char* host;     // what is at it on the host, below C:\Out
    const char* bytes;    // that entry's bytes, read through any link
};

TEST_F(CreateNew, LeavesWhateverIsAtTheNameAsItWas) {
    SeedFile("C:\\Outside\\target.txt", "target bytes");
    SeedFile("C:\\Out\\Plain.txt", "plain bytes");
    SeedFile("C:\\Out\\A Long File Name.txt", "long bytes");
    SeedFile("C:\\Out\\Locked.txt", "locked bytes");
    // The mode is changed after the seeding. A read-only file must still answer ERROR_FILE_EXISTS
    // here, not ERROR_ACCESS_DENIED.
    chmod(Host("C:\\Out\\Locked.txt").c_str(), 0444);
    fs::create_symlink(Host("C:\\Outside\\target.txt"), Host("C:\\Out") + "/file link");
    // The target is never made, so a create that followed the link would leave nowhere.txt in
    // C:\Outside; the check after the loop looks for exactly that.
    fs::create_symlink(Host("C:\\Outside") + "/nowhere.txt", Host("C:\\Out") + "/dangling");
    fs::create_directory(Host("C:\\Out") + "/Folder");
    const TakenName cases[] = {
        {"C:\\Out\\Plain.txt", "Plain.txt", "plain bytes"},
        {"c:\\OUT\\PLAIN.TXT", "Plain.txt", "plain bytes"},
        {"C:\\Out\\ALONGF~1.TXT", "A Long File Name.txt", "long bytes"},
        {"C:\\Out\\locked.txt", "Locked.txt", "locked bytes"},
        {"C:\\Out\\file link", "file link", "target bytes"},
        {"C:\\Out\\FILE LINK", "file link", "target bytes"},
        {"C:\\Out\\dangling", "dangling", nullptr},
        {"C:\\Out\\folder", "Folder", nullptr},
    };
    for (const TakenName& test : cases) {
        // The same code is expected in each case, so one left over from the case before would
        // match if it were not cleared.
        SetLastError(0);
        EXPECT_EQ(CreateNewFile(test.created), INVALID_HANDLE_VALUE) << test.created;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS)) << test.created;
        std::string host = Host("C:\\Out") + "/" + test.host;
        if (test.bytes != nullptr) {
            EXPECT_EQ(ReadHostFile(host), test.bytes) << test.created;
        }
    }
    EXPECT_FALSE(HostExists(Host("C:\\Outside") + "/nowhere.txt"));
    EXPECT_TRUE(fs::is_empty(Host("C:\\Out") + "/Folder"));
    EXPECT_EQ(ReadHostFile(Host("C:\\Outside\\target.txt")), "target bytes");
}

TEST_F(CreateNew, ANameItMadeIsTakenInEveryCase) {
    SeedFile("C:\\Out\\seed.txt", "");
    HANDLE first = CreateNewFile("C:\\Out\\Mixed Case.dat");
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // With the first handle closed, the refusal below comes from the name being taken, not from a
    // handle that is still open.
    _lclose(AsFile(first));
    EXPECT_EQ(CreateNewFile("c:\\out\\MIXED CASE.DAT"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    EXPECT_FALSE(HostExists(Host("C:\\Out") + "/MIXED CASE.DAT"));
}

TEST_F(CreateNew, RefusesWhatItCannotMake) {
    SeedFile("C:\\Out\\seed.txt", "");
    EXPECT_EQ(CreateNewFile("C:\\Missing\\new.txt"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // C:\Out exists and new.txt does not, so the path gives no reason to refuse: the disposition
    // alone does, and no file may be left behind.
    EXPECT_EQ(CreateFileA("C:\\Out\\new.txt", kReadWrite, kShareAll, nullptr, 2 /* CREATE_ALWAYS */,
                          FILE_ATTRIBUTE_NORMAL, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(HostExists(Host("C:\\Out") + "/new.txt"));
}

TEST_F(CreateNew, KeepsTheShareModeAndTheReadOnlyAttributeAskedFor) {
    SeedFile("C:\\Out\\seed.txt", "");
    // Share mode 0 shuts out other opens while this handle lives, even a reader that itself denies
    // nothing. The close therefore comes after the refused open.
    HANDLE alone = CreateNewFile("C:\\Out\\alone.txt", 0);
    ASSERT_NE(alone, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_lopen("C:\\Out\\alone.txt", OF_READ | OF_SHARE_DENY_NONE), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    _lclose(AsFile(alone));

    HANDLE shared = CreateNewFile("C:\\Out\\shared.txt");
    ASSERT_NE(shared, INVALID_HANDLE_VALUE);
    HFILE reader = _lopen("C:\\Out\\shared.txt", OF_READ | OF_SHARE_DENY_NONE);
    EXPECT_NE(reader, HFILE_ERROR);
    _lclose(reader);
    _lclose(AsFile(shared));

    // The attribute binds later opens, not the handle that made the file: "still" is written
    // through it, and only the OF_WRITE open after the close is refused.
    HANDLE locked = CreateNewFile("C:\\Out\\locked.txt", kShareAll, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_EQ(_lwrite(AsFile(locked), "still", 5), 5u);
    _lclose(AsFile(locked));
    EXPECT_NE(GetFileAttributesA("C:\\Out\\locked.txt") & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(_lopen("C:\\Out\\locked.txt", OF_WRITE), HFILE_ERROR);
    EXPECT_EQ(ReadHostFile(Host("C:\\Out") + "/locked.txt"), "still");
}

}  // namespace
