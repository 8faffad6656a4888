// The scripted user in a drain of the queue: clicks reach the visible
// modeless window, and the waits hold the lines until a control shows what
// they wait for: wait-meter a percentage, wait-text a text, as the controls
// painted them (a gauge of the program's own is asked nothing).
#include <cstdio>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

constexpr UINT kSetPosition = WM_USER + 2;

// A gauge that paints its position as a percentage; it answers no message of
// its own but the one that sets it.
LRESULT CALLBACK GaugeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetPosition) {
        SetWindowLongA(window, 4, static_cast<LONG>(wParam));
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d%%", static_cast<int>(GetWindowLongA(window, 4)));
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    TextOutA(dc, 2, 0, text, length);
    EndPaint(window, &paint);
    return 0;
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
        WNDCLASSA gauge{};
        gauge.lpfnWndProc = GaugeProcedure;
        gauge.cbWndExtra = 8;
        gauge.lpszClassName = "Gauge";
        ASSERT_NE(RegisterClassA(&gauge), 0);
        cancelled = false;
    }

    // Shows a progress window, moves its gauge step by step, names the step's
    // file and drains the queue after each step; answers the position at
    // which Cancel arrived.
    int RunWork(int steps) {
        DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 19, 188, 70, "");
        layout.Font(8, "MS Shell Dlg")
            .Item({"Static", "", 104, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 18, 188, 8})
            .Item({"gauge", "", 100, WS_CHILD | WS_VISIBLE | WS_BORDER, 16, 30, 156, 12})
            .Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
        HWND progress = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, ProgressProcedure, 0);
        ShowWindow(progress, SW_SHOW);
        int cancelledAt = -1;
        for (int position = 0; position <= steps && cancelledAt < 0; ++position) {
            SendDlgItemMessageA(progress, 100, kSetPosition, static_cast<WPARAM>(position), 0);
            SetDlgItemTextA(progress, 104, ("file " + std::to_string(position) + ".txt").c_str());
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

TEST_F(ScriptedUser, WaitTextHoldsTheClickUntilTheControlShowsIt) {
    winhost::testing::ScriptUser({"wait-text 104 file 7.txt", "click 2"});
    EXPECT_EQ(RunWork(10), 7);
}

TEST_F(ScriptedUser, WaitTextReadsWhatTheControlShowsNowNotWhatItOnceShowed) {
    winhost::testing::ScriptUser({"wait-meter 5", "wait-text 104 file 3.txt", "click 2"});
    EXPECT_EQ(RunWork(10), -1);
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
