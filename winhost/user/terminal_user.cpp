// The user at a terminal (placeholder until the ncurses front end lands).
#include "user_input.h"

namespace winhost {

User* NewTerminalUser() { return nullptr; }

}  // namespace winhost
