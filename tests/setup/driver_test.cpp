// The driver's early exits, run in this process: each ends the run with its
// box and the exit code 0, and the running-product check repeats on Retry.
#include <string>

#include "setup/setup_driver.h"
#include "setup_fixture.h"

namespace {

// RunSetup runs inside the test process, so a test can prepare windows and user answers before
// Run, and afterwards read both SetupState and the transcript.
class Driver : public SetupTest {
protected:
    int Run() {
        // The reset comes before the run and not after it, so that no earlier run's state leaks in
        // and the state this run leaves can still be checked.
        ResetSetupState();
        return RunSetup(GetModuleHandleA(nullptr), "");
    }
    std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const std::string& box : Boxes()) {
            // The 8 skips the characters of "text":" itself. The text ends where the style field
            // begins, so this relies on style following text in the line. Escapes are kept, which
            // is why expected texts hold a backslash and an n for a line break.
            size_t at = box.find("\"text\":\"") + 8;
            texts.push_back(box.substr(at, box.find("\",\"style\"") - at));
        }
        return texts;
    }
};

TEST_F(Driver, UnsupportedWindowsEndsAfter1052) {
    SetMachineSetting("machine", "version", "3.51.1057");
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "Kovalt cannot be installed under this version of Windows");
    EXPECT_NE(Boxes()[0].find("\"caption\":\"Kovalt Setup\""), std::string::npos);
}

TEST_F(Driver, RunningProductRetriedThenCancelled) {
    // The window stays open through all three answers, so each Retry finds the product again and
    // shows another box. Two retries and a cancel make three boxes.
    HWND product = MakeTopLevelWindow("KovaltWClass");
    winhost::testing::ScriptUser({"box retry", "box retry", "box cancel"});
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const std::string& box : boxes) {
        EXPECT_NE(box.find("Setup cannot install Kovalt now because another version of Kovalt is running."),
                  std::string::npos);
        EXPECT_NE(box.find("\"style\":[\"MB_RETRYCANCEL\",\"MB_ICONERROR\"]"), std::string::npos) << box;
        EXPECT_NE(box.find("\"owner\":\"none\""), std::string::npos);
    }
    DestroyWindow(product);
}

TEST_F(Driver, ProductClosedBeforeRetryGoesOnToTheDialog) {
    HWND product = MakeTopLevelWindow("Kovalt2WClass");
    // The product's window is destroyed before Retry is answered, so the next check finds nothing
    // running. Waits other than boxes are passed on, which leaves the dialog to the scripted
    // click.
    winhost::testing::ScriptUserCallback([product](const winhost::testing::UserWait& wait) -> std::string {
        if (wait.kind != winhost::testing::UserWait::Kind::Box) return "pass";
        DestroyWindow(product);
        return "box retry";
    });
    // This click ends the dialog without an installation, which brings up the second box.
    winhost::testing::ScriptUser({"click 2"});
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> texts = BoxTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "The software has not been successfully installed.\\nYou must run Setup again before using the software.");
    EXPECT_NE(Boxes()[1].find("MB_TASKMODAL"), std::string::npos) << Boxes()[1];
    EXPECT_NE(Boxes()[1].find("MB_ICONINFORMATION"), std::string::npos);
}

TEST_F(Driver, FileManagerExtensionStillLoadedEndsTheRun) {
    SeedFile("C:\\Kovalt\\kvfm.dll", "MZ");
    WritePrivateProfileStringA("AddOns", "Kovalt", "C:\\Kovalt\\kvfm.dll", "winfile.ini");
    HWND fileManager = MakeTopLevelWindow("WFS_Frame");
    // The extension is kept open until the run has ended, so it is still in use when the setup
    // looks at it.
    HFILE held = _lopen("C:\\Kovalt\\kvfm.dll", OF_READ | OF_SHARE_DENY_NONE);
    EXPECT_EQ(Run(), 0);
    _lclose(held);
    ASSERT_EQ(BoxTexts().size(), 1u);
    // A search that may match only at position 0 tests how the text begins and leaves the rest of
    // the message open.
    EXPECT_EQ(BoxTexts()[0].rfind("The Kovalt installation procedure can not close", 0), 0u);
    for (const std::string& line : winhost::testing::Transcript()) {
        EXPECT_EQ(line.find("\"event\":\"dialog\""), std::string::npos) << line;
    }
    DestroyWindow(fileManager);
}

TEST_F(Driver, CaptionAndSuggestionReachTheDialog) {
    winhost::testing::ScriptUser({"click 2"});
    EXPECT_EQ(Run(), 0);
    EXPECT_STREQ(SetupState.caption, "Kovalt Setup");
    EXPECT_STREQ(SetupState.defaultFolder, "C:\\Program Files\\Kovalt");
    bool suggested = false;
    for (const std::string& line : winhost::testing::Transcript()) {
        // The whole line is compared, with backslashes doubled as the transcript writes them. Once
        // a line has matched, later ones cannot clear the flag.
        suggested |= line == "{\"event\":\"text\",\"dialog\":100,\"id\":101,\"text\":\"C:\\\\Program Files\\\\Kovalt\"}";
    }
    EXPECT_TRUE(suggested);
}

}  // namespace
