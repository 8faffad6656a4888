// Folder creation with parents on drive, UNC and relative paths.
#include <filesystem>
#include <string>

#include "machine_fixture.h"
#include "util/util.h"

namespace fs = std::filesystem;

namespace {

using MakeDirectory = MachineTest;

// The path is a writable array because MakeDirectoryPath cuts it in place while it works on the
// parents. The string comparison checks that the cuts are mended afterwards.
TEST_F(MakeDirectory, CreatesEveryMissingLevel) {
    char path[] = "C:\\Work\\One\\Two";
    EXPECT_EQ(MakeDirectoryPath(path), 0);
    EXPECT_STREQ(path, "C:\\Work\\One\\Two");
    EXPECT_TRUE(fs::is_directory(Host("C:\\Work\\One\\Two")));
}

TEST_F(MakeDirectory, WritesABackslashWhereItSplit) {
    char path[] = "C:/Work/One";
    EXPECT_EQ(MakeDirectoryPath(path), 0);
    // Only the separator where the path was cut, before "One", is rewritten.
    EXPECT_STREQ(path, "C:/Work\\One");
    EXPECT_TRUE(fs::is_directory(Host("C:\\Work\\One")));
}

// An existing folder gives the same -1 as a failed creation, so a caller cannot tell the two apart
// by the result.
TEST_F(MakeDirectory, ExistingFolderFails) {
    char path[] = "C:\\Program Files";
    EXPECT_EQ(MakeDirectoryPath(path), -1);
}

// Each root is copied into a fresh buffer, since the function may write to its argument; the
// longest, "C:\", needs four of the eight bytes.
TEST_F(MakeDirectory, RootsAreNeverCreated) {
    for (const char* root : {"C:", "C:\\", ""}) {
        char path[8];
        lstrcpyA(path, root);
        EXPECT_EQ(MakeDirectoryPath(path), -1) << root;
    }
}

// The share has to exist first, because creation climbs no higher than the folder just below it.
TEST_F(MakeDirectory, UncPathCreatesBelowTheShare) {
    fs::create_directories(MachineFolder() + "/unc/server/share");
    char path[] = "\\\\server\\share\\dir\\sub";
    EXPECT_EQ(MakeDirectoryPath(path), 0);
    EXPECT_TRUE(fs::is_directory(MachineFolder() + "/unc/server/share/dir/sub"));
}

// Here the share is missing. Had the function tried the parent as well, a "server" folder would be
// left behind.
TEST_F(MakeDirectory, UncShareAloneIsOneAttempt) {
    char path[] = "\\\\server\\share";
    EXPECT_EQ(MakeDirectoryPath(path), -1);
    EXPECT_FALSE(fs::exists(MachineFolder() + "/unc/server"));
}

// "one" has no separator before it, so the climb ends there and the folder is made in the current
// directory.
TEST_F(MakeDirectory, RelativePathStartsAtTheCurrentFolder) {
    ASSERT_EQ(_chdir("C:\\Program Files"), 0);
    char path[] = "one\\two";
    EXPECT_EQ(MakeDirectoryPath(path), 0);
    EXPECT_TRUE(fs::is_directory(Host("C:\\Program Files\\one\\two")));
}

}  // namespace
