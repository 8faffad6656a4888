// Message boxes: the buttons and default of each style, the answers, the
// default caption, the owner disabled while the box is open, and the box's
// line in the transcript.
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

using MessageBoxes = MachineTest;
using winhost::testing::UserWait;

TEST_F(MessageBoxes, EachStyleShowsItsButtonsAndGivesTheAnswer) {
    struct Case {
        UINT style;
        // Given to ScriptUser as the single scripted answer; a box left without one takes its
        // default button, as MB_DEFBUTTON2 on a Yes/No box gives IDNO.
        const char* script;  // null: nobody answers
        int result;
        // Listed as the style names them; the order is not compared, since both lists are sorted
        // first.
        std::vector<int> buttons;
        const char* transcript;
    };
    const Case cases[] = {
        {MB_OK, nullptr, IDOK, {IDOK},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_OK"],"answer":"ok","unscripted":true})"},
        {MB_OKCANCEL | MB_ICONINFORMATION, "box cancel", IDCANCEL, {IDOK, IDCANCEL},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_OKCANCEL","MB_ICONINFORMATION"],"answer":"cancel","unscripted":false})"},
        {MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2, nullptr, IDNO, {IDYES, IDNO},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_YESNO","MB_ICONERROR","MB_DEFBUTTON2"],"answer":"no","unscripted":true})"},
        {MB_YESNO | MB_ICONQUESTION, "box yes", IDYES, {IDYES, IDNO},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_YESNO","MB_ICONQUESTION"],"answer":"yes","unscripted":false})"},
        {MB_RETRYCANCEL | MB_ICONERROR, "box retry", IDRETRY, {IDRETRY, IDCANCEL},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_RETRYCANCEL","MB_ICONERROR"],"answer":"retry","unscripted":false})"},
        // An answer the box lacks is a mistake of the script: the run is
        // cancelled, and the question gets the answer that stops.
        {MB_YESNO | MB_ICONWARNING, "box ok", IDNO, {IDYES, IDNO},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_YESNO","MB_ICONWARNING"],"answer":"no","unscripted":true})"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "box abort", IDABORT, {IDABORT, IDRETRY, IDIGNORE},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_ABORTRETRYIGNORE","MB_DEFBUTTON3"],"answer":"abort","unscripted":false})"},
        {MB_OK | MB_TASKMODAL | MB_ICONINFORMATION, "box ok", IDOK, {IDOK},
         R"({"event":"box","owner":"none","caption":"Kovalt Setup","text":"Done.","style":["MB_OK","MB_ICONINFORMATION","MB_TASKMODAL"],"answer":"ok","unscripted":false})"},
    };
    for (const Case& c : cases) {
        // Each case starts as a fresh process, so that no answer or callback of the case before
        // reaches this box.
        winhost::testing::ResetProcess();
        std::vector<int> shown;
        // This callback only looks at the open box. Its empty string gives no answer, which leaves
        // the box to the scripted line, if there is one, or to its default.
        winhost::testing::ScriptUserCallback([&shown](const UserWait& wait) {
            EXPECT_EQ(wait.kind, UserWait::Kind::Box);
            EXPECT_EQ(wait.text, "Done.");
            // Every standard id is tried, not just the expected ones, so a button too many fails
            // the case as surely as a missing one.
            for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO}) {
                if (GetDlgItem(wait.window, id) != nullptr) shown.push_back(id);
            }
            return std::string();
        });
        if (c.script != nullptr) winhost::testing::ScriptUser({c.script});
        EXPECT_EQ(MessageBoxA(nullptr, "Done.", "Kovalt Setup", c.style), c.result) << c.transcript;
        // Ids are found in the order of the loop above, while a case lists them by style:
        // {IDRETRY, IDCANCEL} is {4, 2} and has to become {2, 4} to match.
        std::sort(shown.begin(), shown.end());
        std::vector<int> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected) << c.transcript;
        ASSERT_FALSE(winhost::testing::Transcript().empty());
        EXPECT_EQ(winhost::testing::Transcript().back(), c.transcript);
    }
}

TEST_F(MessageBoxes, NullCaptionShowsWindowsDefaultTitle) {
    std::string title;
    // The title can be read only while the box is open, so it is copied out from inside the
    // callback.
    winhost::testing::ScriptUserCallback([&title](const UserWait& wait) {
        char text[64];
        GetWindowTextA(wait.window, text, sizeof text);
        title = text;
        return std::string("box ok");
    });
    EXPECT_EQ(MessageBoxA(nullptr, "setup.kv is missing", nullptr, MB_OK), IDOK);
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(winhost::testing::Transcript().back(),
              R"({"event":"box","owner":"none","caption":"Error","text":"setup.kv is missing","style":["MB_OK"],"answer":"ok","unscripted":false})");
}

