// A script with a mistake cancels the run: the mistake is told with the
// script's name and line, the window in front gets Escape or Cancel and
// every later question the answer that stops. Lines the program never used
// are told when it ends.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

// window_script_probe asks Yes/No, then Retry/Cancel, then OK, and prints the
// three answers.
class ScriptFile : public MachineTest {
protected:
    // Runs the probe with a script file (none when `lines` is null); answers
    // what it printed, its standard error in `errors`.
    std::string RunProbe(const std::vector<std::string>* lines, std::string& errors) {
        std::string script = MachineFolder() + "/input.txt";
        if (lines != nullptr) {
            std::ofstream out(script);
            for (const std::string& line : *lines) out << line << "\n";
        }
        std::string command = "WINHOST_MACHINE='" + MachineFolder() + "' WINHOST_INPUT='" + script + "' '" +
                              BinaryPath("window_script_probe") + "' </dev/null >'" + MachineFolder() +
                              "/out.txt' 2>'" + MachineFolder() + "/errors.txt'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        errors = ReadHostFile(MachineFolder() + "/errors.txt");
        return ReadHostFile(MachineFolder() + "/out.txt");
    }
    std::string Script() const { return MachineFolder() + "/input.txt"; }
};

TEST_F(ScriptFile, AMistakeIsToldWithItsLineAndEveryLaterQuestionIsCancelled) {
    struct Case {
        std::vector<std::string> lines;
        const char* told;  // after "winhost: script FILE:"
    };
    const Case cases[] = {
        {{"press 1"}, "1: unknown command \"press\": press 1"},
        {{"# a comment", "", "box maybe"}, "3: box takes ok, cancel, yes, no, retry, abort or ignore: box maybe"},
        {{"box no", "click 2"}, "2: a message box waits, and a click line cannot answer it: click 2"},
        {{"box retry"}, "1: the message box has no retry button: box retry"},
        {{"box yes", "wait-meter lots"}, "2: wait-meter takes a percentage from 0 to 100: wait-meter lots"},
        {{"box no", "type x C:\\"}, "2: type takes a control id and a text: type x C:\\"},
        {{"box no", "browse C:\\"}, "2: a message box waits, and a browse line cannot answer it: browse C:\\"},
    };
    for (const Case& test : cases) {
        std::string errors;
        // No to the question, Cancel to Retry/Cancel, OK to OK: even a line
        // that came before the mistake is not used.
        EXPECT_EQ(RunProbe(&test.lines, errors), "7 2 1\n") << test.told;
        EXPECT_EQ(errors, "winhost: script " + Script() + ":" + test.told + "; the run is cancelled\n");
    }
}

TEST_F(ScriptFile, AScriptThatCannotBeReadCancelsEveryQuestion) {
    std::string errors;
    EXPECT_EQ(RunProbe(nullptr, errors), "7 2 1\n");
    EXPECT_EQ(errors, "winhost: script " + Script() + ": cannot be read: No such file or directory; the run is cancelled\n");
}

TEST_F(ScriptFile, LinesLeftWhenTheProgramEndsAreTold) {
    std::vector<std::string> lines = {"box yes", "box retry", "box ok", "# more", "box ok", "box ok"};
    std::string errors;
    EXPECT_EQ(RunProbe(&lines, errors), "6 4 1\n");
    EXPECT_EQ(errors, "winhost: script " + Script() + ":5: the program ended before this line was used: box ok\n");
}

TEST_F(ScriptFile, AWholeScriptIsQuiet) {
    std::vector<std::string> lines = {"box no", "  box retry", "box ok", "# done"};
    std::string errors;
    EXPECT_EQ(RunProbe(&lines, errors), "7 4 1\n");
    EXPECT_EQ(errors, "");
}

int questionsAsked = 0;

// A folder dialog whose Cancel asks whether it is meant, as a setup's may.
INT_PTR CALLBACK FolderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IDOK) {
        EndDialog(dialog, 1);
        return TRUE;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        ++questionsAsked;
        if (MessageBoxA(dialog, "Quit?", "Setup", MB_YESNO) == IDYES) EndDialog(dialog, 1006);
        return TRUE;
    }
    return FALSE;
}

using ScriptMistakes = MachineTest;

TEST_F(ScriptMistakes, TheDialogInFrontGetsEscapeAndItsQuestionYes) {
    const std::vector<std::string> scripts[] = {
        {"type 109 C:\\Elsewhere", "click 1"},  // no control 109
        {"box ok", "click 1"},                  // no box waits
        {"browse C:\\", "click 1"},             // no browser waits
        {"click 1x"},
    };
    for (const std::vector<std::string>& script : scripts) {
        winhost::testing::ResetProcess();
        questionsAsked = 0;
        winhost::testing::ScriptUser(script);
        EXPECT_EQ(winhost::testing::DialogBoxWithId(100, FolderDialogTemplate().Bytes(), nullptr, FolderProcedure, 0),
                  1006)
            << script[0];
        EXPECT_EQ(questionsAsked, 1) << script[0];
    }
}

TEST_F(ScriptMistakes, AQuestionThatNoCancelRaisedGetsNo) {
    winhost::testing::ScriptUser({"click 1x"});
    EXPECT_EQ(MessageBoxA(nullptr, "Delete the old version?", "Setup", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Setup", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "Damaged.", "Setup", MB_ABORTRETRYIGNORE), IDABORT);
    EXPECT_EQ(MessageBoxA(nullptr, "Done.", "Setup", MB_OK), IDOK);
}

bool stopped = false;

// A progress window whose Cancel asks first; it stops on Yes.
INT_PTR CALLBACK ProgressProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
        stopped = MessageBoxA(dialog, "Stop?", "Setup", MB_YESNO) == IDYES;
        return TRUE;
    }
    return FALSE;
}

TEST_F(ScriptMistakes, AWrongControlWhileTheProgramWorksCancelsItsWindow) {
    stopped = false;
    winhost::testing::ScriptUser({"click 3", "box no"});
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 19, 188, 70, "Working");
    layout.Font(8, "MS Shell Dlg")
        .Item({"Static", "", 104, WS_CHILD | WS_VISIBLE, 0, 18, 188, 8})
        .Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
    HWND progress = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, ProgressProcedure, 0);
    ShowWindow(progress, SW_SHOW);
    for (int step = 0; step < 5 && !stopped; ++step) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(stopped);
    DestroyWindow(progress);
}

}  // namespace
