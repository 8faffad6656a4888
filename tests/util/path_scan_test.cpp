// Path scans in single- and double-byte code pages.
#include <string>

#include "machine_fixture.h"
#include "util/util.h"

namespace {

// The two searches report a miss differently: FindSeparator answers the terminator, so "abc" gives
// 3, while FindLastSeparator answers null, recorded here as -1.
struct ScanCase {
    const char* text;
    int separator;      // offset FindSeparator answers
    int lastSeparator;  // offset FindLastSeparator answers, -1 for null
    int lastChar;       // offset LastChar answers
};

class PathScans : public MachineTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(PathScans, FindTheirCharacters) {
    const ScanCase& scan = GetParam();
    const char* text = scan.text;
    EXPECT_EQ(FindSeparator(text) - text, scan.separator);
    char* last = FindLastSeparator(text);
    // Null is mapped to -1 before the subtraction, which is only defined for pointers into the
    // text.
    EXPECT_EQ(last == nullptr ? -1 : last - text, scan.lastSeparator);
    EXPECT_EQ(LastChar(text) - text, scan.lastChar);
}

// In "C:\a/b" the backslash is at 2, the slash at 4 and the final "b" at 5, so both kinds of
// separator count. For the empty text LastChar answers the start itself.
INSTANTIATE_TEST_SUITE_P(CodePage1252, PathScans,
                         ::testing::Values(ScanCase{"", 0, -1, 0}, ScanCase{"abc", 3, -1, 2}, ScanCase{"C:", 2, -1, 1},
                                           ScanCase{"C:\\a/b", 2, 4, 5}, ScanCase{"\\", 0, 0, 0}));

class DoubleByteScans : public MachineTest {
protected:
    // The base set-up runs before the code page is changed, and both are done before a test body
    // scans anything.
    void SetUp() override {
        MachineTest::SetUp();
        SetMachineSetting("machine", "ansi_codepage", "932");
    }
};

// 0x95 0x5C is one character of code page 932 whose trail byte is a backslash.
const char kTrailBackslash[] = "C:\\\x95\x5C";

// The bytes lie at 0 to 4 and the terminator at 5. Scans from offset 3 begin on the lead byte and
// step over the pair, so they end at 5; a start at 4 would land inside the character. The last
// real separator is the one at 2, and the last character begins at 3, not at 4.
TEST_F(DoubleByteScans, TrailByteIsNoSeparator) {
    EXPECT_EQ(FindSeparator(kTrailBackslash + 3) - kTrailBackslash, 5);
    EXPECT_EQ(FindLastSeparator(kTrailBackslash) - kTrailBackslash, 2);
    EXPECT_EQ(FindChar(kTrailBackslash + 3, '\\') - kTrailBackslash, 5);
    EXPECT_EQ(FindLastChar(kTrailBackslash, '\\') - kTrailBackslash, 2);
    EXPECT_EQ(LastChar(kTrailBackslash) - kTrailBackslash, 3);
}

// The path already ends in the byte 0x5C, so a check of the last byte alone would add nothing.
TEST_F(DoubleByteScans, AppendBackslashAfterTrailByteBackslash) {
    char path[16] = "C:\\\x95\x5C";
    AppendBackslash(path);
    EXPECT_STREQ(path, "C:\\\x95\x5C\\");
}

struct AppendCase {
    const char* before;
    const char* after;
};

class AppendBackslashes : public MachineTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendBackslashes, EndInOneSeparator) {
    char path[32];
    lstrcpyA(path, GetParam().before);
    AppendBackslash(path);
    EXPECT_STREQ(path, GetParam().after);
}

// A closing slash is kept as it is and not turned into a backslash, and an empty path becomes a
// lone backslash.
INSTANTIATE_TEST_SUITE_P(Paths, AppendBackslashes,
                         ::testing::Values(AppendCase{"C:", "C:\\"}, AppendCase{"C:\\", "C:\\"},
                                           AppendCase{"C:/", "C:/"}, AppendCase{"", "\\"},
                                           AppendCase{"C:\\Kovalt", "C:\\Kovalt\\"}));

TEST(CharacterTests, DriveLettersAndSeparators) {
    EXPECT_EQ(IsDriveLetter('a'), 1);
    EXPECT_EQ(IsDriveLetter('Z'), 1);
    EXPECT_EQ(IsDriveLetter('1'), 0);
    EXPECT_EQ(IsDriveLetter(0xE9), 0);  // é is a letter, but not an ASCII one
    EXPECT_EQ(IsSeparator('/'), 1);
    EXPECT_EQ(IsSeparator('\\'), 1);
    EXPECT_EQ(IsSeparator(':'), 0);
}

// FindLastChar answers null for a zero byte although the string ends in one. FindChar reports a
// miss by answering the terminator, at offset 5 here, so its result can be used without a null
// check.
TEST(CharacterTests, FindCharNeverMatchesTheTerminator) {
    const char text[] = "a.b.c";
    EXPECT_EQ(FindLastChar(text, 0), nullptr);
    EXPECT_EQ(FindLastChar(text, '.') - text, 3);
    EXPECT_EQ(FindChar(text, 'x') - text, 5);
}

}  // namespace
