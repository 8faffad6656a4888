// The install-folder dialog's controls: its title, OK following the edit,
// Cancel, and the folder browser with the product folder it adds, or no
// Browse button where the shell lacks the browser.
#include <array>

#include "install_dir_fixture.h"
#include "resource.h"

namespace {

// These tests drive the real dialog with queued user steps and then check what it showed and left
// behind. Steps are queued first, because RunDialog returns only when the dialog has ended, and
// they are played in the order queued. LookThen fills a DialogLook by reference while the dialog
// runs, so each look is declared before RunDialog and read after it. "click 1" is OK and "click 2"
// is Cancel, which ends the dialog with 1006.
TEST_F(InstallDirTest, CancelEndsWith1006AndMakesNothing) {
    DialogLook opened;
    LookThen(opened, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    EXPECT_TRUE(Boxes().empty());
    // Comparing the last transcript line also shows that nothing, such as a late message box, was
    // recorded after the dialog ended.
    EXPECT_EQ(winhost::testing::Transcript().back(), "{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}");
    // The suggested folder must not have been created merely by opening the dialog.
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt")));
}

TEST_F(InstallDirTest, DialogCarriesTheCaptionAndStartsReady) {
    std::array<char, 64> title{};
    DialogLook opened;
    winhost::testing::ScriptUserCallback([&title](const winhost::testing::UserWait& wait) {
        GetWindowTextA(wait.window, title.data(), static_cast<int>(title.size()));
        // The empty answer adds no user action; the look queued next reads the controls and does
        // the clicking.
        return std::string();
    });
    LookThen(opened, "click 2");

    RunDialog();
    EXPECT_STREQ(title.data(), "Kovalt Setup");
    EXPECT_EQ(opened.edit, "C:\\Program Files\\Kovalt");
    EXPECT_TRUE(opened.okEnabled);
    EXPECT_TRUE(opened.hasBrowse);
}

TEST_F(InstallDirTest, OkIsEnabledExactlyWhileTheEditHoldsText) {
    DialogLook emptied, oneCharacter;
    // Typing replaces the whole text, so typing nothing clears the suggested folder that the
    // dialog opened with.
    winhost::testing::ScriptUser({"type 101 "});
    LookThen(emptied, "click 1");
    // OK was disabled: the click did nothing and the dialog waits again.
    winhost::testing::ScriptUser({"type 101 D"});
    // This look is reached only if the click on the disabled OK left the dialog open. Ending with
    // Cancel keeps the one-letter folder "D" from being submitted.
    LookThen(oneCharacter, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    EXPECT_EQ(emptied.edit, "");
    EXPECT_FALSE(emptied.okEnabled);
    EXPECT_EQ(oneCharacter.edit, "D");
    EXPECT_TRUE(oneCharacter.okEnabled);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(InstallDirTest, EditTakesAtMost259Characters) {
    DialogLook typed;
    winhost::testing::ScriptUser({"type 101 D:\\" + std::string(300, 'k')});
    LookThen(typed, "click 2");

    RunDialog();
    EXPECT_EQ(typed.edit.size(), 259u);
}

// Once the folder is entered the user can no longer change it or cancel;
// the hand-over writes its waiting text into the dialog while an old
// extension DLL is in use, and goes on when it comes free.
TEST_F(InstallDirTest, HandOverLocksTheFolderAndCancelWhileItWaits) {
    SeedFile("D:\\Kovalt\\kvshlex1.dll", "MZ worker");
    HeldFile held(BinaryPath("winhost_hold_file"), "D:\\Kovalt\\kvshlex1.dll", OF_READ | OF_SHARE_DENY_NONE, 900);
    // The file must already be held when the dialog starts, or the hand-over would have nothing to
    // wait for and the waiting text would never appear.
    ASSERT_EQ(held.Status(), "ready");
    HWND dialog = nullptr;
    DialogLook during;
    std::string info;
    bool browseEnabled = false;
    winhost::testing::ScriptUserCallback([&dialog](const winhost::testing::UserWait& wait) {
        // The handle is kept because the later callback runs at a wait of another kind and reads
        // the controls through this variable.
        dialog = wait.window;
        return std::string("type 101 D:\\Kovalt");
    });
    winhost::testing::ScriptUser({"click 1"});
    winhost::testing::ScriptUserCallback([&](const winhost::testing::UserWait& wait) {
        // "pass" leaves the step queued for a later wait. Dialog and box waits are skipped this
        // way, and so are drains that come before the waiting text is written.
        if (wait.kind != winhost::testing::UserWait::Kind::Drain) return std::string("pass");
        std::array<char, 256> text{};
        GetDlgItemTextA(dialog, ID_INFOTEXT, text.data(), static_cast<int>(text.size()));
        if (std::string(text.data()).rfind("Please wait", 0) != 0) return std::string("pass");
        info = text.data();
        during.seen = true;
        during.okEnabled = IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE;
        during.editEnabled = IsWindowEnabled(GetDlgItem(dialog, ID_DESTPATH)) != FALSE;
        during.cancelEnabled = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE;
        browseEnabled = IsWindowEnabled(GetDlgItem(dialog, ID_BROWSE)) != FALSE;
        // The user does nothing here; the dialog goes on by itself once the file is released.
        return std::string();
    });

    EXPECT_EQ(RunDialog(), IDOK);
    // The flags in DialogLook start as false, so without this check the three EXPECT_FALSE lines
    // below would pass even if the callback had never seen the waiting text.
    ASSERT_TRUE(during.seen);
    EXPECT_EQ(info, "Please wait a moment while the Kovalt Shell Extension is unloaded.");
    EXPECT_FALSE(during.editEnabled);
    EXPECT_FALSE(during.okEnabled);
    EXPECT_FALSE(during.cancelEnabled);
    // The lock covers the edit, OK and Cancel but not the Browse button.
    EXPECT_TRUE(browseEnabled);
    // FileAt answers "(missing)" for an absent file, so comparing the first two bytes also proves
    // that the stub DLL was written.
    EXPECT_EQ(FileAt("D:\\Kovalt\\KVSHLSTB.DLL").substr(0, 2), "MZ");
}

// The browser's choice goes into the edit; a folder that is not the
// product's own gets a Kovalt folder below it.
struct BrowseCase {
    const char* chosen;
    const char* edit;
};

void PrintTo(const BrowseCase& test, std::ostream* out) { *out << test.chosen; }

class BrowseResult : public InstallDirTest, public ::testing::WithParamInterface<BrowseCase> {};

TEST_P(BrowseResult, GoesIntoTheEditWithTheProductFolder) {
    const BrowseCase& test = GetParam();
    // Seeding a file makes the chosen folder exist on the machine before the browser returns it.
    SeedFile((std::string(test.chosen) + "\\x").c_str(), "");
    DialogLook after;
    // The click opens the browser, and the next step is the answer given inside it. The look that
    // follows waits until the dialog itself is waiting again.
    winhost::testing::ScriptUser({"click 108", std::string("browse ") + test.chosen});
    LookThen(after, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    EXPECT_EQ(after.edit, test.edit);
    // Without this flag the loop would pass when no browse line was recorded at all.
    bool browsed = false;
    for (const std::string& line : winhost::testing::Transcript()) {
        if (line.rfind("{\"event\":\"browse\"", 0) == 0) {
            browsed = true;
            EXPECT_NE(line.find("\"title\":\"Install to:\""), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(browsed);
}

INSTANTIATE_TEST_SUITE_P(InstallDir, BrowseResult,
                         ::testing::Values(BrowseCase{"D:\\Tools", "D:\\Tools\\Kovalt"},
                                           BrowseCase{"E:\\", "E:\\Kovalt"},
                                           BrowseCase{"D:\\Apps\\KOVALT2", "D:\\Apps\\KOVALT2"},
                                           BrowseCase{"D:\\Apps\\kovalt", "D:\\Apps\\kovalt"},
                                           BrowseCase{"D:\\Apps\\kov", "D:\\Apps\\kov\\Kovalt"}));

TEST_F(InstallDirTest, CancelledBrowserLeavesTheEdit) {
    DialogLook after;
    // A folder other than the suggested one is typed first, so the check can tell an untouched
    // edit from one reset to its opening text.
    winhost::testing::ScriptUser({"type 101 D:\\Mine", "click 108", "browse cancel"});
    LookThen(after, "click 2");

    EXPECT_EQ(RunDialog(), 1006);
    EXPECT_EQ(after.edit, "D:\\Mine");
}

TEST_F(InstallDirTest, BrowsedFolderIsInstalledInto) {
    SeedFile("D:\\Tools\\x", "");
    winhost::testing::ScriptUser({"click 108", "browse D:\\Tools", "click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    // The current directory shows that OK took the text the browser had put into the edit, and
    // that the missing Kovalt folder was made and entered.
    EXPECT_EQ(CurrentDirectory(), "D:\\Tools\\Kovalt");
}

// Without any one of the browser's three calls the dialog has no Browse
// button, and the rest works.
class HiddenShellExport : public InstallDirTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HiddenShellExport, RemovesTheBrowseButton) {
    // The setting has to be in place before the dialog opens. With SHGetMalloc as the parameter it
    // reads Shell32.dll!SHGetMalloc, so each case hides one call and leaves the other two
    // available.
    SetMachineSetting("exports", "hide", std::string("Shell32.dll!") + GetParam());
    DialogLook opened;
    LookThen(opened, "type 101 D:\\Kovalt");
    winhost::testing::ScriptUser({"click 1"});

    EXPECT_EQ(RunDialog(), IDOK);
    EXPECT_FALSE(opened.hasBrowse);
    EXPECT_EQ(CurrentDirectory(), "D:\\Kovalt");
}

INSTANTIATE_TEST_SUITE_P(InstallDir, HiddenShellExport,
                         ::testing::Values("SHGetMalloc", "SHBrowseForFolder", "SHGetPathFromIDList"));

}  // namespace
