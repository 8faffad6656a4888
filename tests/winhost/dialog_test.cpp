// Dialogs from templates: the modal loop with its owner disabled, EndDialog
// results, Enter, Escape and the close box, DWLP_MSGRESULT, the focus after
// WM_INITDIALOG, the edit's EN_CHANGE and EM_LINELENGTH, disabled controls
// and dialog units.
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

// The tests create dialogs from in-memory templates and answer their messages with
// FolderProcedure, for the user-driven folder dialog, or ResultProcedure, for message results and
// visibility. A Behaviour on the test's stack travels as the creation parameter to WM_INITDIALOG
// and steers how FolderProcedure sets up its controls. Modal tests queue the user's steps with
// ScriptUser or ScriptUserCallback before they call DialogBoxIndirectParamA, because that call
// returns only when the dialog has ended. Modeless tests look at the window straight after its
// creation.
constexpr int kEdit = 101;
constexpr int kBrowse = 108;

// The defaults give the plain case: focus left to the system, controls enabled and a path in the
// edit. The dialog keeps a pointer to this object, so it has to outlive the dialog. With
// notifications null, the edit's codes are not recorded.
struct Behaviour {
    BOOL initAnswer = TRUE;
    bool disableOk = false;
    bool disableEditAndBrowse = false;
    const char* initialText = "C:\\Kovalt";
    std::vector<std::string>* notifications = nullptr;
};

// Ends with 1 on OK, 1006 on Cancel, 0 on Browse; OK follows the edit's length.
INT_PTR CALLBACK FolderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_INITDIALOG alone brings the pointer, so it is kept for the messages that follow. The next
    // dialog replaces it, which means that the procedure serves one folder dialog at a time.
    static Behaviour* behaviour = nullptr;
    switch (message) {
    case WM_INITDIALOG:
        behaviour = reinterpret_cast<Behaviour*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        // Setting the text makes the edit send EN_CHANGE back into this procedure before the call
        // returns, so behaviour has to be set by now. That EN_CHANGE also enables OK for a text
        // that is not empty, which is why OK is disabled after this line and not before.
        SetDlgItemTextA(dialog, kEdit, behaviour->initialText);
        if (behaviour->disableOk) EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
        if (behaviour->disableEditAndBrowse) {
            EnableWindow(GetDlgItem(dialog, kEdit), FALSE);
            EnableWindow(GetDlgItem(dialog, kBrowse), FALSE);
        }
        return behaviour->initAnswer;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: EndDialog(dialog, 1); return TRUE;
        case IDCANCEL: EndDialog(dialog, 1006); return TRUE;
        case kBrowse: EndDialog(dialog, 0); return TRUE;
        case kEdit:
            // The high word is the notification code. Each code is recorded, not just EN_CHANGE,
            // and the test sorts them out.
            if (behaviour->notifications != nullptr) {
                behaviour->notifications->push_back(std::to_string(HIWORD(wParam)));
            }
            // OK is usable just while the edit holds text: a length of 0 disables it, and the 9
            // characters of C:\Kovalt enable it.
            if (HIWORD(wParam) == EN_CHANGE) {
                EnableWindow(GetDlgItem(dialog, IDOK), SendDlgItemMessageA(dialog, kEdit, EM_LINELENGTH, 0, 0) != 0);
            }
            return TRUE;
        default: return FALSE;
        }
    default:
        return FALSE;
    }
}

class Dialogs : public MachineTest {
protected:
    // Kept in the fixture because the pointer from Bytes aims into the writer, which must still be
    // there while a dialog is made from it.
    DialogTemplateWriter layout = FolderDialogTemplate();
};

