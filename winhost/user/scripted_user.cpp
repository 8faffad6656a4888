// The scripted user: one action a line, each used the next time the program
// waits for the user. `box ANSWER` answers a message box, `type ID TEXT`
// types over an edit, `click ID` clicks a control, `browse PATH` or
// `browse cancel` answers the folder browser, `wait-text ID TEXT` holds the
// lines after it until control ID of a shown window shows TEXT, `wait-meter
// N` until a shown window shows a percentage of at least N ("37%"), `#`
// starts a comment. What a control shows is what its paint drew, as winhost
// recorded it: the user knows nothing of the program's own controls. Tests
// add callbacks that run at a wait and may answer a line to act on. When the
// lines run out every prompt gets its default button.
//
// A mistake in the script is fatal: an unreadable script, an unknown command
// or a malformed line, a line that cannot answer what waits (a `box` line
// while a dialog waits, a `click` while a box waits, an answer the box has no
// button for, a control id the window lacks). It is told on the standard
// error stream with the script's name and line, and from then on the user
// cancels: the window in front gets Escape or Cancel, a question gets the
// answer that stops (Yes only to confirm a Cancel it gave itself), so that
// nothing is installed on a script's guess. Lines still unused when the
// program ends are told too.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "codepage.h"
#include "terminal_text.h"
#include "user_input.h"
#include "window_manager.h"
#include "winhost_testing.h"

namespace winhost {

namespace {

using testing::UserWait;

struct Step {
    std::string line;
    int number = 0;
    std::function<std::string(const UserWait&)> callback;
};

// Handled: a callback took the wait and gave no line to act on.
enum class Readiness { Ready, Held, Exhausted, Handled };

struct Action {
    std::string verb;
    std::string argument;  // the rest of the line after the verb
};

Action Parse(const std::string& line) {
    Action action;
    size_t start = line.find_first_not_of(" \t");
    size_t space = line.find(' ', start);
    action.verb = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    if (space != std::string::npos) action.argument = line.substr(space + 1);
    return action;
}

// "ID TEXT": the id and the text after one space (the text may be empty).
bool SplitIdText(const std::string& argument, int& id, std::string& text) {
    char* end = nullptr;
    long value = std::strtol(argument.c_str(), &end, 10);
    if (end == argument.c_str() || (*end != '\0' && *end != ' ') || value < 0 || value > 0xFFFF) return false;
    id = static_cast<int>(value);
    text = *end == ' ' ? std::string(end + 1) : std::string(end);
    return true;
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

// A whole number from 0 to 100 and nothing else.
bool ReadPercentage(const std::string& text, int& value) {
    std::string number = Trim(text);
    if (number.empty() || number.size() > 3 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    value = std::atoi(number.c_str());
    return value <= 100;
}

int AnswerId(const std::string& word) {
    static const std::map<std::string, int> kAnswers = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},
                                                        {"no", IDNO},       {"retry", IDRETRY},   {"abort", IDABORT},
                                                        {"ignore", IDIGNORE}};
    auto found = kAnswers.find(word);
    return found == kAnswers.end() ? 0 : found->second;
}

// What is wrong with a line on its own, or "" when nothing is: an unknown
// command or arguments the command cannot take.
std::string LineMistake(const std::string& rawLine) {
    std::string line = Trim(rawLine);
    if (line.empty() || line[0] == '#') return "";
    Action action = Parse(rawLine);
    int id = 0;
    int percentage = 0;
    std::string text;
    if (action.verb == "box") {
        return AnswerId(Trim(action.argument)) != 0 ? "" : "box takes ok, cancel, yes, no, retry, abort or ignore";
    }
    if (action.verb == "type") return SplitIdText(action.argument, id, text) ? "" : "type takes a control id and a text";
    if (action.verb == "click") {
        return SplitIdText(Trim(action.argument), id, text) && text.empty() ? "" : "click takes a control id";
    }
    if (action.verb == "browse") return Trim(action.argument).empty() ? "browse takes a folder or cancel" : "";
    if (action.verb == "wait-meter") {
        return ReadPercentage(action.argument, percentage) ? "" : "wait-meter takes a percentage from 0 to 100";
    }
    if (action.verb == "wait-text") {
        return SplitIdText(action.argument, id, text) && !text.empty() ? "" : "wait-text takes a control id and a text";
    }
    return "unknown command \"" + action.verb + "\"";
}

// What waits, as a mistake names it.
std::string WaiterName(const UserWait& wait) {
    switch (wait.kind) {
    case UserWait::Kind::Dialog: return "dialog " + std::to_string(wait.dialogId);
    case UserWait::Kind::Box: return "a message box";
    case UserWait::Kind::Browser: return "the folder browser";
    case UserWait::Kind::Drain: break;
    }
    return "the program";
}

bool HasButton(const BoxPrompt& box, int id) {
    for (int button : box.buttons) {
        if (button == id) return true;
    }
    return false;
}

class ScriptedUser : public User {
public:
    ScriptedUser(const std::vector<std::string>& lines, std::string source, bool tellsUnused)
        : source_(std::move(source)), tellsUnused_(tellsUnused) {
        int number = 0;
        for (const std::string& line : lines) steps_.push_back(Step{line, ++number, nullptr});
        for (const Step& step : steps_) {
            std::string mistake = LineMistake(step.line);
            if (!mistake.empty()) {
                Fail(step, mistake);
                break;
            }
        }
    }

