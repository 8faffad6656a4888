// What the install-folder dialog checks before it makes the folder: a help
// file that cannot be written, the 16-bit edition in the folder, the
// companion files and the payload archive of the distribution.
#include <filesystem>

#include "install_dir_fixture.h"
#include "setup/setup_state.h"

namespace {

namespace fs = std::filesystem;

// Plays a scripted user against the install-folder dialog and checks its result, the message boxes
// and the files left behind. Each test first prepares the target folder or the distribution, then
// hands over the script, and only then calls RunDialog, which returns once the dialog has ended. A
// script types the folder into control 101, clicks button 1 and answers the expected boxes; where
// the folder is refused, a click on button 2 follows and the result is 1006. An accepted folder
// gives IDOK.
constexpr char kReadOnly[] =
    "\"Install To\" folder appears to be read-only or write protected.  Please specify a different folder.";

// The help file stands for the whole folder: a read-only one refuses the
// folder although the folder itself takes new files.
TEST_F(InstallDirTest, ReadOnlyHelpFileInAWritableFolderRefusesTheFolder) {
    SeedFile("D:\\Kovalt\\kovalt.hlp", "help");
    fs::permissions(Host("D:\\Kovalt\\kovalt.hlp"), fs::perms::owner_write, fs::perm_options::remove);
    SeedFile("D:\\Kovalt\\probe.txt", "the folder takes new files");
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1", "box ok", "click 2"});

    EXPECT_EQ(RunDialog(), 1006);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, "100");
    EXPECT_EQ(Boxes()[0].caption, "Kovalt Setup");
    EXPECT_EQ(Boxes()[0].text, kReadOnly);
    EXPECT_EQ(Boxes()[0].style, "MB_OK MB_ICONERROR");
    // The stub DLL is absent, so the refusal came before anything was installed in the folder.
    EXPECT_EQ(FileAt("D:\\Kovalt\\KVSHLSTB.DLL"), "(missing)");
}

TEST_F(InstallDirTest, HelpFileHeldByAnotherProgramRefusesTheFolder) {
    SeedFile("D:\\Kovalt\\kovalt.hlp", "help");
    // This sharing mode lets others read and write but not delete, so a refusal means that the
    // check asks for more than a shared open. The holder keeps the file for 10 seconds by default,
    // and the dialog must be done by then.
    HeldFile held(BinaryPath("winhost_hold_file"), "D:\\Kovalt\\kovalt.hlp", OF_READ | OF_SHARE_DENY_NONE);
    // The constructor waits for the holder's first line, so from here on the file is known to be
    // open before the dialog starts.
    ASSERT_EQ(held.Status(), "ready");
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1", "box ok", "click 2"});

    DWORD start = GetTickCount();
    EXPECT_EQ(RunDialog(), 1006);
    // The refusal may not come at once: at least 250 ms must pass. Unsigned subtraction stays
    // right if the tick count wraps, as from 0xFFFFFFF0 to 0x10A, which gives 282.
    EXPECT_GE(GetTickCount() - start, 250u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kReadOnly);
}

TEST_F(InstallDirTest, WritableHelpFileLetsTheFolderPass) {
    SeedFile("D:\\Kovalt\\kovalt.hlp", "help");
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_TRUE(Boxes().empty());
    // Testing for write access must not change or empty the file.
    EXPECT_EQ(FileAt("D:\\Kovalt\\kovalt.hlp"), "help");
}

// The 16-bit edition: two questions, both answered Yes, before its program
// goes; any other answer leaves everything as it was.
struct SixteenBitCase {
    // One answer for each box that should appear, so the length of the list is also the expected
    // number of boxes.
    std::vector<std::string> answers;
    INT_PTR result;
    bool programKept;
};

// GoogleTest finds this by argument type and uses it to describe the parameter, so it has to stay
// in the namespace of SixteenBitCase.
void PrintTo(const SixteenBitCase& test, std::ostream* out) {
    for (const std::string& answer : test.answers) *out << answer << ' ';
}

class SixteenBitEdition : public InstallDirTest, public ::testing::WithParamInterface<SixteenBitCase> {};