TEST_F(Dialogs, ModalDialogDisablesItsOwnerWhileItRuns) {
    HWND owner = CreateWindowExA(0, "Static", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                                 nullptr);
    // Starts as true so that the test fails if the callback never runs.
    bool ownerEnabledInside = true;
    // The callback runs while the dialog waits for its user, which is the one moment to see the
    // owner disabled. The string it returns is the user's next step: "click 2" presses Cancel,
    // whose id is 2, and the procedure ends the dialog with 1006.
    winhost::testing::ScriptUserCallback([&](const winhost::testing::UserWait& wait) {
        ownerEnabledInside = IsWindowEnabled(owner) != FALSE;
        EXPECT_EQ(wait.kind, winhost::testing::UserWait::Kind::Dialog);
        return std::string("click 2");
    });
    Behaviour behaviour;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), owner, FolderProcedure,
                                      reinterpret_cast<LPARAM>(&behaviour)),
              1006);
    EXPECT_FALSE(ownerEnabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, TheUsersActionDecidesTheResult) {
    struct Case {
        std::vector<std::string> script;
        bool disableOk;
        INT_PTR result;
    };
    // A step that starts with # is a remark and presses nothing, so "click 108" alone gives the
    // third case its 0. That 0 is a result like the others, passed to EndDialog by the Browse
    // branch.
    const Case cases[] = {
        {{"click 1"}, false, 1},
        {{"click 2"}, false, 1006},
        {{"# Browse ends the dialog with 0", "click 108"}, false, 0},
        {{}, false, 1},        // nobody: Enter gives the default button
        {{}, true, 1006},      // a disabled default button ignores Enter; Escape follows
        {{"click 1", "click 2"}, true, 1006},  // a disabled button ignores the click
    };
    for (const Case& c : cases) {
        winhost::testing::ResetProcess();
        winhost::testing::ScriptUser(c.script);
        Behaviour behaviour;
        behaviour.disableOk = c.disableOk;
        // In the last case the click on the disabled OK ends nothing, the dialog goes on waiting,
        // and the second step presses Cancel for 1006. If the first click had got through, the
        // result would be 1.
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                          reinterpret_cast<LPARAM>(&behaviour)),
                  c.result)
            << (c.script.empty() ? "unscripted" : c.script.back());
    }
}

TEST_F(Dialogs, EscapeAndTheCloseBoxGiveCancel) {
    for (UINT message : {static_cast<UINT>(WM_KEYDOWN), static_cast<UINT>(WM_SYSCOMMAND)}) {
        // Both messages are posted, not sent, so the dialog's own loop handles them once the
        // callback has returned. Escape goes to the control with the focus, as a real key would,
        // while the close command goes to the dialog window itself.
        winhost::testing::ScriptUserCallback([message](const winhost::testing::UserWait& wait) {
            if (message == WM_KEYDOWN) PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
            else PostMessageA(wait.window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return std::string();
        });
        Behaviour behaviour;
        EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                          reinterpret_cast<LPARAM>(&behaviour)),
                  1006)
            << message;
    }
}

TEST_F(Dialogs, EnterInTheEditGivesTheDefaultButtonsCommand) {
    winhost::testing::ScriptUserCallback([](const winhost::testing::UserWait&) {
        // The focus is in the edit, the first tab stop, because WM_INITDIALOG answered TRUE. The
        // key is thus meant for a control that is no button, and the dialog has to turn it into
        // the default button's command, which gives 1.
        PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        return std::string();
    });
    Behaviour behaviour;
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                      reinterpret_cast<LPARAM>(&behaviour)),
              1);
}

// For WM_USER + 10, wParam chooses how the answer is given. TRUE says that the message was handled
// and that its result is in the DWLP_MSGRESULT slot; FALSE says that it was not, and the slot then
// does not count.
INT_PTR CALLBACK ResultProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_USER + 10) return FALSE;
    switch (wParam) {
    case 0: SetWindowLongA(dialog, DWL_MSGRESULT, 1); return TRUE;
    // The value needs more than 32 bits, so a slot or an answer cut to a LONG would show up as a
    // different number.
    case 1: SetWindowLongPtrA(dialog, DWLP_MSGRESULT, static_cast<LONG_PTR>(0x123456789LL)); return TRUE;
    // Stored through the 32-bit call, -5 must still come out as -5 in a 64-bit LRESULT, so the
    // sign has to be carried along.
    case 2: SetWindowLongA(dialog, DWL_MSGRESULT, -5); return TRUE;
    case 3: SetWindowLongA(dialog, DWL_MSGRESULT, 1); return FALSE;
    default: return TRUE;  // handled, result left alone
    }
}

TEST_F(Dialogs, MessageResultAnswersAMessageSentToTheDialog) {
    HWND dialog = CreateDialogIndirectParamA(nullptr, layout.Bytes(), nullptr, ResultProcedure, 0);
    ASSERT_NE(dialog, nullptr);
    const struct {
        WPARAM how;
        LRESULT answer;
    } cases[] = {{0, 1}, {1, static_cast<LRESULT>(0x123456789LL)}, {2, -5}, {3, 0}, {4, 0}};
    // The messages go to one dialog in turn, so state could leak from one to the next. Way 3
    // stores 1 just before way 4 stores nothing, yet way 4 must answer 0: a stored result belongs
    // to its own message.
    for (const auto& c : cases) EXPECT_EQ(SendMessageA(dialog, WM_USER + 10, c.how, 0), c.answer) << c.how;

    // Written with the 32-bit call and index, read with the pointer-sized ones: both must reach
    // the same slot.
    SetWindowLongA(dialog, DWL_USER, 99);
    EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_USER), 99);
    EXPECT_EQ(GetWindowLongPtrA(dialog, DWLP_DLGPROC), reinterpret_cast<LONG_PTR>(&ResultProcedure));
    // GetWindowLongA can return 0 for a slot that holds 0, so the last error, cleared first, is
    // what tells a refusal apart. The procedure's address is pointer-sized, and only the
    // pointer-sized call above gives it.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(dialog, DWL_DLGPROC), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    // The low word is the default button's id and the high word the flag that there is one.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELONG(IDOK, DC_HASDEFID));
}

