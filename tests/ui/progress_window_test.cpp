// The progress window: the file name, the Meter driven by PDM_PROGRESS, and
// the confirmed Cancel answered through the dialog's message result.
#include <string>

#include "machine_fixture.h"
#include "resource.h"
#include "setup/setup_state.h"
#include "ui/progress_window.h"

namespace {

// Each test gets a fresh hidden progress dialog and drives it synchronously with SendMessageA, so
// the effects of a message can be checked on the next line.
class ProgressWindow : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The reset comes first because the instance and caption stored below are part of the same
        // SetupState. The Meter's window class must be registered before the dialog is created,
        // since a dialog with a control of an unknown class normally fails to be created.
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
        RegisterMeterClass(SetupState.instance);
        window_ = CreateDialogParamA(SetupState.instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
        ASSERT_NE(window_, nullptr);
        SetupState.progressWindow = window_;
    }
    void TearDown() override {
        DestroyWindow(window_);
        MachineTest::TearDown();
    }

    // The answer is the dialog's message result: 0 to carry on, 1 once a cancel has been
    // confirmed.
    LRESULT Progress(WPARAM units) { return SendMessageA(window_, PDM_PROGRESS, units, 0); }
    LRESULT MeterPosition() { return SendDlgItemMessageA(window_, ID_METER, MTM_GETPOS, 0, 0); }
    std::string CurrentFile() {
        char text[64] = {};
        GetDlgItemTextA(window_, ID_CURFILE, text, sizeof text);
        return text;
    }

    HWND window_ = nullptr;
};

TEST_F(ProgressWindow, CreatedHiddenWithTheCaptionAndItsMeter) {
    EXPECT_FALSE(IsWindowVisible(window_));
    char title[32] = {};
    GetWindowTextA(window_, title, sizeof title);
    EXPECT_STREQ(title, "Kovalt Setup");
    // 50 is the position a new Meter starts with, so creating the dialog has not moved it.
    EXPECT_EQ(MeterPosition(), 50);
    RECT rect;
    GetWindowRect(window_, &rect);
    EXPECT_EQ(rect.left, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2);
}

struct ProgressCase {
    WPARAM units;
    DWORD bytesCopied;
    LRESULT position;
};

class ProgressPositions : public ProgressWindow, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ProgressPositions, AddWholeUnitsOfCopiedBytes) {
    SetupState.bytesCopied = GetParam().bytesCopied;
    EXPECT_EQ(Progress(GetParam().units), 0);
    EXPECT_EQ(MeterPosition(), GetParam().position);
}

// The position is units plus bytesCopied / 10240, rounded down: 7 + 30720 / 10240 = 10, while one
// byte less gives 7 + 2 = 9. In the last case 65535 + 1 = 65536, which reads back as 0 in the
// Meter's 16 bits.
INSTANTIATE_TEST_SUITE_P(Counters, ProgressPositions,
                         ::testing::Values(ProgressCase{7, 30720, 10}, ProgressCase{7, 30719, 9},
                                           ProgressCase{0, 0, 0}, ProgressCase{65535, 10240, 0}));

TEST_F(ProgressWindow, FileNameGoesToItsText) {
    SendMessageA(window_, PDM_SETFILENAME, 0, reinterpret_cast<LPARAM>("kovalt32.ex_"));
    EXPECT_EQ(CurrentFile(), "kovalt32.ex_");
}

TEST_F(ProgressWindow, CancelAnsweredNoChangesNothing) {
    // The answer is scripted first because the confirmation box opens and closes inside the
    // SendMessageA call.
    winhost::testing::ScriptUser({"box no"});
    SendMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(SetupState.cancelRequested, 0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window_, IDCANCEL)));
    EXPECT_EQ(Progress(1), 0);
    std::vector<std::string> transcript = winhost::testing::Transcript();
    ASSERT_FALSE(transcript.empty());
    const std::string& box = transcript.back();
    EXPECT_NE(box.find("\"owner\":300"), std::string::npos) << box;
    // The transcript holds the line break in escaped form, so the search is for a backslash
    // followed by an n.
    EXPECT_NE(box.find("Setup has not completed installing the software.\\nAre you sure you want to cancel?"),
              std::string::npos)
        << box;
    EXPECT_NE(box.find("MB_YESNO"), std::string::npos) << box;
    EXPECT_NE(box.find("MB_ICONQUESTION"), std::string::npos) << box;
}

TEST_F(ProgressWindow, CancelAnsweredYesDisablesCancelAndAnswersEveryProgress) {
    winhost::testing::ScriptUser({"box yes"});
    SendMessageA(window_, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(SetupState.cancelRequested, 1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window_, IDCANCEL)));
    EXPECT_EQ(Progress(1), 1);
    // A second report gets 1 as well: answering does not use up the cancel request.
    EXPECT_EQ(Progress(2), 1);
}

TEST_F(ProgressWindow, ShowingAgainEnablesCancelAndEmptiesTheFileName) {
    // The window is shown before the name is set, because showing it empties the name. The checks
    // after SW_HIDE prove that hiding alone resets nothing, so the later changes come from the
    // second SW_SHOW.
    ShowWindow(window_, SW_SHOW);
    SendMessageA(window_, PDM_SETFILENAME, 0, reinterpret_cast<LPARAM>("readme.htm"));
    EnableWindow(GetDlgItem(window_, IDCANCEL), FALSE);
    ShowWindow(window_, SW_HIDE);
    EXPECT_EQ(CurrentFile(), "readme.htm");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window_, IDCANCEL)));
    ShowWindow(window_, SW_SHOW);
    EXPECT_EQ(CurrentFile(), "");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window_, IDCANCEL)));
}

}  // namespace
