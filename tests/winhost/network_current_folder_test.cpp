// A folder on a network share as the current folder: _chdir takes it,
// GetCurrentDirectoryA gives it back, relative and rooted names resolve
// against it, and the drives keep their own current folders.
#include <filesystem>
#include <fstream>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Seeds a small share as host folders under the machine's unc folder, plus one file on C:, and
// then moves between the two with _chdir. Current and Read turn the results into plain strings,
// failures included, so the tests compare text. SetUp makes C:\Program Files the current folder
// first, because later tests expect C: to remember it while the share is current.
class NetworkCurrentFolder : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::string share = MachineFolder() + "/unc/SERVER/SHARE";
        std::filesystem::create_directories(share + "/docs/sub");
        std::ofstream(share + "/root.txt") << "at root";
        std::ofstream(share + "/docs/a.txt") << "in docs";
        std::ofstream(share + "/docs/sub/b.txt") << "in sub";
        SeedFile("C:\\Program Files\\Kovalt\\readme.txt", "on c");
        ASSERT_EQ(_chdir("C:\\Program Files"), 0);
    }

    static std::string Current() {
        char folder[MAX_PATH];
        DWORD length = GetCurrentDirectoryA(sizeof(folder), folder);
        // GetCurrentDirectoryA returns 0 on failure and the size it needs when the buffer is too
        // small; in both cases the buffer holds no usable path.
        return length == 0 || length >= sizeof(folder) ? "error" : folder;
    }

    // The file's content, or "error N".
    static std::string Read(const char* path) {
        HFILE file = _lopen(path, OF_READ);
        if (file == HFILE_ERROR) return "error " + std::to_string(GetLastError());
        char buffer[32];
        UINT got = _lread(file, buffer, sizeof(buffer));
        _lclose(file);
        // A failed read counts as HFILE_ERROR, which must not be used as a length, so it gives an
        // empty string.
        return std::string(buffer, got == static_cast<UINT>(HFILE_ERROR) ? 0 : got);
    }
};

struct PathCase {
    const char* path;
    const char* content;
};

TEST_F(NetworkCurrentFolder, NamesResolveAgainstTheNetworkFolder) {
    ASSERT_EQ(_chdir("\\\\SERVER\\SHARE\\docs"), 0);
    EXPECT_EQ(Current(), "\\\\SERVER\\SHARE\\docs");
    // Climbing stops at the share's root, so three ".." from docs still reach root.txt, and a
    // leading backslash means that root too. "C:Kovalt" starts from C:'s own folder, C:\Program
    // Files.
    const PathCase cases[] = {
        {"a.txt", "in docs"},
        {".\\SUB\\b.txt", "in sub"},
        {"sub/../a.txt", "in docs"},
        {"..\\root.txt", "at root"},
        {"..\\..\\..\\root.txt", "at root"},
        {"\\root.txt", "at root"},
        {"\\docs\\sub\\b.txt", "in sub"},
        {"missing.txt", "error 2"},
        {"C:Kovalt\\readme.txt", "on c"},
        {"c:\\Program Files\\Kovalt\\readme.txt", "on c"},
    };
    for (const PathCase& test : cases) EXPECT_EQ(Read(test.path), test.content) << test.path;

    // Creating a file follows the same rule as opening one: the bare name lands in docs on the
    // share.
    HFILE file = _lcreat("new.txt", 0);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_TRUE(HostExists(MachineFolder() + "/unc/SERVER/SHARE/docs/new.txt"));
}

TEST_F(NetworkCurrentFolder, ShareRootRelativeChangesAndBackToADrive) {
    // Slashes and another case are accepted. The answer keeps the case as typed but uses
    // backslashes, and a share's root ends in one.
    ASSERT_EQ(_chdir("//server/share"), 0);
    EXPECT_EQ(Current(), "\\\\server\\share\\");
    EXPECT_EQ(Read("root.txt"), "at root");
    ASSERT_EQ(_chdir("docs\\sub"), 0);
    EXPECT_EQ(Current(), "\\\\server\\share\\docs\\sub");
    ASSERT_EQ(_chdir(".."), 0);
    EXPECT_EQ(Current(), "\\\\server\\share\\docs");
    // A bare drive letter returns to the folder that C: remembers, not to its root, and rooted
    // names then start at C: again.
    ASSERT_EQ(_chdir("c:"), 0);
    EXPECT_EQ(Current(), "C:\\Program Files");
    EXPECT_EQ(Read("Kovalt\\readme.txt"), "on c");
    EXPECT_EQ(Read("\\Program Files\\Kovalt\\readme.txt"), "on c");
}

TEST_F(NetworkCurrentFolder, MissingNetworkFolderIsRefusedAndTheCurrentOneStays) {
    ASSERT_EQ(_chdir("\\\\SERVER\\SHARE\\docs"), 0);
    // A folder missing from an existing share and a missing share give different errors. A file is
    // refused as well, and none of the three attempts moves the current folder.
    EXPECT_EQ(_chdir("\\\\SERVER\\SHARE\\missing"), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(_chdir("\\\\SERVER\\NOSHARE\\docs"), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_NETPATH));
    EXPECT_EQ(_chdir("\\\\SERVER\\SHARE\\root.txt"), -1);
    EXPECT_EQ(Current(), "\\\\SERVER\\SHARE\\docs");
}

}  // namespace
