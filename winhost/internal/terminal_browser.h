// The folder browser at a terminal: the machine's drives, a folder with its
// subfolders below it, moved through with keys, and a line to type a path.
// The browser's state answers keys and lays its frame out as text; the
// terminal user's loop reads the keys and draws the frame. Internal to winhost.
#ifndef WINHOST_INTERNAL_TERMINAL_BROWSER_H
#define WINHOST_INTERNAL_TERMINAL_BROWSER_H

#include <string>
#include <vector>

#include "user_input.h"
#include "win32.h"

namespace winhost {

// A key as the browser takes it. `Character` carries one byte the terminal
// sent (a UTF-8 character arrives byte by byte); `Alt` carries the letter
// that followed an Escape at once.
struct BrowserKey {
    enum Kind {
        Up, Down, PageUp, PageDown, Home, End, Left, Right, Enter, Backspace, Tab, BackTab, Escape, Alt, Character
    };
    Kind kind = Escape;
    unsigned char byte = 0;
};

// One line of the frame in UTF-8; the columns [reverseFrom, reverseFrom +
// reverseWidth) are drawn in reverse video (the highlighted folder, the
// focused button).
struct BrowserLine {
    std::string text;
    int reverseFrom = -1;
    int reverseWidth = 0;
};

class TerminalFolderBrowser {
public:
    enum class Outcome { Browsing, Chosen, Cancelled };

    // Starts at the folder the program selected (`selected`, as the browser
    // window holds it), highlighted among its siblings, or at the drive list.
    TerminalFolderBrowser(HWND browser, const std::string& title, const std::string& selected);

    Outcome Press(const BrowserKey& key);
    // The folder chosen, once Press answered Chosen.
    const std::string& Chosen() const { return chosen_; }
    // The frame for a screen of `columns` x `lines`, with the caret's place
    // inside it (x < 0 when the path line is closed).
    std::vector<BrowserLine> Frame(int columns, int lines, POINT& caret);
    // The frame's width on a screen of `columns`.
    static int FrameWidth(int columns);

private:
    struct Entry {
        std::string label;  // ANSI, as listed
        std::string path;   // the folder's full Windows path
        bool current = false;
    };
    enum class Focus { List, Ok, Cancel };

    bool AtDrives() const { return folder_.empty(); }
    void ShowDrives(const std::string& highlight);
    bool ShowFolder(const std::string& folder, const std::string& highlight);
    void MoveTo(int index);
    void Open();
    void GoUp();
    Outcome Choose(const std::string& folder);
    Outcome PressInPathLine(const BrowserKey& key);
    void JumpToLetter(unsigned char letter);
    bool OkEnabled() const;

    HWND browser_;
    std::string title_;
    std::string folder_;  // "" for the drive list
    std::vector<Entry> entries_;
    int highlight_ = 0;
    int firstShown_ = 0;
    int page_ = 1;
    Focus focus_ = Focus::List;
    bool typingPath_ = false;
    std::string typed_;  // UTF-8, as the terminal sent it
    std::string error_;  // ANSI
    std::string chosen_;
    std::string announced_;  // the folder the callback last heard of
};

// The terminal user's answer to a browse: the loop of keys and drawings over
// a started curses screen. Answers the folder chosen, or "" for cancel.
std::string RunTerminalBrowser(const BrowsePrompt& browse);

}  // namespace winhost

#endif