    // A script that cannot be read: every prompt is cancelled.
    ScriptedUser(std::string source, const std::string& why) : source_(std::move(source)) {
        std::fprintf(stderr, "winhost: script %s: %s; the run is cancelled\n", source_.c_str(), why.c_str());
        std::fflush(stderr);
        failed_ = true;
    }

    ~ScriptedUser() override {
        if (tellsUnused_ && !failed_) TellUnusedLines();
    }

    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    void AddCallback(std::function<std::string(const UserWait&)> callback) {
        steps_.push_back(Step{"", 0, std::move(callback)});
    }
    void AddLine(const std::string& line) {
        steps_.push_back(Step{line, ++added_, nullptr});
        std::string mistake = LineMistake(line);
        if (!mistake.empty() && !failed_) Fail(steps_.back(), mistake);
    }

    bool ActOnDialog(HWND dialog) override {
        UserWait wait{UserWait::Kind::Dialog, dialog, DialogId(dialog), "", ""};
        Readiness readiness = failed_ ? Readiness::Exhausted : Prepare(wait);
        if (failed_) return CancelDialog(dialog);
        // Lines held by a wait cannot come due while a modal dialog waits:
        // the dialog is answered as if unscripted, the lines stay held.
        if (readiness == Readiness::Held) return ActByDefault(dialog);
        if (readiness == Readiness::Handled) return true;
        if (readiness == Readiness::Ready) {
            Action action = Parse(steps_.front().line);
            if (action.verb == "click" || action.verb == "type") {
                if (Apply(dialog, action)) return true;
            } else {
                CannotAnswer(wait, action);
            }
            return CancelDialog(dialog);
        }
        return ActByDefault(dialog);
    }

    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        UserWait wait{UserWait::Kind::Box, box.box, 0, box.caption, box.text};
        unscripted = true;
        Readiness readiness = failed_ ? Readiness::Exhausted : Prepare(wait);
        if (failed_) return CancelAnswer(box);
        if (readiness != Readiness::Ready) return box.defaultButton;
        Action action = Parse(steps_.front().line);
        if (action.verb != "box") {
            CannotAnswer(wait, action);
            return CancelAnswer(box);
        }
        int id = AnswerId(Trim(action.argument));
        if (!HasButton(box, id)) {
            Fail(steps_.front(), "the message box has no " + Trim(action.argument) + " button");
            return CancelAnswer(box);
        }
        steps_.pop_front();
        unscripted = false;
        return id;
    }

