// The scripted user: one action a line, each used the next time the program
// waits for the user. `box ANSWER` answers a message box, `type ID TEXT`
// types over an edit, `click ID` clicks a control, `browse PATH` or
// `browse cancel` answers the folder browser, `wait-meter N` holds the lines
// after it until a Meter's position reaches N, `#` starts a comment. Tests
// add callbacks that run at a wait and may answer a line to act on. When the
// lines run out every prompt gets its default button.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <sstream>

#include "codepage.h"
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
    if (end == argument.c_str()) return false;
    id = static_cast<int>(value);
    text = *end == ' ' ? std::string(end + 1) : std::string(end);
    return true;
}

int AnswerId(const std::string& word) {
    static const std::map<std::string, int> kAnswers = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"yes", IDYES},
                                                        {"no", IDNO},       {"retry", IDRETRY},   {"abort", IDABORT},
                                                        {"ignore", IDIGNORE}};
    auto found = kAnswers.find(word);
    return found == kAnswers.end() ? 0 : found->second;
}

class ScriptedUser : public User {
public:
    ScriptedUser(const std::vector<std::string>& lines, std::string source) : source_(std::move(source)) {
        int number = 0;
        for (const std::string& line : lines) steps_.push_back(Step{line, ++number, nullptr});
    }

    void AddCallback(std::function<std::string(const UserWait&)> callback) {
        steps_.push_back(Step{"", 0, std::move(callback)});
    }
    void AddLine(const std::string& line) { steps_.push_back(Step{line, ++added_, nullptr}); }

    bool ActOnDialog(HWND dialog) override {
        UserWait wait{UserWait::Kind::Dialog, dialog, DialogId(dialog), "", ""};
        Readiness readiness = Prepare(wait);
        // Lines held for a Meter cannot come due while a modal dialog waits:
        // the dialog is answered as if unscripted, the lines stay held.
        if (readiness == Readiness::Held) return ActByDefault(dialog);
        if (readiness == Readiness::Handled) return true;
        if (readiness == Readiness::Ready) {
            Action action = Parse(steps_.front().line);
            if (action.verb == "click" || action.verb == "type") {
                Apply(dialog, action);
                return true;
            }
            Misfit("the program waits in a dialog");
        }
        return ActByDefault(dialog);
    }

    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        UserWait wait{UserWait::Kind::Box, box.box, 0, box.caption, box.text};
        unscripted = true;
        if (Prepare(wait) != Readiness::Ready) return box.defaultButton;
        Action action = Parse(steps_.front().line);
        if (action.verb != "box") {
            Misfit("the program shows a message box");
            return box.defaultButton;
        }
        int id = AnswerId(Trim(action.argument));
        for (int button : box.buttons) {
            if (button == id) {
                steps_.pop_front();
                unscripted = false;
                return id;
            }
        }
        Misfit("the message box has no such button");
        steps_.pop_front();
        return box.defaultButton;
    }

    std::string AnswerBrowse(const BrowsePrompt& browse, bool& unscripted) override {
        UserWait wait{UserWait::Kind::Browser, browse.browser, 0, browse.title, ""};
        unscripted = true;
        if (Prepare(wait) != Readiness::Ready) return "";
        Action action = Parse(steps_.front().line);
        if (action.verb != "browse") {
            Misfit("the program shows the folder browser");
            return "";
        }
        steps_.pop_front();
        unscripted = false;
        std::string answer = Trim(action.argument);
        return answer == "cancel" ? "" : Utf8ToAnsi(answer);
    }

    bool OnDrain() override {
        UserWait wait{UserWait::Kind::Drain, nullptr, 0, "", ""};
        Readiness readiness = Prepare(wait);
        if (readiness == Readiness::Handled) return true;
        if (readiness != Readiness::Ready) return false;
        Action action = Parse(steps_.front().line);
        if (action.verb != "click" && action.verb != "type") return false;
        HWND target = ActiveModalDialog();
        if (target == nullptr) target = ModelessTarget();
        if (target == nullptr) return false;
        Apply(target, action);
        return true;
    }

private:
    static std::string Trim(const std::string& text) {
        size_t start = text.find_first_not_of(" \t");
        if (start == std::string::npos) return "";
        size_t end = text.find_last_not_of(" \t");
        return text.substr(start, end - start + 1);
    }

    static int DialogId(HWND dialog) {
        Window* window = FindWindowRecord(dialog);
        return window != nullptr && window->dialog != nullptr ? window->dialog->resourceId : 0;
    }

    // Runs callbacks, skips comments and passes reached wait-meter lines until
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
            if (action.verb == "wait-meter") {
                if (HighestMeterPosition() < std::atoi(action.argument.c_str())) return Readiness::Held;
                steps_.pop_front();
                continue;
            }
            return Readiness::Ready;
        }
        return Readiness::Exhausted;
    }

    void Apply(HWND dialog, const Action& action) {
        Step step = steps_.front();
        steps_.pop_front();
        int id = 0;
        std::string text;
        if (!SplitIdText(action.argument, id, text)) {
            Report(step, "names no control");
            return;
        }
        bool found = action.verb == "click" ? ClickControl(dialog, id)
                                            : TypeIntoControl(dialog, id, Utf8ToAnsi(text));
        if (!found) Report(step, "names a control that the window does not have");
    }

    bool ActByDefault(HWND dialog) {
        int& turns = defaultTurns_[dialog];
        ++turns;
        if (turns == 1) PressKey(dialog, VK_RETURN);
        else if (turns == 2) PressKey(dialog, VK_ESCAPE);
        else return false;
        return true;
    }

    void Misfit(const char* why) {
        Step& step = steps_.front();
        if (step.number == warned_) return;
        warned_ = step.number;
        Report(step, why);
    }

    void Report(const Step& step, const char* why) {
        std::fprintf(stderr, "winhost: %s line %d \"%s\": %s\n", source_.c_str(), step.number, step.line.c_str(), why);
    }

    std::deque<Step> steps_;
    std::string source_;
    std::map<HWND, int> defaultTurns_;
    int warned_ = -1;
    int added_ = 0;
};

ScriptedUser* testUser = nullptr;

ScriptedUser& TestUser() {
    if (testUser == nullptr || ExistingUser() != testUser) {
        testUser = new ScriptedUser({}, "test script");
        ReplaceUserForTests(testUser);
    }
    return *testUser;
}

}  // namespace

User* NewScriptedUser(const std::vector<std::string>& lines, const std::string& source) {
    auto* user = new ScriptedUser(lines, source);
    if (source == "test") testUser = user;
    return user;
}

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
