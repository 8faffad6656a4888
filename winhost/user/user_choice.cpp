// The user of this process, chosen on first use, and what every kind of user
// does to a dialog: click a control, type into one, press Enter or Escape,
// read what the shown windows painted.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "gdi.h"
#include "machine.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {
namespace {

// Holds the one user object of the process and the helpers that work on dialogs through window
// messages. CurrentUser builds the object on demand through Choose and keeps it until a reset or a
// test replaces it. Clicks and keys are posted and take effect once the queue is handled, while
// typed text is sent at once. The queries at the end search the texts painted by visible windows.
std::unique_ptr<User> current;
// Set by the test hooks: a reset then gives a scripted user without lines,
// never the terminal.
bool chosenByTests = false;

void ResetUser() { current.reset(); }

struct RegisterUserReset {
    RegisterUserReset() { RegisterResetHook(ResetUser); }
} registerUserReset;

// The order decides: the console setting wins over a script, a script over the test flag, and that
// flag over the terminal.
User* Choose() {
    const char* kind = std::getenv("WINHOST_USER");
    if (kind != nullptr && std::string(kind) == "console") return NewConsoleUser();
    const char* script = std::getenv("WINHOST_INPUT");
    if (script != nullptr && *script != '\0') {
        std::ifstream in(script, std::ios::binary);
        // An unreadable script gives a user that carries the failure, instead of falling through
        // to the terminal.
        if (!in) return NewFailedScriptUser(script, std::string("cannot be read: ") + std::strerror(errno));
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            // Binary mode leaves the carriage return of a CRLF line in place. Empty lines are
            // kept, so positions still match the file.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
        }
        return NewScriptedUser(lines, script);
    }
    if (chosenByTests) return NewScriptedUser({}, "test");
    if (isatty(STDIN_FILENO) != 0) {
        // NewTerminalUser answers null when output is no terminal or TERM is unset, empty or
        // "dumb"; the unattended user then serves.
        if (User* terminal = NewTerminalUser()) return terminal;
    }
    return NewUnattendedUser();
}

}  // namespace

User& CurrentUser() {
    if (!current) current.reset(Choose());
    return *current;
}

// Null when no user has been chosen yet; unlike CurrentUser, asking does not create one.
User* ExistingUser() { return current.get(); }

void ReplaceUserForTests(User* user) {
    chosenByTests = true;
    // Takes ownership of the user and destroys the one before. With null, the next CurrentUser
    // call chooses again.
    current.reset(user);
}

bool ClickControl(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return false;
    PostMessageA(control, BM_CLICK, 0, 0);
    return true;
}

bool TypeIntoControl(HWND dialog, int id, const std::string& ansiText) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return false;
    // The message carries a bare pointer into ansiText, so it is sent, not posted: the call waits
    // for the handler while the string is still alive.
    SendMessageA(control, WM_WINHOST_TYPE, 0, reinterpret_cast<LPARAM>(ansiText.c_str()));
    return true;
}

void PressKey(HWND dialog, WPARAM virtualKey) {
    HWND focus = GetFocus();
    // Without a focus inside this dialog the key goes to the dialog itself, not to a control of
    // another window.
    HWND target = focus != nullptr && IsDescendant(dialog, focus) ? focus : dialog;
    PostMessageA(target, WM_KEYDOWN, virtualKey, 1);
}

HWND ModelessTarget() {
    std::vector<HWND> windows = TopLevelWindows();
    // Searched from the back, so the last listed dialog that is both visible and enabled wins.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        Window* record = FindWindowRecord(*it);
        if (record != nullptr && record->dialog != nullptr && IsWindowVisible(*it) && IsWindowEnabled(*it)) return *it;
    }
    return nullptr;
}

namespace {

// Every visible window: the visible top-level windows and their visible
// descendants.
std::vector<HWND> ShownWindows() {
    std::vector<HWND> shown;
    for (HWND top : TopLevelWindows()) {
        std::vector<HWND> tree;
        CollectTree(top, tree);
        for (HWND member : tree) {
            if (IsWindowVisible(member)) shown.push_back(member);
        }
    }
    return shown;
}

// The value of a text that is a whole percentage ("37%"), else -1.
int PercentageIn(const std::string& text) {
    size_t start = text.find_first_not_of(' ');
    size_t sign = text.find('%');
    // "100%" passes with three characters before the sign, "1000%" and a bare "%" do not. The
    // subtraction cannot wrap, since the sign is itself no space and so lies at or after start.
    if (start == std::string::npos || sign == std::string::npos || sign == start || sign - start > 3) return -1;
    // Only spaces may follow the sign: " 37% " gives 37, "50% done" gives -1.
    if (text.find_first_not_of(' ', sign + 1) != std::string::npos) return -1;
    int value = 0;
    for (size_t at = start; at < sign; ++at) {
        if (text[at] < '0' || text[at] > '9') return -1;
        value = value * 10 + (text[at] - '0');
    }
    return value;
}

}  // namespace

int HighestPaintedPercentage() {
    // Stays -1 when no visible window painted a percentage.
    int best = -1;
    for (HWND window : ShownWindows()) {
        for (const PaintedText& painted : FindWindowRecord(window)->paintedTexts) {
            best = std::max(best, PercentageIn(painted.text));
        }
    }
    return best;
}

bool ControlShows(int id, const std::string& ansiText) {
    for (HWND window : ShownWindows()) {
        Window* record = FindWindowRecord(window);
        // The search goes on after a mismatch, since controls in different dialogs can share an
        // id.
        if ((record->style & WS_CHILD) == 0 || record->id != id) continue;
        if (PaintedTextOf(record).find(ansiText) != std::string::npos) return true;
    }
    return false;
}

}  // namespace winhost
