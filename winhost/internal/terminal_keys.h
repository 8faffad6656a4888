// Keys as a terminal sends them, decoded for the terminal user: ESC followed
// at once by a key is that key with Alt, a lone ESC is Escape, and the bytes
// of one character in the terminal's own encoding become that character in
// the machine's ANSI code page. Internal to winhost.
#ifndef WINHOST_INTERNAL_TERMINAL_KEYS_H
#define WINHOST_INTERNAL_TERMINAL_KEYS_H

#include <string>

namespace winhost {

struct TerminalKey {
    enum class Kind {
        None,       // no key came in the time given
        Closed,     // the terminal's input has ended
        Key,        // `code`: a byte below 0x80 or an ncurses KEY_ code
        Alt,        // `code` pressed with Alt (sent as ESC and the key)
        Character,  // `ansi`: a character beyond ASCII, in the ANSI code page
        Refused,    // `typed`: a character the ANSI code page cannot hold
    };
    Kind kind = Kind::None;
    int code = 0;
    std::string ansi;
    std::string typed;  // the character as UTF-8, for the note that refuses it
};

constexpr int kKeyEscape = 27;
constexpr int kKeyRepaint = 'L' - '@';  // Ctrl-L

// Waits up to `waitMs` milliseconds (-1: until a key comes) for the next key
// of the running ncurses screen.
TerminalKey ReadTerminalKey(int waitMs);

}  // namespace winhost

#endif
