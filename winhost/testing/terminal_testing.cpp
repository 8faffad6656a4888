// The terminal user on a screen held in memory, for tests: ncurses draws into
// its own picture of the screen (what a real terminal would show; its output
// goes to a file that tells what was sent), and keys come through a pipe as a terminal would send them.
#include <curses.h>
#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>

#include "user_input.h"
#include "winhost_testing.h"

namespace winhost::testing {
namespace {

// Empty answers in a row after which the typist is taken to have nothing
// more to type.
constexpr int kIdleAnswers = 100;

// The line-drawing characters as a terminal shows them.
const char* LineCharacter(wchar_t c) {
    switch (c) {
    case L'l': return "\u250C";
    case L'k': return "\u2510";
    case L'm': return "\u2514";
    case L'j': return "\u2518";
    case L'q': return "\u2500";
    case L'x': return "\u2502";
    default: return nullptr;
    }
}

std::string CellText(const cchar_t& cell) {
    wchar_t wide[CCHARW_MAX + 1] = {};
    attr_t attributes = 0;
    short pair = 0;
    getcchar(&cell, wide, &attributes, &pair, nullptr);
    if ((attributes & A_ALTCHARSET) != 0 && LineCharacter(wide[0]) != nullptr) return LineCharacter(wide[0]);
    std::string text;
    std::mbstate_t state{};
    for (const wchar_t* c = wide; *c != L'\0'; ++c) {
        char bytes[MB_LEN_MAX];
        size_t length = std::wcrtomb(bytes, *c, &state);
        if (length != static_cast<size_t>(-1)) text.append(bytes, length);
    }
    return text.empty() ? " " : text;
}

char LookOf(attr_t attributes) {
    if ((attributes & A_UNDERLINE) != 0) return 'u';
    if ((attributes & A_REVERSE) != 0) return 'r';
    if ((attributes & A_BOLD) != 0) return 'b';
    return ' ';
}

TerminalScreen ReadScreen() {
    TerminalScreen screen;
    for (int row = 0; row < LINES; ++row) {
        std::string line;
        std::string looks;
        for (int col = 0; col < COLS; ++col) {
            cchar_t cell;
            if (mvwin_wch(stdscr, row, col, &cell) == ERR) break;
            wchar_t wide[CCHARW_MAX + 1] = {};
            attr_t attributes = 0;
            short pair = 0;
            getcchar(&cell, wide, &attributes, &pair, nullptr);
            line += CellText(cell);
            looks += LookOf(attributes);
        }
        screen.lines.push_back(line);
        screen.looks.push_back(looks);
    }
    return screen;
}

// The pipe the keys go through and the typist that fills it.
struct Keyboard {
    int write = -1;
    FILE* output = nullptr;
    off_t outputRead = 0;
    int idle = 0;
    std::function<std::string(const TerminalScreen&)> typist;
    ~Keyboard() {
        if (write >= 0) close(write);
    }
    void BeforeWait() {
        if (write < 0) return;
        TerminalScreen screen = ReadScreen();
        std::fflush(output);
        char chunk[4096];
        ssize_t got;
        while ((got = pread(fileno(output), chunk, sizeof chunk, outputRead)) > 0) {
            screen.written.append(chunk, static_cast<size_t>(got));
            outputRead += got;
        }
        std::string keys = typist(screen);
        if (keys.empty()) {
            if (++idle >= kIdleAnswers) {
                close(write);
                write = -1;
            }
            return;
        }
        idle = 0;
        ssize_t written = ::write(write, keys.data(), keys.size());
        (void)written;
    }
};

}  // namespace

std::string TerminalScreen::Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

void TerminalUser(int rows, int columns, std::function<std::string(const TerminalScreen&)> typist) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) std::abort();
    setenv("LINES", std::to_string(rows).c_str(), 1);
    setenv("COLUMNS", std::to_string(columns).c_str(), 1);
    // The terminal speaks UTF-8, as terminals today do.
    setenv("LC_ALL", "C.UTF-8", 1);
    FILE* input = fdopen(pipeEnds[0], "r");
    FILE* output = std::tmpfile();
    auto keyboard = std::make_shared<Keyboard>();
    keyboard->write = pipeEnds[1];
    keyboard->output = output;
    keyboard->typist = std::move(typist);
    // The user outlives no keyboard: the callback holds it.
    winhost::ReplaceUserForTests(winhost::NewTerminalUserOn(input, output, "xterm", [keyboard] { keyboard->BeforeWait(); }));
}

}  // namespace winhost::testing
