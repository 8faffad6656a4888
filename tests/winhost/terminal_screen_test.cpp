// The user at a terminal, on a screen held in memory: message boxes show
// their whole text, Alt+letter is the mnemonic and a lone ESC is Escape, the
// focus comes back after a box, typed characters arrive in the ANSI code
// page, Ctrl-L repaints, and the drawing shows frames, centred texts, the
// boxes' cues, the default button where Enter goes and every button of a
// dialog on a small screen.
#include <sstream>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

using winhost::testing::TerminalScreen;

constexpr int kEdit = 101;
constexpr int kBrowse = 108;

// Types each step when the screen shows its cue; after the last step, nothing.
struct Typist {
    struct Step {
        std::string shown;  // the step waits until the screen shows this ("" = at once)
        std::string keys;
    };
    // Declared because the constructor below would otherwise remove it; some tests start empty and
    // append their steps in a loop.
    Typist() = default;
    Typist(std::vector<Step> given) : steps(std::move(given)) {}
    std::vector<Step> steps;
    size_t next = 0;
    std::vector<TerminalScreen> screens;  // each screen that got keys, before them

    // Gives at most one step's keys per call. A step whose cue is not on the screen types nothing
    // and holds up the steps after it, so keys cannot run ahead of the drawing.
    std::string operator()(const TerminalScreen& screen) {
        if (next >= steps.size()) return "";
        if (screen.Text().find(steps[next].shown) == std::string::npos) return "";
        // Saved before the keys go out, so screens[n] is what step n saw and the effect of its
        // keys is looked for in screens[n + 1].
        screens.push_back(screen);
        return steps[next++].keys;
    }
};

void UseTerminal(int rows, int columns, Typist& typist) {
    // Captured by reference, so the test can read the screens from its own object afterwards; the
    // typist must therefore outlive the terminal's use of it.
    winhost::testing::TerminalUser(rows, columns, [&typist](const TerminalScreen& screen) { return typist(screen); });
}

// Splits at white space, so line breaks, tabs and runs of spaces count the same and a wrapped text
// compares equal to the original.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// The words of `text` in order among the screen's words (the frame and the
// wrapping aside).
bool ShowsWhole(const std::string& screen, const std::string& text) {
    std::vector<std::string> shown = Words(screen);
    size_t at = 0;
    // Each word is looked for after the place of the one before, passing over frame characters and
    // other words between. A shown word need only contain it, but a word broken across two lines
    // is not found.
    for (const std::string& word : Words(text)) {
        while (at < shown.size() && shown[at].find(word) == std::string::npos) ++at;
        if (at == shown.size()) return false;
        // Uses up the match, so a word that occurs twice in the text must also be shown twice.
        ++at;
    }
    return true;
}