TEST_F(Dialogs, InitDialogAnsweringTrueFocusesTheFirstTabStop) {
    // TRUE asks the system to place the focus; FALSE means that the procedure has seen to it, so
    // the edit must not be given it.
    for (BOOL answer : {TRUE, FALSE}) {
        Behaviour behaviour;
        behaviour.initAnswer = answer;
        HWND dialog = CreateDialogIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                                 reinterpret_cast<LPARAM>(&behaviour));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(GetFocus() == GetDlgItem(dialog, kEdit), answer != FALSE) << answer;
        // Without this the first round's window, with the focus in its edit, would still be there
        // during the second round.
        DestroyWindow(dialog);
    }
}

TEST_F(Dialogs, ModelessDialogIsHiddenUnlessItsTemplateSaysVisible) {
    for (bool visible : {false, true}) {
        DialogTemplateWriter writer(WS_POPUP | WS_CAPTION | (visible ? WS_VISIBLE : 0), 10, 19, 188, 70, "");
        writer.Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
        HWND dialog = CreateDialogIndirectParamA(nullptr, writer.Bytes(), nullptr, ResultProcedure, 0);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(IsWindowVisible(dialog) != FALSE, visible);
        EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, IDCANCEL)), IDCANCEL);
    }
}

TEST_F(Dialogs, EditTellsEveryChangeAndOkFollowsItsLength) {
    std::vector<std::string> notifications;
    Behaviour behaviour;
    behaviour.notifications = &notifications;
    std::vector<std::string> states;
    // Notes OK's state and the edit's length as they are when the dialog next waits, so it is
    // queued before, between and after the typing steps.
    auto look = [&states](const winhost::testing::UserWait& wait) {
        HWND ok = GetDlgItem(wait.window, IDOK);
        states.push_back(std::string(IsWindowEnabled(ok) ? "enabled " : "disabled ") +
                         std::to_string(SendDlgItemMessageA(wait.window, kEdit, EM_LINELENGTH, 0, 0)));
        return std::string();
    };
    winhost::testing::ScriptUserCallback(look);
    // With nothing after the id's blank, the step empties the edit.
    winhost::testing::ScriptUser({"type 101 "});
    winhost::testing::ScriptUserCallback(look);
    winhost::testing::ScriptUser({"type 101 D:\\Apps"});
    winhost::testing::ScriptUserCallback(look);
    winhost::testing::ScriptUser({"click 1"});
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                      reinterpret_cast<LPARAM>(&behaviour)),
              1);
    // C:\Kovalt has 9 characters, the emptied edit 0, and D:\Apps has 7. OK is disabled just for
    // the empty one and is enabled again in time for the click that ends the dialog.
    EXPECT_EQ(states, (std::vector<std::string>{"enabled 9", "disabled 0", "enabled 7"}));
    // The text set in WM_INITDIALOG and each typing: EN_UPDATE (1024) then EN_CHANGE (768).
    std::vector<std::string> changes;
    // EN_UPDATE codes are passed over. Three EN_CHANGE remain: one from WM_INITDIALOG's text and
    // one for each of the two typing steps, so a whole typed text counts as one change.
    for (const std::string& code : notifications) {
        if (code == std::to_string(EN_CHANGE)) changes.push_back(code);
    }
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(Dialogs, DisabledControlsIgnoreTypingAndClicks) {
    Behaviour behaviour;
    behaviour.disableEditAndBrowse = true;
    std::string textSeen;
    // Neither step may have an effect. Typing that got through would show as D:\Other in textSeen,
    // and a Browse click that got through would end the dialog with 0 before the callback could
    // run.
    winhost::testing::ScriptUser({"type 101 D:\\Other", "click 108"});
    winhost::testing::ScriptUserCallback([&textSeen](const winhost::testing::UserWait& wait) {
        char text[MAX_PATH];
        GetDlgItemTextA(wait.window, kEdit, text, sizeof text);
        textSeen = text;
        return std::string("click 2");
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                      reinterpret_cast<LPARAM>(&behaviour)),
              1006);
    EXPECT_EQ(textSeen, "C:\\Kovalt");
}

