// The user at the keyboard: one interface behind modal loops, message boxes,
// the folder browser and the drains of the message queue, with three
// implementations (a script, the terminal, the console, nobody). Internal to winhost.
#ifndef WINHOST_INTERNAL_USER_INPUT_H
#define WINHOST_INTERNAL_USER_INPUT_H

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

struct BoxPrompt {
    HWND box = nullptr;
    std::string caption;
    std::string text;
    UINT style = 0;
    std::vector<int> buttons;  // IDOK, IDCANCEL ... in the order shown
    int defaultButton = IDOK;
};

struct BrowsePrompt {
    HWND browser = nullptr;
    std::string title;
};

class User {
public:
    virtual ~User() = default;
    // A modal dialog waits and its queue is empty: the user posts or sends
    // input to it. Answers false when the user has nothing to give now.
    virtual bool ActOnDialog(HWND dialog) = 0;
    // The button the user presses; `unscripted` when no script line chose it.
    virtual int AnswerBox(const BoxPrompt& box, bool& unscripted) = 0;
    // The folder chosen (a Windows path), or "" for cancel.
    virtual std::string AnswerBrowse(const BrowsePrompt& browse, bool& unscripted) = 0;
    // The program drains its queue and finds it empty. Answers true when the
    // user gave input (then the queue holds it).
    virtual bool OnDrain() = 0;
    // The screen changed; a user who watches redraws it.
    virtual void ScreenChanged() {}
};

// The user of this process, chosen on first use: the console user when
// WINHOST_USER is "console", a script when WINHOST_INPUT names a file, the
// terminal when standard input is one, else nobody.
User& CurrentUser();

// What every implementation does with a dialog.
// Posts a click to control `id` of the dialog; false when there is no such control.
bool ClickControl(HWND dialog, int id);
// Types text over the text of control `id`; false when there is no such control.
bool TypeIntoControl(HWND dialog, int id, const std::string& ansiText);
// Posts Enter or Escape to the dialog's focus.
void PressKey(HWND dialog, WPARAM virtualKey);
// The window a click or typing goes to when no modal dialog runs: the
// topmost visible, enabled dialog.
HWND ModelessTarget();
// What shown windows painted, read from winhost's record of the texts their
// paint drew (nothing is asked of the program's own controls): the highest
// whole percentage ("37%") that one shows, -1 when none does; whether a
// control with the id shows the text among what it painted.
int HighestPaintedPercentage();
bool ControlShows(int id, const std::string& ansiText);
// The label of a message box's button (IDOK: "OK", IDYES: "Yes" ...).
std::string ButtonLabel(int id);

// The test hooks' way in: the user now in place (null before the first
// use), and a user put in place by a test, which a reset replaces by a
// scripted user without lines.
User* ExistingUser();
void ReplaceUserForTests(User* user);

User* NewScriptedUser(const std::vector<std::string>& lines, const std::string& source);
// The user of a script that cannot be read: the mistake is told, every prompt cancelled.
User* NewFailedScriptUser(const std::string& source, const std::string& why);
User* NewUnattendedUser();
User* NewTerminalUser();  // null when the terminal cannot be used
// The terminal user on other streams and terminal type (null: $TERM), for
// tests: `beforeWait` runs each time it waits for a key.
User* NewTerminalUserOn(FILE* input, FILE* output, const char* type, std::function<void()> beforeWait);
User* NewConsoleUser();  // box texts to the standard error stream, default buttons

}  // namespace winhost

#endif
