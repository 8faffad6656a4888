// The user who is not there: every prompt gets its default button. A dialog
// gets Enter once, then Escape; after that he has nothing more to give. Each
// box's caption and text go to the standard error stream with the answer
// taken, escaped as on a terminal, so that a log of the run shows what
// happened; the exit status stays the program's own.
#include <cstdio>
#include <map>

#include "terminal_text.h"
#include "user_input.h"

namespace winhost {
namespace {

class UnattendedUser : public User {
public:
    bool ActOnDialog(HWND dialog) override {
        int& turns = turns_[dialog];
        ++turns;
        if (turns == 1) PressKey(dialog, VK_RETURN);
        else if (turns == 2) PressKey(dialog, VK_ESCAPE);
        else return false;
        return true;
    }
    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        unscripted = true;
        std::fprintf(stderr, "winhost: box \"%s\": %s [answered: %s]\n",
                     TerminalText(box.caption, LineBreaks::Escape).c_str(),
                     TerminalText(box.text, LineBreaks::Keep).c_str(), ButtonLabel(box.defaultButton).c_str());
        std::fflush(stderr);
        return box.defaultButton;
    }
    std::string AnswerBrowse(const BrowsePrompt&, bool& unscripted) override {
        unscripted = true;
        return "";
    }
    bool OnDrain() override { return false; }

private:
    std::map<HWND, int> turns_;
};

}  // namespace

User* NewUnattendedUser() { return new UnattendedUser(); }

}  // namespace winhost
