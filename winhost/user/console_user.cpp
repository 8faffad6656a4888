// The user of a command-line program: each message box's text goes to the
// standard error stream and the box gets its default button. Nothing else is
// answered: a dialog gets no input (the modal loop then gives it Cancel), the
// folder browser is cancelled. Control characters in a text are shown
// escaped, as on the terminal.
#include <cstdio>

#include "terminal_text.h"
#include "user_input.h"

namespace winhost {
namespace {

class ConsoleUser : public User {
public:
    bool ActOnDialog(HWND) override { return false; }
    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        unscripted = true;
        std::fprintf(stderr, "%s\n", TerminalText(box.text, LineBreaks::Keep).c_str());
        std::fflush(stderr);
        return box.defaultButton;
    }
    std::string AnswerBrowse(const BrowsePrompt&, bool& unscripted) override {
        unscripted = true;
        return "";
    }
    bool OnDrain() override { return false; }
};

}  // namespace

User* NewConsoleUser() { return new ConsoleUser(); }

}  // namespace winhost