TEST_P(SixteenBitEdition, IsDeletedOnlyAfterTwoYeses) {
    const SixteenBitCase& test = GetParam();
    SeedFile("D:\\Apps\\Kovalt\\kovalt.exe", "MZ 16-bit");
    SeedFile("D:\\Apps\\Kovalt\\kovalt.ini", "[16-bit]");
    // The folder is typed with a trailing backslash, while the second box below must show it
    // without one.
    std::vector<std::string> lines = {"type 101 D:\\Apps\\Kovalt\\", "click 1"};
    for (const std::string& answer : test.answers) lines.push_back("box " + answer);
    // Closes the dialog after a refusal. With two yeses the expected result is IDOK, which this
    // click does not give.
    lines.push_back("click 2");
    winhost::testing::ScriptUser(lines);

    EXPECT_EQ(RunDialog(), test.result);
    std::vector<ShownBox> boxes = Boxes();
    // Stops the test on a wrong count, before boxes[0] is read.
    ASSERT_EQ(boxes.size(), test.answers.size());
    EXPECT_EQ(boxes[0].owner, "100");
    EXPECT_EQ(boxes[0].caption, "Kovalt Setup");
    EXPECT_NE(boxes[0].text.find("contains the 16-bit Windows 3.1 version of Kovalt"), std::string::npos);
    // The second button is the default, so pressing Enter without reading means No.
    EXPECT_EQ(boxes[0].style, "MB_YESNO MB_ICONERROR MB_DEFBUTTON2");
    if (boxes.size() > 1) {
        EXPECT_EQ(boxes[1].owner, "100");
        EXPECT_NE(boxes[1].text.find("from the folder\n\n\tD:\\Apps\\Kovalt\n\n"), std::string::npos);
        EXPECT_EQ(boxes[1].style, "MB_YESNO MB_ICONQUESTION");
    }
    EXPECT_EQ(FileAt("D:\\Apps\\Kovalt\\kovalt.exe") != "(missing)", test.programKept);
    // Only the program may go; the settings file stays whatever the answers were.
    EXPECT_EQ(FileAt("D:\\Apps\\Kovalt\\kovalt.ini"), "[16-bit]");
    // The stub DLL must be there exactly when the folder was accepted.
    EXPECT_EQ(FileAt("D:\\Apps\\Kovalt\\KVSHLSTB.DLL") != "(missing)", test.result == IDOK);
}

// A first "no" has to end the questions, so that case lists a single answer and expects a single
// box.
INSTANTIATE_TEST_SUITE_P(InstallDir, SixteenBitEdition,
                         ::testing::Values(SixteenBitCase{{"no"}, 1006, true},
                                           SixteenBitCase{{"yes", "no"}, 1006, true},
                                           SixteenBitCase{{"yes", "yes"}, IDOK, false}));

// The distribution is checked before the folder is made: a refused
// distribution leaves no new folder behind.
TEST_F(InstallDirTest, MissingCompanionFileIsNamedAndTheFolderNotMade) {
    ASSERT_TRUE(DeleteFileA("C:\\Dist\\KOVALT.TXT"));
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1", "box ok", "click 2"});

    EXPECT_EQ(RunDialog(), 1006);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, "100");
    EXPECT_EQ(Boxes()[0].text,
              "Cannot find required file KOVALT.TXT.  Please verify that the file exists on the installation disk.");
    EXPECT_EQ(Boxes()[0].style, "MB_OK MB_ICONERROR");
    EXPECT_FALSE(HostExists(Host("D:\\Kovalt")));
}

TEST_F(InstallDirTest, CompanionFileOneTickAwayFromSetupTimeIsRefused) {
    FILETIME later = DistributionTime();
    // One tick of a FILETIME is 100 nanoseconds, so the comparison may allow no tolerance. Only
    // the low half is raised, which is one tick later unless that half is already at its maximum.
    ++later.dwLowDateTime;
    StampDistributionFile("C:\\Dist\\LICENSE.TXT", later);
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1", "box ok", "click 2"});

    EXPECT_EQ(RunDialog(), 1006);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, "100");
    EXPECT_EQ(Boxes()[0].text,
              "Date/time stamp on the file LICENSE.TXT does not match the date/time stamp on SETUP.EXE.");
    EXPECT_EQ(Boxes()[0].style, "MB_OK MB_ICONERROR");
    EXPECT_FALSE(HostExists(Host("D:\\Kovalt")));
}

// Its box has no owner and no caption of its own: the system's title.
TEST_F(InstallDirTest, MissingPayloadArchiveIsReportedUnderTheSystemsTitle) {
    ASSERT_TRUE(DeleteFileA("C:\\Dist\\setup.kv"));
    DialogLook after;
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1", "box ok"});
    // The last click is passed here instead of standing in the script, so that after can record
    // the dialog between the closed box and that click.
    LookThen(after, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].owner, "none");
    EXPECT_EQ(Boxes()[0].caption, "Error");
    EXPECT_EQ(Boxes()[0].text, "setup.kv is missing");
    EXPECT_EQ(Boxes()[0].style, "MB_OK");
    // The refusal leaves the typed folder and an enabled OK button, so the user can try again.
    EXPECT_EQ(after.edit, "D:\\Kovalt");
    EXPECT_TRUE(after.okEnabled);
    EXPECT_FALSE(HostExists(Host("D:\\Kovalt")));
}

}  // namespace
