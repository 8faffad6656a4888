// The scripted user in a drain of the queue: clicks reach the visible
// modeless window, and wait-meter holds the lines until a Meter has got far
// enough.
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

constexpr UINT kSetPosition = WM_USER + 2;
constexpr UINT kGetPosition = WM_USER + 3;

LRESULT CALLBACK MeterProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetPosition) {
        SetWindowLongA(window, 4, static_cast<LONG>(wParam));
        return 0;
    }
    if (message == kGetPosition) return LOWORD(GetWindowLongA(window, 4));
    return DefWindowProcA(window, message, wParam, lParam);
}

bool cancelled = false;

INT_PTR CALLBACK ProgressProcedure(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        cancelled = true;
        return TRUE;
    }
    return FALSE;
}

class ScriptedUser : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        WNDCLASSA meter{};
        meter.lpfnWndProc = MeterProcedure;
        meter.cbWndExtra = 8;
        meter.lpszClassName = "Meter";
        ASSERT_NE(RegisterClassA(&meter), 0);
        cancelled = false;
    }

    // Shows a progress window, moves its Meter step by step and drains the
    // queue after each step; answers the position at which Cancel arrived.
    int RunWork(int steps) {
        DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 19, 188, 70, "");
        layout.Font(8, "MS Shell Dlg")
            .Item({"meter", "", 100, WS_CHILD | WS_VISIBLE | WS_BORDER, 16, 30, 156, 12})
            .Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
        HWND progress = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, ProgressProcedure, 0);
        ShowWindow(progress, SW_SHOW);
        int cancelledAt = -1;
        for (int position = 0; position <= steps && cancelledAt < 0; ++position) {
            SendDlgItemMessageA(progress, 100, kSetPosition, static_cast<WPARAM>(position), 0);
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            if (cancelled) cancelledAt = position;
        }
        DestroyWindow(progress);
        return cancelledAt;
    }
};

TEST_F(ScriptedUser, WaitMeterHoldsTheClickUntilThePositionIsReached) {
    winhost::testing::ScriptUser({"wait-meter 5", "click 2"});
    EXPECT_EQ(RunWork(10), 5);
}

TEST_F(ScriptedUser, ClickWithoutWaitReachesTheFirstDrain) {
    winhost::testing::ScriptUser({"click 2"});
    EXPECT_EQ(RunWork(10), 0);
}

TEST_F(ScriptedUser, BoxLinesWaitForABoxWhileTheQueueIsDrained) {
    winhost::testing::ScriptUser({"box no", "click 2"});
    EXPECT_EQ(RunWork(3), -1);
    EXPECT_EQ(MessageBoxA(nullptr, "Stop?", "Kovalt Setup", MB_YESNO), IDNO);
}

TEST_F(ScriptedUser, CallbackRunsAtADrainAndMayPass) {
    int drainsSeen = 0;
    winhost::testing::ScriptUserCallback([&drainsSeen](const winhost::testing::UserWait& wait) {
        EXPECT_EQ(wait.kind, winhost::testing::UserWait::Kind::Drain);
        return ++drainsSeen < 3 ? std::string("pass") : std::string("click 2");
    });
    EXPECT_EQ(RunWork(10), 2);
}

}  // namespace

namespace {

INT_PTR CALLBACK AcceptingProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam) == IDOK ? 7 : 1006);
        return TRUE;
    }
    return FALSE;
}

using HeldScript = MachineTest;

TEST_F(HeldScript, ModalDialogWaitingBeforeTheMeterGetsItsDefault) {
    winhost::testing::ScriptUser({"wait-meter 5", "click 2"});
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 120, 40, "Question");
    layout.Font(8, "MS Shell Dlg")
        .Item({"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 20, 40, 14})
        .Item({"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 20, 40, 14});
    // The procedure itself ends the dialog: Enter reached it as IDOK.
    EXPECT_EQ(winhost::testing::DialogBoxWithId(100, layout.Bytes(), nullptr, AcceptingProcedure, 0), 7);
}

}  // namespace
