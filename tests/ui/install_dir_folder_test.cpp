// The folder text of the install-folder dialog: the forms it takes and how
// it trims them, the forms it refuses, the source folder, a folder that
// cannot be made, and the folder entered as the current directory.
#include <filesystem>

#include "install_dir_fixture.h"
#include "setup/setup_state.h"

namespace {

struct AcceptedCase {
    const char* typed;
    const char* plain;    // the folder as messages and the extraction name it
    const char* slash;    // the form that file names are appended to
    const char* current;  // the current directory afterwards
};

void PrintTo(const AcceptedCase& test, std::ostream* out) { *out << test.typed; }

class AcceptedFolder : public InstallDirTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedFolder, IsTrimmedCreatedEnteredAndGetsTheStubDll) {
    const AcceptedCase& test = GetParam();
    winhost::testing::ScriptUser({std::string("type 101 ") + test.typed, "click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(Boxes(), std::vector<ShownBox>{});
    EXPECT_STREQ(SetupState.installFolder, test.plain);
    EXPECT_STREQ(SetupState.installFolderSlash, test.slash);
    EXPECT_EQ(CurrentDirectory(), test.current);
    EXPECT_EQ(FileAt((std::string(test.current) + (std::string(test.current).back() == '\\' ? "" : "\\") +
                      "KVSHLSTB.DLL").c_str()).substr(0, 2),
              "MZ");
}

INSTANTIATE_TEST_SUITE_P(
    InstallDir, AcceptedFolder,
    ::testing::Values(
        // A drive letter and colon alone is the drive's root.
        AcceptedCase{"D:", "D:\\", "D:\\", "D:\\"},
        AcceptedCase{"D:\\", "D:", "D:\\", "D:\\"},
        AcceptedCase{"E:\\Kovalt\\", "E:\\Kovalt", "E:\\Kovalt\\", "E:\\Kovalt"},
        // Only one trailing separator is removed.
        AcceptedCase{"E:\\Kovalt\\\\", "E:\\Kovalt\\", "E:\\Kovalt\\", "E:\\Kovalt"},
        // A forward slash is a separator too; the added one is a backslash.
        AcceptedCase{"E:/Kovalt/", "E:/Kovalt", "E:/Kovalt\\", "E:\\Kovalt"},
        // Drive-relative: made below the drive's current folder, then named in
        // full, since e:foo\x would mean E:\foo\foo\x once E:\foo is current.
        AcceptedCase{"e:foo", "E:\\foo", "E:\\foo\\", "E:\\foo"},
        // Missing parents are made on the way.
        AcceptedCase{"D:\\Programs\\Tools\\Kovalt", "D:\\Programs\\Tools\\Kovalt", "D:\\Programs\\Tools\\Kovalt\\",
                     "D:\\Programs\\Tools\\Kovalt"}));

// A folder text that the dialog refuses with one message, staying open with
// the text as it was typed.
struct RefusedCase {
    const char* typed;
    const char* text;
    const char* style;
    const char* shown = nullptr;  // the edit's text in the ANSI code page, when not the typed one
};

void PrintTo(const RefusedCase& test, std::ostream* out) { *out << test.typed; }

class RefusedFolder : public InstallDirTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFolder, ShowsItsMessageAndLeavesTheDialogAsItWas) {
    const RefusedCase& test = GetParam();
    SeedFile("C:\\Taken", "a file where the folder would go");
    std::string before = CurrentDirectory();
    DialogLook after;
    winhost::testing::ScriptUser({std::string("type 101 ") + test.typed, "click 1", "box ok"});
    LookThen(after, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    EXPECT_EQ(Boxes(), (std::vector<ShownBox>{{"100", "Kovalt Setup", test.text, test.style, "ok"}}));
    ASSERT_TRUE(after.seen);
    EXPECT_EQ(after.edit, test.shown != nullptr ? test.shown : test.typed);
    EXPECT_TRUE(after.okEnabled);
    EXPECT_TRUE(after.editEnabled);
    EXPECT_TRUE(after.cancelEnabled);
    EXPECT_EQ(CurrentDirectory(), before);
}

constexpr char kInvalid[] = "Invalid destination folder";
constexpr char kSameAsSource[] =
    "\"Install To\" folder must be different than \"Install From\" folder.  Please specify a different folder.";

INSTANTIATE_TEST_SUITE_P(
    InstallDir, RefusedFolder,
    ::testing::Values(
        RefusedCase{"D", kInvalid, "MB_OK MB_ICONERROR"},
        RefusedCase{"\\Kovalt", kInvalid, "MB_OK MB_ICONERROR"},
        RefusedCase{"\\/srv/apps", kInvalid, "MB_OK MB_ICONERROR"},
        RefusedCase{"1:\\Kovalt", kInvalid, "MB_OK MB_ICONERROR"},
        RefusedCase{"DD:\\Kovalt", kInvalid, "MB_OK MB_ICONERROR"},
        // A letter of the code page that is not ASCII is no drive letter.
        RefusedCase{"\xC3\x84:\\Kovalt", kInvalid, "MB_OK MB_ICONERROR", "\xC4:\\Kovalt"},
        // The distribution folder itself, in another letter case.
        RefusedCase{"c:\\DIST", kSameAsSource, "MB_OK MB_ICONERROR"},
        RefusedCase{"C:\\dist\\", kSameAsSource, "MB_OK MB_ICONERROR"},
        // ... and in other spellings of its full name.
        RefusedCase{"C:/Dist/", kSameAsSource, "MB_OK MB_ICONERROR"},
        RefusedCase{"c:dist", kSameAsSource, "MB_OK MB_ICONERROR"},
        RefusedCase{"C:\\Kovalt\\..\\Dist", kSameAsSource, "MB_OK MB_ICONERROR"},
        RefusedCase{"C:\\Taken\\Kovalt",
                    "The C:\\Taken\\Kovalt folder cannot be created.\nEnter another folder or try another drive.",
                    "MB_OK MB_ICONINFORMATION"},
        // The message names the folder without its trailing separator.
        RefusedCase{"Q:\\Kovalt\\",
                    "The Q:\\Kovalt folder cannot be created.\nEnter another folder or try another drive.",
                    "MB_OK MB_ICONINFORMATION"}));

// Two leading separators of either kind are taken as a network name without
// a look at the server: they pass the form test. A folder on an existing
// share is made and entered like any other; one on a server that does not
// exist fails only where the folder is entered.
TEST_F(InstallDirTest, TwoLeadingSeparatorsPassTheFormTestWhateverTheServer) {
    std::filesystem::create_directories(MachineFolder() + "/unc/srv/apps");
    winhost::testing::ScriptUser({"type 101 \\\\srv\\apps\\Kovalt", "click 1"});
    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(Boxes(), std::vector<ShownBox>{});
    EXPECT_STREQ(SetupState.installFolder, "\\\\srv\\apps\\Kovalt");
    EXPECT_STREQ(SetupState.installFolderSlash, "\\\\srv\\apps\\Kovalt\\");
    EXPECT_EQ(CurrentDirectory(), "\\\\srv\\apps\\Kovalt");
    EXPECT_EQ(FileAt("\\\\srv\\apps\\Kovalt\\KVSHLSTB.DLL").substr(0, 2), "MZ");
    EXPECT_TRUE(HostExists(MachineFolder() + "/unc/srv/apps/Kovalt"));

    winhost::testing::ScriptUser({"type 101 //nowhere/share/Kovalt", "click 1", "box ok", "click 2"});
    EXPECT_EQ(RunDialog(), 1006);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes().back().text,
              "The //nowhere/share/Kovalt folder cannot be created.\nEnter another folder or try another drive.");
}

// The estimate that sizes the progress meter: every byte of the companion
// files and of setup.kv, in whole kilobytes (131071 bytes are 127 KB, not
// 128). A second OK after a refused folder counts afresh.
TEST_F(InstallDirTest, EstimateCountsTheDistributionInWholeKilobytesOnEachOk) {
    winhost::testing::ScriptUser({"type 101 Q:\\Kovalt", "click 1", "box ok", "type 101 D:\\Kovalt", "click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "The Q:\\Kovalt folder cannot be created.\nEnter another folder or try another drive.");
    EXPECT_EQ(SetupState.totalKB, kDistributionBytes / 1024);
    EXPECT_EQ(SetupState.totalKB, 127u);
}

TEST_F(InstallDirTest, ExistingFolderIsEnteredAndItsFilesKept) {
    SeedFile("D:\\Kovalt\\notes.txt", "mine");
    winhost::testing::ScriptUser({"type 101 D:\\Kovalt", "click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(CurrentDirectory(), "D:\\Kovalt");
    EXPECT_EQ(FileAt("D:\\Kovalt\\notes.txt"), "mine");
}

TEST_F(InstallDirTest, SuggestedFolderIsShownAndTakenAsItStands) {
    DialogLook first;
    LookThen(first, "click 1");

    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_EQ(first.edit, "C:\\Program Files\\Kovalt");
    EXPECT_EQ(CurrentDirectory(), "C:\\Program Files\\Kovalt");
    EXPECT_EQ(FileAt("C:\\Program Files\\Kovalt\\KVSHLSTB.DLL").substr(0, 2), "MZ");
}

}  // namespace
