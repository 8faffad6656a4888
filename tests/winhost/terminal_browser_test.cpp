// The folder browser at a terminal: the probe's browser runs on a
// pseudo-terminal and is driven with the keys an xterm sends (arrows, Enter,
// Backspace, Space, '/' and a path, Escape); the folder it answers and the
// screen it drew are checked. The browser's frame is also read as text, key
// by key: errors show on a line inside it, never as a raw line.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "terminal_browser.h"

namespace {

// The keys of an xterm in keypad-transmit mode, as curses asks it to send them.
constexpr char kDown[] = "\033OB";
constexpr char kUp[] = "\033OA";
constexpr char kBackspace[] = "\x7f";
constexpr char kEnter[] = "\r";
constexpr char kEscape[] = "\033";

// One step of a run: once `awaited` has been drawn, `keys` are typed.
struct Step {
    std::string awaited;
    std::string keys;
};

// Runs the folder-browser probe on an 80x24 pseudo-terminal and answers
// everything the terminal received until the probe ended.
std::string RunOnTerminal(const std::string& program, const std::vector<std::string>& arguments,
                          const std::vector<Step>& steps) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return "forkpty failed";
    if (child == 0) {
        setenv("TERM", "xterm", 1);
        unsetenv("WINHOST_INPUT");
        unsetenv("WINHOST_USER");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    std::string screen;
    size_t next = 0;
    size_t searchFrom = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (next < steps.size() && screen.find(steps[next].awaited, searchFrom) != std::string::npos) {
            searchFrom = screen.size();
            const std::string& keys = steps[next].keys;
            if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) break;
            ++next;
            continue;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            screen += "\n[the probe did not end]";
            break;
        }
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 200) <= 0) continue;
        char buffer[4096];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;  // the probe ended: the terminal hung up
        screen.append(buffer, static_cast<size_t>(got));
    }
    close(master);
    int status = 0;
    waitpid(child, &status, 0);
    return screen;
}

class TerminalBrowser : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char* folder :
             {"C:\\Games\\Gamma\\Saves", "C:\\Games\\Alpha", "C:\\Games\\beta", "C:\\Program Files\\Caf\xe9"}) {
            SeedFile((std::string(folder) + "\\readme.txt").c_str(), "x");
        }
    }

    std::string Browse(const std::vector<Step>& steps, const std::vector<std::string>& arguments = {}) {
        std::string screen = RunOnTerminal(BinaryPath("folder_browser_probe"), arguments, steps);
        // The sanitizer builds report on the same terminal.
        EXPECT_EQ(screen.find("Sanitizer"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("runtime error:"), std::string::npos) << screen;
        return screen;
    }
};

constexpr char kDrawn[] = "Browse for Folder";

std::string Answer(const std::string& screen) {
    size_t at = screen.rfind("chosen: ");
    if (at == std::string::npos) at = screen.rfind("cancelled");
    if (at == std::string::npos) return "(no answer) " + screen;
    size_t end = screen.find_first_of("\r\n", at);
    return screen.substr(at, end - at);
}

TEST_F(TerminalBrowser, KeysOpenFoldersAndChooseTheHighlightedOne) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string keys;
        const char* answer;
    };
    const Case cases[] = {
        // From the drive list: open C:\, go down to Games, open it, down to beta.
        {"into a folder", {}, std::string(kEnter) + kDown + kEnter + kDown + kDown + " ",
         "chosen: [C:\\Games\\beta] named [beta]"},
        // A drive of the drive list.
        {"a drive", {}, " ", "chosen: [C:\\] named [C:\\]"},
        // The program's selection is highlighted in its folder; Backspace goes
        // up with the folder left behind highlighted.
        {"backspace", {"C:\\Games\\beta"}, std::string(kBackspace) + kDown + " ",
         "chosen: [C:\\Program Files] named [Program Files]"},
        {"up to the drives", {"c:\\games"}, std::string(kBackspace) + kDown + " ", "chosen: [Z:\\] named [Z:\\]"},
        {"up and down", {"C:\\Games\\Alpha"}, std::string(kDown) + kDown + kUp + " ",
         "chosen: [C:\\Games\\beta] named [beta]"},
        {"a typed path", {}, "/c:\\games\\GAMMA\\saves\r", "chosen: [C:\\Games\\Gamma\\Saves] named [Saves]"},
        // The terminal sends UTF-8; the program gets its ANSI code page (1252).
        {"a typed path in UTF-8", {}, "/C:\\Program Files\\Caf\xc3\xa9\x7f\xc3\xa9\r",
         "chosen: [C:\\Program Files\\Caf\xe9] named [Caf\xe9]"},
        {"escape", {}, std::string(kEnter) + kEscape, "cancelled"},
        {"the Cancel button", {}, "\t\t\r", "cancelled"},
        {"the OK button", {"C:\\Games"}, "\t\r", "chosen: [C:\\Games] named [Games]"},
        {"Alt+O", {"C:\\Games"}, "\033o", "chosen: [C:\\Games] named [Games]"},
        {"Alt+C", {"C:\\Games"}, "\033c", "cancelled"},
    };
    for (const Case& c : cases) {
        std::string screen = Browse({{kDrawn, c.keys}}, c.arguments);
        EXPECT_EQ(Answer(screen), c.answer) << c.name;
        EXPECT_NE(screen.find("Choose the folder for the test:"), std::string::npos) << c.name;
    }
}