    std::string AnswerBrowse(const BrowsePrompt& browse, bool& unscripted) override {
        UserWait wait{UserWait::Kind::Browser, browse.browser, 0, browse.title, ""};
        unscripted = true;
        Readiness readiness = failed_ ? Readiness::Exhausted : Prepare(wait);
        if (failed_ || readiness != Readiness::Ready) return "";
        Action action = Parse(steps_.front().line);
        if (action.verb != "browse") {
            CannotAnswer(wait, action);
            return "";
        }
        steps_.pop_front();
        unscripted = false;
        std::string answer = Trim(action.argument);
        return answer == "cancel" ? "" : Utf8ToAnsi(answer);
    }

    bool OnDrain() override {
        if (failed_) return CancelAtDrain();
        UserWait wait{UserWait::Kind::Drain, nullptr, 0, "", ""};
        Readiness readiness = Prepare(wait);
        if (readiness == Readiness::Handled) return true;
        if (readiness != Readiness::Ready) return false;
        Action action = Parse(steps_.front().line);
        // A box or browse line waits for its box or browser.
        if (action.verb != "click" && action.verb != "type") return false;
        HWND target = ActiveModalDialog();
        if (target == nullptr) target = ModelessTarget();
        if (target == nullptr) return false;
        if (Apply(target, action)) return true;
        return CancelAtDrain();
    }

private:
    static int DialogId(HWND dialog) {
        Window* window = FindWindowRecord(dialog);
        return window != nullptr && window->dialog != nullptr ? window->dialog->resourceId : 0;
    }

    // Runs callbacks, skips comments and passes the waits that are over until
    // an action line is in front.
    Readiness Prepare(const UserWait& wait) {
        while (!steps_.empty()) {
            Step& step = steps_.front();
            if (step.callback) {
                auto callback = step.callback;
                std::string line = callback(wait);
                // "pass" keeps the callback for a later wait, as if the lines were held.
                if (line == "pass") return Readiness::Held;
                steps_.pop_front();
                if (!line.empty()) {
                    steps_.push_front(Step{line, 0, nullptr});
                    std::string mistake = LineMistake(line);
                    if (!mistake.empty()) {
                        Fail(steps_.front(), mistake);
                        return Readiness::Exhausted;
                    }
                    continue;
                }
                // At a dialog or a drain the callback's own doing is the user's turn;
                // a box or the browser still waits for an answer.
                if (wait.kind == UserWait::Kind::Dialog || wait.kind == UserWait::Kind::Drain) return Readiness::Handled;
                continue;
            }
            std::string line = Trim(step.line);
            if (line.empty() || line[0] == '#') {
                steps_.pop_front();
                continue;
            }
            Action action = Parse(line);
            if (action.verb == "wait-meter" || action.verb == "wait-text") {
                if (!WaitIsOver(action)) return Readiness::Held;
                steps_.pop_front();
                continue;
            }
            return Readiness::Ready;
        }
        return Readiness::Exhausted;
    }

    static bool WaitIsOver(const Action& action) {
        if (action.verb == "wait-meter") {
            int percentage = 0;
            ReadPercentage(action.argument, percentage);
            return HighestPaintedPercentage() >= percentage;
        }
        int id = 0;
        std::string text;
        SplitIdText(action.argument, id, text);
        return ControlShows(id, Utf8ToAnsi(text));
    }

    // Clicks or types as the line in front says; false (and the script has
    // failed) when the window has no such control.
    bool Apply(HWND window, const Action& action) {
        Step step = steps_.front();
        steps_.pop_front();
        int id = 0;
        std::string text;
        SplitIdText(action.verb == "click" ? Trim(action.argument) : action.argument, id, text);
        bool found = action.verb == "click" ? ClickControl(window, id) : TypeIntoControl(window, id, Utf8ToAnsi(text));
        if (found) return true;
        Fail(step, "dialog " + std::to_string(DialogId(window)) + " has no control " + std::to_string(id));
        return false;
    }

    void CannotAnswer(const UserWait& wait, const Action& action) {
        Fail(steps_.front(), WaiterName(wait) + " waits, and a " + action.verb + " line cannot answer it");
    }