TEST_F(Dialogs, TypingHonoursTheLimitAndOemConversion) {
    Behaviour behaviour;
    std::string textSeen;
    winhost::testing::ScriptUserCallback([](const winhost::testing::UserWait& wait) {
        // The window exists only while the modal call runs, so the limit is set from the callback,
        // ahead of the typing. Six characters of D:\Program are D:\Pro.
        SendDlgItemMessageA(wait.window, kEdit, EM_LIMITTEXT, 6, 0);
        return std::string("type 101 D:\\Program");
    });
    winhost::testing::ScriptUserCallback([&textSeen](const winhost::testing::UserWait& wait) {
        char text[MAX_PATH];
        GetDlgItemTextA(wait.window, kEdit, text, sizeof text);
        textSeen = text;
        // A limit of 0 lifts the earlier one; otherwise the next text, C:\Caf and two more
        // characters, would be cut at six as well.
        SendDlgItemMessageA(wait.window, kEdit, EM_LIMITTEXT, 0, 0);
        return std::string("type 101 C:\\Caf\xC3\xA9\xC2\xA4");  // UTF-8 in the script: é is in code page 437, ¤ is not
    });
    winhost::testing::ScriptUserCallback([&textSeen](const winhost::testing::UserWait& wait) {
        char text[MAX_PATH];
        GetDlgItemTextA(wait.window, kEdit, text, sizeof text);
        textSeen += "|" + std::string(text);
        return std::string("click 2");
    });
    DialogBoxIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure, reinterpret_cast<LPARAM>(&behaviour));
    // The edit has ES_OEMCONVERT, so typed characters pass through the OEM code page: é survives
    // and is read back as the single byte E9, and ¤ turns into a question mark.
    EXPECT_EQ(textSeen, "D:\\Pro|C:\\Caf\xE9?");
}

TEST_F(Dialogs, DialogUnitsScaleByTheDialogFontInBothTemplateForms) {
    RECT sizes[2];
    for (int extended = 0; extended < 2; ++extended) {
        DialogTemplateWriter writer = FolderDialogTemplate(extended == 1);
        Behaviour behaviour;
        HWND dialog = CreateDialogIndirectParamA(nullptr, writer.Bytes(), nullptr, FolderProcedure,
                                                 reinterpret_cast<LPARAM>(&behaviour));
        ASSERT_NE(dialog, nullptr);
        // Four units across and eight down make one average character of the dialog's font, so the
        // mapped right and bottom are that character's width and height in pixels.
        RECT units{0, 0, 4, 8};
        ASSERT_TRUE(MapDialogRect(dialog, &units));
        EXPECT_GT(units.right, 3);
        EXPECT_GT(units.bottom, 9);
        RECT expected{0, 0, 209, 103};
        MapDialogRect(dialog, &expected);
        // The template's 209 by 103 units measure the client area; the caption and frame come on
        // top of that, so the window rectangle would not match.
        GetClientRect(dialog, &sizes[extended]);
        EXPECT_EQ(sizes[extended].right, expected.right);
        EXPECT_EQ(sizes[extended].bottom, expected.bottom);
        RECT ok;
        GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
        // The OK item as edges instead of sizes: 46 + 50 = 96 and 83 + 14 = 97.
        RECT okUnits{46, 83, 96, 97};
        MapDialogRect(dialog, &okUnits);
        POINT origin{0, 0};
        // GetWindowRect gives screen coordinates, while the mapped units count from the client
        // area's corner, so that corner is subtracted before comparing.
        ClientToScreen(dialog, &origin);
        EXPECT_EQ(ok.left - origin.x, okUnits.left);
        EXPECT_EQ(ok.bottom - origin.y, okUnits.bottom);
        char text[32];
        GetDlgItemTextA(dialog, kBrowse, text, sizeof text);
        EXPECT_STREQ(text, "&Browse...");
    }
}

TEST_F(Dialogs, CentredOnTheScreenLikeTheSystemsOwnCentring) {
    Behaviour behaviour;
    HWND dialog = CreateDialogIndirectParamA(nullptr, layout.Bytes(), nullptr, FolderProcedure,
                                             reinterpret_cast<LPARAM>(&behaviour));
    RECT rect;
    GetWindowRect(dialog, &rect);
    // Half of the space that the dialog leaves free: a dialog 400 pixels wide on a screen of 1024
    // would start at 312.
    int left = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
    int top = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
    // SWP_NOSIZE makes the call ignore the two zeros given as width and height; without it the
    // dialog would shrink, which the last check would catch.
    SetWindowPos(dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT moved;
    GetWindowRect(dialog, &moved);
    EXPECT_EQ(moved.left, left);
    EXPECT_EQ(moved.top, top);
    EXPECT_EQ(moved.right - moved.left, rect.right - rect.left);
}

}  // namespace
