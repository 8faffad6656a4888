// The user who is not there: every prompt gets its default button. A dialog
// gets Enter once, then Escape; after that he has nothing more to give.
#include <map>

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