    bool ActByDefault(HWND dialog) {
        int& turns = defaultTurns_[dialog];
        ++turns;
        if (turns == 1) PressKey(dialog, VK_RETURN);
        else if (turns == 2) PressKey(dialog, VK_ESCAPE);
        else return false;
        return true;
    }

    // The script has failed: a dialog gets Escape once, as the user cancels it.
    bool CancelDialog(HWND dialog) {
        cancelGiven_ = false;
        if (++cancelTurns_[dialog] > 1) return false;
        PressKey(dialog, VK_ESCAPE);
        cancelGiven_ = true;
        return true;
    }

    // The script has failed: a window the program works under gets its Cancel
    // clicked once.
    bool CancelAtDrain() {
        cancelGiven_ = false;
        HWND target = ActiveModalDialog();
        if (target == nullptr) target = ModelessTarget();
        if (target == nullptr || ++cancelTurns_[target] > 1) return false;
        HWND cancel = GetDlgItem(target, IDCANCEL);
        if (cancel == nullptr || !IsWindowEnabled(cancel)) return false;
        ClickControl(target, IDCANCEL);
        cancelGiven_ = true;
        return true;
    }

    // The script has failed: Cancel where the box has it; to a Yes/No
    // question Yes only when the Cancel the user gave just now raised it (it
    // asks whether he means it), else No; Abort before Retry; OK alone is OK.
    int CancelAnswer(const BoxPrompt& box) {
        bool confirms = cancelGiven_;
        cancelGiven_ = false;
        if (HasButton(box, IDCANCEL)) return IDCANCEL;
        if (HasButton(box, IDYES) && HasButton(box, IDNO)) return confirms ? IDYES : IDNO;
        if (HasButton(box, IDABORT)) return IDABORT;
        return box.defaultButton;
    }

    void Fail(const Step& step, const std::string& why) {
        std::fprintf(stderr, "winhost: script %s:%d: %s: %s; the run is cancelled\n", source_.c_str(), step.number,
                     why.c_str(), TerminalText(Trim(step.line), LineBreaks::Escape).c_str());
        std::fflush(stderr);
        failed_ = true;
        steps_.clear();
    }

    void TellUnusedLines() {
        for (const Step& step : steps_) {
            std::string line = Trim(step.line);
            if (step.callback || line.empty() || line[0] == '#') continue;
            std::fprintf(stderr, "winhost: script %s:%d: the program ended before this line was used: %s\n",
                         source_.c_str(), step.number, TerminalText(line, LineBreaks::Escape).c_str());
            std::fflush(stderr);
            return;
        }
    }

    std::deque<Step> steps_;
    std::string source_;
    bool tellsUnused_ = false;
    bool failed_ = false;
    bool cancelGiven_ = false;
    std::map<HWND, int> defaultTurns_;
    std::map<HWND, int> cancelTurns_;
    int added_ = 0;
};

ScriptedUser* testUser = nullptr;

ScriptedUser& TestUser() {
    if (testUser == nullptr || ExistingUser() != testUser) {
        testUser = new ScriptedUser({}, "test script", false);
        ReplaceUserForTests(testUser);
    }
    return *testUser;
}

}  // namespace

User* NewScriptedUser(const std::vector<std::string>& lines, const std::string& source) {
    bool test = source == "test";
    auto* user = new ScriptedUser(lines, test ? "test script" : source, !test);
    if (test) testUser = user;
    return user;
}

User* NewFailedScriptUser(const std::string& source, const std::string& why) { return new ScriptedUser(source, why); }

}  // namespace winhost

namespace winhost::testing {

void ScriptUser(const std::vector<std::string>& lines) {
    ScriptedUser& user = TestUser();
    for (const std::string& line : lines) user.AddLine(line);
}

void ScriptUserCallback(std::function<std::string(const UserWait&)> callback) {
    TestUser().AddCallback(std::move(callback));
}

}  // namespace winhost::testing