// TRUE for WM_INITDIALOG leaves the first focus to the dialog manager; FALSE for the rest leaves
// every other message to the default handling.
INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(MessageBoxes, OwnerIsDisabledWhileTheBoxIsOpenAndNamedByItsDialogId) {
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 19, 188, 70, "");
    layout.Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
    HWND owner = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, QuietProcedure, 0);
    ASSERT_NE(owner, nullptr);
    // Starts as the value that would fail, so a callback that never ran cannot pass for a disabled
    // owner.
    bool enabledInside = true;
    winhost::testing::ScriptUserCallback([&](const UserWait&) {
        enabledInside = IsWindowEnabled(owner) != FALSE;
        return std::string("box yes");
    });
    // The owner passed is the Cancel button, not the dialog. The box must go up to the dialog that
    // holds it: that is the window found disabled, and its id, 300, is what the transcript names.
    EXPECT_EQ(MessageBoxA(GetDlgItem(owner, IDCANCEL), "Cancel?", "Kovalt Setup", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(winhost::testing::Transcript().back(),
              R"({"event":"box","owner":300,"caption":"Kovalt Setup","text":"Cancel?","style":["MB_YESNO","MB_ICONQUESTION"],"answer":"yes","unscripted":false})");
}

TEST_F(MessageBoxes, TaskModalWithoutOwnerDisablesEveryWindowOfTheProgram) {
    HWND first = CreateWindowExA(0, "Static", "a", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExA(0, "Static", "b", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
    bool anyEnabled = true;
    winhost::testing::ScriptUserCallback([&](const UserWait&) {
        // One window left enabled is enough to make this true, so the check below fails unless
        // both were disabled.
        anyEnabled = IsWindowEnabled(first) || IsWindowEnabled(second);
        return std::string("box ok");
    });
    MessageBoxA(nullptr, "text", "caption", MB_OK | MB_TASKMODAL);
    EXPECT_FALSE(anyEnabled);
    // Closing the box must give back both windows, not just one that could pass for an owner.
    EXPECT_TRUE(IsWindowEnabled(first) && IsWindowEnabled(second));
}

TEST_F(MessageBoxes, EscapeAnswersCancelOrOkAndIsIgnoredOtherwise) {
    struct Case {
        UINT style;
        int result;
    };
    // MB_OKCANCEL gives its Cancel, and MB_OK, which has no such button, gives OK. MB_YESNO must
    // ignore the command: the box stays open, nobody answers, and the default button gives IDYES.
    for (const Case& c : {Case{MB_OKCANCEL, IDCANCEL}, Case{MB_OK, IDOK}, Case{MB_YESNO, IDYES}}) {
        winhost::testing::ResetProcess();
        winhost::testing::ScriptUserCallback([](const UserWait& wait) {
            // A dialog turns the Escape key into this command, so sending it stands in for the key
            // press.
            SendMessageA(wait.window, WM_COMMAND, IDCANCEL, 0);
            return std::string();
        });
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.style), c.result) << c.style;
    }
}

// The owner hears WM_ENTERIDLE with the box once the box waits, before any
// user is asked, and may read the box's text (control 0xFFFF) and end it.
std::string idleText;

// A window procedure cannot capture a test's locals, so the text it reads goes out through
// idleText. For WM_ENTERIDLE from a dialog, lParam carries the handle of the waiting box.
LRESULT CALLBACK EndingOwner(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX) {
        HWND box = reinterpret_cast<HWND>(lParam);
        char text[64] = {};
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        idleText = text;
        // EndDialog only marks the box as finished; it closes once this procedure has returned to
        // the box's own message loop, and IDNO becomes the result of MessageBoxA.
        EndDialog(box, IDNO);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(MessageBoxes, OwnerHearsEnterIdleAndMayEndTheBox) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = EndingOwner;
    windowClass.lpszClassName = "EndingOwner";
    RegisterClassA(&windowClass);
    HWND owner = CreateWindowA("EndingOwner", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    bool userAsked = false;
    // Were the user asked after all, the answer would be yes, so both the result and the flag
    // would show it.
    winhost::testing::ScriptUserCallback([&](const UserWait&) {
        userAsked = true;
        return std::string("box yes");
    });
    // The global outlives the test, so it is cleared to make sure the text compared below was read
    // during this box.
    idleText.clear();
    EXPECT_EQ(MessageBoxA(owner, "Go on?", nullptr, MB_YESNO), IDNO);
    EXPECT_EQ(idleText, "Go on?");
    EXPECT_FALSE(userAsked);
    DestroyWindow(owner);
}

TEST_F(MessageBoxes, InvalidOwnerShowsNothing) {
    // The value is not the handle of any window. The call answers 0, which is no button's id, and
    // as no box opens there is nothing to script and no line in the transcript.
    EXPECT_EQ(MessageBoxA(reinterpret_cast<HWND>(0x1234), "text", "caption", MB_OK), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_TRUE(winhost::testing::Transcript().empty());
}

}  // namespace
