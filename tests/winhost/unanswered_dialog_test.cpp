// A modal dialog that no user, message or timer can move on: it gets Cancel
// as Escape gives it, its procedure decides the end code, and a dialog that
// refuses Cancel ends the program rather than end with a code of winhost's.
#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

constexpr INT_PTR kCancelledBySetup = 1006;

struct Refusals {
    int cancelsRefused = 0;  // Cancel commands ignored before one ends the dialog; -1: all
    bool disableOk = false;
    bool disableCancel = false;
    int cancelsSeen = 0;
};

INT_PTR CALLBACK CountingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* refusals = reinterpret_cast<Refusals*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        refusals = reinterpret_cast<Refusals*>(lParam);
        if (refusals->disableOk) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        if (refusals->disableCancel) EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL) {
            ++refusals->cancelsSeen;
            if (refusals->cancelsRefused < 0 || refusals->cancelsSeen <= refusals->cancelsRefused) return TRUE;
            EndDialog(dialog, kCancelledBySetup);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

class UnansweredDialog : public MachineTest {
protected:
    void TearDown() override {
        unsetenv("WINHOST_USER");
        MachineTest::TearDown();
    }
    static void BecomeConsole() {
        setenv("WINHOST_USER", "console", 1);
        winhost::testing::ResetProcess();
    }
    INT_PTR Run(Refusals& refusals) {
        return DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, CountingProcedure,
                                       reinterpret_cast<LPARAM>(&refusals));
    }
    DialogTemplateWriter layout = FolderDialogTemplate();
};

TEST_F(UnansweredDialog, TheConsolesDialogGetsCancelAndItsProcedureChoosesTheEnd) {
    BecomeConsole();
    Refusals refusals;
    EXPECT_EQ(Run(refusals), kCancelledBySetup);
    EXPECT_EQ(refusals.cancelsSeen, 1);
}

// The scripted user without lines presses Enter (OK is disabled) and Escape;
// a procedure that ignored that Escape gets one more Cancel from winhost.
TEST_F(UnansweredDialog, APassedOverEscapeIsFollowedByOneMoreCancel) {
    winhost::testing::ScriptUser({});
    Refusals refusals;
    refusals.disableOk = true;
    refusals.cancelsRefused = 1;
    EXPECT_EQ(Run(refusals), kCancelledBySetup);
    EXPECT_EQ(refusals.cancelsSeen, 2);
}

TEST_F(UnansweredDialog, ADisabledCancelButtonIsNotPassedBy) {
    BecomeConsole();
    EXPECT_EXIT(
        {
            Refusals refusals;
            refusals.disableCancel = true;
            Run(refusals);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "nobody can answer dialog");
}

TEST_F(UnansweredDialog, ADialogThatRefusesCancelEndsTheProgramNotWithAMadeUpCode) {
    BecomeConsole();
    EXPECT_EXIT(
        {
            Refusals refusals;
            refusals.cancelsRefused = -1;
            Run(refusals);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "Cancel did not end it; the program ends");
}

}  // namespace