TEST_F(TerminalBrowser, CallbackHearsEachNewHighlight) {
    // Down to beta and Gamma, open Gamma (still highlighted), down to Saves,
    // back up to Gamma, choose it.
    std::string keys = std::string(kDown) + kDown + kEnter + kDown + kBackspace + " ";
    std::string screen = Browse({{kDrawn, keys}}, {"C:\\Games\\Alpha"});
    EXPECT_EQ(Answer(screen), "chosen: [C:\\Games\\Gamma] named [Gamma]");
    size_t heard = screen.find("heard: ");
    ASSERT_NE(heard, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(heard, screen.find_first_of("\r\n", heard) - heard),
              "heard: [C:\\Games\\Alpha][C:\\Games\\beta][C:\\Games\\Gamma][C:\\Games\\Gamma\\Saves]"
              "[C:\\Games\\Gamma][C:\\Games\\Gamma]");
}

TEST_F(TerminalBrowser, ErrorsShowInTheFrameAndTheBrowserGoesOn) {
    SetMachineSetting("drives", "D", MachineFolder() + "/no-such-host-folder");
    SeedFile("C:\\plain.txt", "not a folder");
    struct Case {
        const char* name;
        std::string keys;
        const char* error;
        std::string then;
        const char* answer;
    };
    const Case cases[] = {
        {"no such folder", "/C:\\Nowhere\r", "No such folder", std::string(7, '\x7f') + "Games\r",
         "chosen: [C:\\Games] named [Games]"},
        {"not a folder", "/C:\\plain.txt\r", "not a folder", std::string(9, '\x7f') + "\r",
         "chosen: [C:\\] named [C:\\]"},
        // D: maps to a host folder that does not exist: it cannot be opened.
        {"a drive that cannot be opened", std::string(kDown) + kEnter, "cannot be opened",
         std::string(kUp) + kEnter + kDown + kEnter + " ", "chosen: [C:\\Games] named [Games]"},
    };
    for (const Case& c : cases) {
        std::string screen = Browse({{kDrawn, c.keys}, {c.error, c.then}});
        EXPECT_EQ(Answer(screen), c.answer) << c.name;
        EXPECT_EQ(screen.find("winhost:"), std::string::npos) << c.name;
    }
}

// The browser's frame as the terminal shows it, one string per line.
std::vector<std::string> Screen(winhost::TerminalFolderBrowser& browser, int columns = 60, int lines = 20) {
    POINT caret;
    std::vector<std::string> screen;
    for (const winhost::BrowserLine& line : browser.Frame(columns, lines, caret)) screen.push_back(line.text);
    return screen;
}

std::string Joined(const std::vector<std::string>& screen) {
    std::string text;
    for (const std::string& line : screen) text += line + "\n";
    return text;
}

winhost::BrowserKey Key(winhost::BrowserKey::Kind kind, unsigned char byte = 0) {
    winhost::BrowserKey key;
    key.kind = kind;
    key.byte = byte;
    return key;
}

winhost::TerminalFolderBrowser::Outcome Type(winhost::TerminalFolderBrowser& browser, const std::string& text) {
    auto outcome = winhost::TerminalFolderBrowser::Outcome::Browsing;
    for (char c : text) {
        winhost::BrowserKey key = Key(winhost::BrowserKey::Character, static_cast<unsigned char>(c));
        if (c == '\r') key = Key(winhost::BrowserKey::Enter);
        outcome = browser.Press(key);
    }
    return outcome;
}

using Outcome = winhost::TerminalFolderBrowser::Outcome;