// A folder dialog as the setup's: a label with a mnemonic, the edit, Browse,
// OK (the default) and Cancel.
DialogTemplateWriter FolderDialog() {
    DialogTemplateWriter writer(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 38, 32, 209, 103, "Kovalt Setup");
    writer.Font(8, "MS Shell Dlg");
    writer.Item({"Static", "Setup will install Kovalt into the following folder, which it will create if necessary.",
                 static_cast<WORD>(-1), WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 8, 201, 16});
    writer.Item({"Static", "&Install to:", static_cast<WORD>(-1), WS_CHILD | WS_VISIBLE | SS_LEFT, 8, 52, 36, 8});
    writer.Item({"Edit", "", kEdit, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 8, 64, 137, 12});
    writer.Item({"Button", "&Browse...", kBrowse, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 151, 63, 50, 14});
    writer.Item({"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 46, 83, 50, 14});
    writer.Item({"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 114, 83, 50, 14});
    return writer;
}

// Carries data both ways: the test sets boxOnFirstOk before the dialog runs, and the procedure
// fills in the other two.
struct FolderRun {
    std::string folder;      // the edit's text when the dialog ended
    bool boxOnFirstOk = false;
    // Counted only while boxOnFirstOk is set, because the && below stops before the increment
    // otherwise.
    int oks = 0;
};

// Ends with the command's id; with `boxOnFirstOk`, the first OK shows a box
// instead, as the setup does for a folder it cannot create.
INT_PTR CALLBACK FolderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // The pointer passed to the dialog call arrives only with this message, so it is stored in
        // the dialog for later commands. The FolderRun must live until the dialog ends.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetDlgItemTextA(dialog, kEdit, "C:\\Program Files\\Kovalt");
        return TRUE;
    }
    // Notifications from the edit, such as a changed text, also come as WM_COMMAND but with
    // another code in the high word, and are passed over here.
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
    auto* run = reinterpret_cast<FolderRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    int id = LOWORD(wParam);
    if (id != IDOK && id != IDCANCEL && id != kBrowse) return FALSE;
    char text[MAX_PATH] = "";
    // Read before the dialog ends, since the edit goes away with it; a later command overwrites
    // the folder saved by an earlier one.
    GetDlgItemTextA(dialog, kEdit, text, sizeof text);
    run->folder = text;
    // The first OK finds 0 and shows the box, leaving the dialog open. The second finds 1 and goes
    // on to end it, with oks at 2.
    if (id == IDOK && run->boxOnFirstOk && run->oks++ == 0) {
        MessageBoxA(dialog, "The folder cannot be created.", "Kovalt Setup", MB_OK | MB_ICONERROR);
        return TRUE;
    }
    EndDialog(dialog, id);
    return TRUE;
}

INT_PTR RunFolderDialog(FolderRun& run) {
    DialogTemplateWriter writer = FolderDialog();
    return winhost::testing::DialogBoxWithId(100, writer.Bytes(), nullptr, FolderProcedure,
                                             reinterpret_cast<LPARAM>(&run));
}

// The look of the cell where `text` starts on the screen, '?' when not shown.
char LookAt(const TerminalScreen& screen, const std::string& text, size_t offset) {
    for (size_t row = 0; row < screen.lines.size(); ++row) {
        size_t at = screen.lines[row].find(text);
        if (at == std::string::npos) continue;
        // A cell holds one character: count the UTF-8 lead bytes before the text.
        size_t cell = 0;
        for (size_t byte = 0; byte < at; ++byte) {
            // Bytes of the form 10xxxxxx continue a character, so counting the others counts
            // characters.
            if ((static_cast<unsigned char>(screen.lines[row][byte]) & 0xC0) != 0x80) ++cell;
        }
        return screen.looks[row][cell + offset];
    }
    return '?';
}

using TerminalScreens = MachineTest;

TEST_F(TerminalScreens, MessageBoxesShowTheirWholeText) {
    const std::string texts[] = {
        "You have chosen to DELETE the 16-bit Windows 3.1 version of Kovalt from the folder\n\n\tC:\\KOVALT\n\n"
        "Note that you will no longer be able to run the Windows 3.1 version of Kovalt from this folder, and that "
        "subsequently re-installing the Windows 3.1 version of Kovalt into this folder will interfere with proper "
        "operation of the 32-bit Windows version of Kovalt which you are now installing.\n\nDo you want to continue?",
        "The C:\\Program Files\\Kovalt folder cannot be created.\nEnter another folder or try another drive.",
        "The software has not been successfully installed.\nYou must run Setup again before using the software.",
    };
    for (const std::string& text : texts) {
        winhost::testing::ResetProcess();
        // With no cue to wait for, Enter is typed at the first screen offered and answers the box,
        // so exactly one screen is saved.
        Typist typist{{{"", "\r"}}};
        UseTerminal(24, 80, typist);
        MessageBoxA(nullptr, text.c_str(), "Kovalt Setup", MB_YESNO | MB_ICONQUESTION);
        ASSERT_EQ(typist.screens.size(), 1u) << text;
        EXPECT_TRUE(ShowsWhole(typist.screens[0].Text(), text)) << typist.screens[0].Text();
    }
}

TEST_F(TerminalScreens, ABoxTallerThanTheScreenScrollsAndKeepsItsButtons) {
    std::string text = "First line.";
    for (int line = 1; line <= 20; ++line) text += "\nLine " + std::to_string(line) + " of the middle.";
    text += "\nDo you want to continue?";
    const char* pageUp = "\x1b[5~";
    // The box opens at the end of its text, with the question in view. The 22 lines do not fit in
    // 12 rows, and three pages up must reach the first one.
    Typist typist{{{"", pageUp}, {"", pageUp}, {"", pageUp}, {"", "n"}}};
    UseTerminal(12, 40, typist);
    EXPECT_EQ(MessageBoxA(nullptr, text.c_str(), "Kovalt Setup", MB_YESNO), IDNO);
    ASSERT_EQ(typist.screens.size(), 4u);
    std::string first = typist.screens[0].Text();
    EXPECT_NE(first.find("Do you want to continue?"), std::string::npos) << first;
    EXPECT_NE(first.find("[ Yes ]"), std::string::npos) << first;
    EXPECT_NE(first.find("[ No ]"), std::string::npos) << first;
    EXPECT_NE(first.find("more"), std::string::npos) << first;
    // The fourth screen is the one that got "n", so it shows the box after the three Page Up keys.
    std::string top = typist.screens[3].Text();
    EXPECT_NE(top.find("First line."), std::string::npos) << top;
}

TEST_F(TerminalScreens, AltLetterIsTheMnemonicAndALoneEscapeIsEscape) {
    struct Case {
        std::vector<std::string> keys;
        INT_PTR result;
        const char* folder;
    };
    const Case cases[] = {
        {{"\x1b" "b"}, kBrowse, "C:\\Program Files\\Kovalt"},
        {{"\x1b" "B"}, kBrowse, "C:\\Program Files\\Kovalt"},
        {{"\x1b"}, IDCANCEL, "C:\\Program Files\\Kovalt"},
        // Alt+I gives the edit the focus with its text selected: typing replaces it.
        {{"\t\t", "\x1b" "i", "D:\\Tools", "\r"}, IDOK, "D:\\Tools"},
    };
    for (const Case& c : cases) {
        winhost::testing::ResetProcess();
        Typist typist;
        for (const std::string& keys : c.keys) typist.steps.push_back({"Install to", keys});
        UseTerminal(24, 80, typist);
        FolderRun run;
        EXPECT_EQ(RunFolderDialog(run), c.result) << c.keys[0];
        EXPECT_EQ(run.folder, c.folder) << c.keys[0];
        ASSERT_FALSE(typist.screens.empty());
        // 'u' is the look of an underlined cell; the mnemonic letter is underlined and its & is
        // not shown.
        EXPECT_EQ(LookAt(typist.screens[0], "Install to:", 0), 'u') << typist.screens[0].Text();
        EXPECT_EQ(LookAt(typist.screens[0], "Browse...", 0), 'u') << typist.screens[0].Text();
    }
}

TEST_F(TerminalScreens, TheFocusComesBackAfterABoxAndTabSelectsTheEdit) {
    Typist typist{{{"Install to", "\t\t\t\t"},  // round to the edit: Browse, OK, Cancel, edit
                   {"Install to", "D:\\Kovalt"},
                   {"Install to", "\r"},
                   {"cannot", "\r"},
                   {"Install to", "2"},
                   {"Install to", "\r"}}};
    UseTerminal(24, 80, typist);
    FolderRun run;
    run.boxOnFirstOk = true;
    EXPECT_EQ(RunFolderDialog(run), IDOK);
    // Tabbing round to the edit selects its text, so the typed path replaces the old one. After
    // the box the "2" is added at the end, which shows that the focus came back without selecting
    // the text again.
    EXPECT_EQ(run.folder, "D:\\Kovalt2");
    EXPECT_EQ(run.oks, 2);
    // Had a cue not shown up, later steps would be left over; this also makes the index used next
    // valid.
    ASSERT_EQ(typist.next, typist.steps.size());
    EXPECT_NE(typist.screens[3].Text().find("The folder cannot"), std::string::npos) << typist.screens[3].Text();
}

TEST_F(TerminalScreens, TypedCharactersArriveInTheAnsiCodePage) {
    // The machine's code page is 1252: it has e acute, not the Cyrillic Zhe.
    Typist typist{{{"Install to", "\t\t\t\t"}, {"Install to", "Caf\xc3\xa9"}, {"Install to", "\xd0\x96"},
                   {"cannot be typed", "\r"}}};
    UseTerminal(24, 80, typist);
    FolderRun run;
    EXPECT_EQ(RunFolderDialog(run), IDOK);
    // The two UTF-8 bytes C3 A9 arrive as the single byte E9, and the character without a place in
    // the code page adds nothing to the edit.
    EXPECT_EQ(run.folder, "Caf\xe9");
    ASSERT_EQ(typist.screens.size(), 4u);
    // The message names the character that was refused, still in UTF-8 as the terminal sent it.
    EXPECT_NE(typist.screens[3].Text().find("\xd0\x96"), std::string::npos);
}

TEST_F(TerminalScreens, CtrlLRepaintsTheWholeScreen) {
    // 0x0c is Ctrl-L; the Escape after it ends the dialog and, being the second step, saves the
    // screen as it stood after the repaint.
    Typist typist{{{"Install to", "\x0c"}, {"Install to", "\x1b"}}};
    UseTerminal(24, 80, typist);
    FolderRun run;
    EXPECT_EQ(RunFolderDialog(run), IDCANCEL);
    ASSERT_EQ(typist.screens.size(), 2u);
    // Only a repaint sends the unchanged texts again (the underlined I apart).
    EXPECT_NE(typist.screens[1].written.find("nstall to:"), std::string::npos)
        << typist.screens[0].written.size() << " " << typist.screens[1].written.size();
}

TEST_F(TerminalScreens, FramesHaveCornersAndCentredTextsAreCentred) {
    DialogTemplateWriter writer(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 10, 19, 188, 70, "Progress");
    writer.Font(8, "MS Shell Dlg");
    writer.Item({"Static", "Installing", 1000, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 6, 188, 8});
    writer.Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
    Typist typist{{{"Installing", "\x1b"}}};
    UseTerminal(24, 80, typist);
    // FolderProcedure follows this pointer on each command it handles, so even a dialog whose
    // folder is of no interest needs one.
    FolderRun run;
    winhost::testing::DialogBoxWithId(101, writer.Bytes(), nullptr, FolderProcedure, reinterpret_cast<LPARAM>(&run));
    ASSERT_EQ(typist.screens.size(), 1u);
    const TerminalScreen& screen = typist.screens[0];
    std::string text = screen.Text();
    for (const char* corner : {"\u250C", "\u2510", "\u2514", "\u2518"}) EXPECT_NE(text.find(corner), std::string::npos) << text;
    for (const std::string& line : screen.lines) {
        size_t at = line.find("Installing");
        if (at == std::string::npos) continue;
        size_t left = line.find("\u2502");
        size_t right = line.rfind("\u2502");
        // Equal positions would mean that a single side of the frame, or none, was found on the
        // line.
        ASSERT_NE(left, right);
        // The frame character takes three bytes and "Installing" ten, which leaves the blanks on
        // either side. With 20 before and 21 after, the difference is 1; up to 2 is allowed for
        // rounding to whole cells.
        long before = static_cast<long>(at - (left + 3));
        long after = static_cast<long>(right - (at + 10));
        EXPECT_LE(std::abs(before - after), 2) << line;
    }
}

TEST_F(TerminalScreens, BoxesShowACueForTheirIcon) {
    const std::pair<UINT, const char*> cases[] = {
        {MB_ICONERROR, "Error"}, {MB_ICONINFORMATION, "Information"}, {MB_ICONQUESTION, "Question"},
        {MB_ICONWARNING, "Warning"},
    };
    for (const auto& [icon, cue] : cases) {
        winhost::testing::ResetProcess();
        Typist typist{{{"", "\r"}}};
        UseTerminal(24, 80, typist);
        // Neither the text nor the caption contains a cue word, so finding one means that it was
        // drawn for the icon.
        MessageBoxA(nullptr, "Done.", "Kovalt Setup", MB_OK | icon);
        ASSERT_EQ(typist.screens.size(), 1u);
        EXPECT_NE(typist.screens[0].Text().find(cue), std::string::npos) << typist.screens[0].Text();
    }
}

TEST_F(TerminalScreens, TheDefaultMarkFollowsTheFocusedButton) {
    // Tab moves from OK to Cancel, and Enter then presses the focused button, not the one that was
    // the default when the box opened.
    Typist typist{{{"", "\t"}, {"", "\r"}}};
    UseTerminal(24, 80, typist);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Kovalt Setup", MB_OKCANCEL), IDCANCEL);
    ASSERT_EQ(typist.screens.size(), 2u);
    EXPECT_NE(typist.screens[0].Text().find("<[ OK ]>"), std::string::npos) << typist.screens[0].Text();
    EXPECT_NE(typist.screens[1].Text().find("<[ Cancel ]>"), std::string::npos) << typist.screens[1].Text();
    EXPECT_EQ(typist.screens[1].Text().find("<[ OK ]>"), std::string::npos) << typist.screens[1].Text();
}

TEST_F(TerminalScreens, EveryButtonOfADialogCanBeReachedOnASmallScreen) {
    Typist typist;
    // The dialog has four tab stops, so five tabs go once round and one further, giving each
    // button the focus on the way.
    for (int tab = 0; tab < 5; ++tab) typist.steps.push_back({"", "\t"});
    typist.steps.push_back({"", "\x1b"});
    UseTerminal(12, 40, typist);
    FolderRun run;
    EXPECT_EQ(RunFolderDialog(run), IDCANCEL);
    bool ok = false, cancel = false, browse = false;
    // A screen of 12 by 40 need not show the whole dialog at once, so each button has to turn up
    // on at least one of the screens, not all on the same one.
    for (const TerminalScreen& screen : typist.screens) {
        std::string text = screen.Text();
        ok = ok || text.find("[ OK ]") != std::string::npos;
        cancel = cancel || text.find("[ Cancel ]") != std::string::npos;
        browse = browse || text.find("Browse") != std::string::npos;
    }
    EXPECT_TRUE(ok && cancel && browse) << typist.screens.back().Text();
}

}  // namespace