TEST_F(TerminalBrowser, FrameListsSubfoldersCaseBlindUnderTheirFolder) {
    winhost::TerminalFolderBrowser browser(nullptr, "Choose a folder:", "C:\\Games\\beta");
    std::vector<std::string> screen = Screen(browser);
    std::string text = Joined(screen);
    EXPECT_NE(screen.front().find("Browse for Folder"), std::string::npos);
    EXPECT_NE(text.find("| Choose a folder:"), std::string::npos) << text;
    size_t folder = text.find("|   C:\\Games ");
    size_t alpha = text.find("|     Alpha ");
    size_t beta = text.find("| >   beta ");
    size_t gamma = text.find("|     Gamma ");
    ASSERT_NE(folder, std::string::npos) << text;
    ASSERT_NE(alpha, std::string::npos) << text;
    ASSERT_NE(beta, std::string::npos) << text;
    ASSERT_NE(gamma, std::string::npos) << text;
    EXPECT_LT(folder, alpha);
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, gamma);
    EXPECT_EQ(text.find("Saves"), std::string::npos) << "a subfolder's subfolders stay closed";
    for (const std::string& line : screen) EXPECT_EQ(line.size(), screen.front().size()) << text;
}

TEST_F(TerminalBrowser, ErrorsStayOnALineInsideTheFrame) {
    SetMachineSetting("drives", "D", MachineFolder() + "/no-such-host-folder");
    winhost::TerminalFolderBrowser browser(nullptr, "Choose a folder:", "");
    ASSERT_EQ(browser.Press(Key(winhost::BrowserKey::Down)), Outcome::Browsing);
    ASSERT_EQ(browser.Press(Key(winhost::BrowserKey::Enter)), Outcome::Browsing);
    std::vector<std::string> screen = Screen(browser);
    std::string text = Joined(screen);
    EXPECT_NE(text.find("| ! D:\\ cannot be opened: no such folder."), std::string::npos) << text;
    EXPECT_NE(text.find("| > D:\\"), std::string::npos) << "the list stays where it was\n" << text;
    for (const std::string& line : screen) {
        EXPECT_EQ(line.size(), screen.front().size()) << text;
        EXPECT_TRUE(line.front() == '|' || line.front() == '+') << text;
    }

    // A typed path that names no folder: the message, the path line kept.
    EXPECT_EQ(Type(browser, "/C:\\Nowhere\r"), Outcome::Browsing);
    text = Joined(Screen(browser));
    EXPECT_NE(text.find("| ! No such folder: C:\\Nowhere"), std::string::npos) << text;
    EXPECT_NE(text.find("| Path: C:\\Nowhere"), std::string::npos) << text;
    // The next key clears the message.
    browser.Press(Key(winhost::BrowserKey::Escape));
    text = Joined(Screen(browser));
    EXPECT_EQ(text.find("No such folder"), std::string::npos) << text;
    EXPECT_EQ(text.find("Path:"), std::string::npos) << text;
    EXPECT_EQ(browser.Press(Key(winhost::BrowserKey::Escape)), Outcome::Cancelled);
}

TEST_F(TerminalBrowser, PagesHomeEndAndLettersMoveThroughALongList) {
    for (int i = 0; i < 40; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "C:\\Many\\Folder %02d\\x.txt", i);
        SeedFile(name, "x");
    }
    SeedFile("C:\\Many\\zebra\\x.txt", "x");
    winhost::TerminalFolderBrowser browser(nullptr, "Choose a folder:", "C:\\Many\\Folder 00");
    Screen(browser);  // the page is as long as the list drawn
    browser.Press(Key(winhost::BrowserKey::PageDown));
    browser.Press(Key(winhost::BrowserKey::PageDown));
    std::string text = Joined(Screen(browser));
    EXPECT_EQ(text.find("Folder 00"), std::string::npos) << "the list scrolled\n" << text;
    EXPECT_NE(text.find("| >   Folder "), std::string::npos) << text;
    browser.Press(Key(winhost::BrowserKey::End));
    EXPECT_NE(Joined(Screen(browser)).find("| >   zebra"), std::string::npos);
    browser.Press(Key(winhost::BrowserKey::Home));
    EXPECT_NE(Joined(Screen(browser)).find("| > C:\\Many"), std::string::npos);
    browser.Press(Key(winhost::BrowserKey::Character, 'Z'));
    EXPECT_NE(Joined(Screen(browser)).find("| >   zebra"), std::string::npos);
    EXPECT_EQ(browser.Press(Key(winhost::BrowserKey::Alt, 'o')), Outcome::Chosen);
    EXPECT_EQ(browser.Chosen(), "C:\\Many\\zebra");
}

TEST_F(TerminalBrowser, TooSmallTerminalSaysSo) {
    winhost::TerminalFolderBrowser browser(nullptr, "Choose a folder:", "");
    std::string text = Joined(Screen(browser, 24, 8));
    EXPECT_NE(text.find("small for the folder"), std::string::npos) << text;
    EXPECT_EQ(browser.Press(Key(winhost::BrowserKey::Escape)), Outcome::Cancelled);
}

}  // namespace
