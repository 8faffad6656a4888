// The folder browser at a terminal, drawn as Windows draws its tree: the
// machine's drives, or a folder with its subfolders below it. Arrows move,
// Enter opens, Backspace goes up, Space (or OK) chooses, '/' opens a line to
// type a path, Escape cancels; errors show on a line inside the frame.
#include "terminal_browser.h"

#include <curses.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "codepage.h"
#include "folder_browser.h"
#include "machine.h"
#include "terminal_text.h"

namespace winhost {
namespace {

// Runs as a loop around one state object: Frame builds the screen as lines of text, Paint puts
// them on the terminal, a key is read and translated, and Press changes the state or ends the
// loop. The state object makes no curses calls itself, so drawing and key reading stay in the
// functions at the end. Paint has to come before Press, because Frame also works out the page size
// and the scroll position that later keys rely on. Paths are kept in the ANSI code page and turned
// into terminal text while a frame is built; the line being typed is held as UTF-8 bytes.
constexpr char kCaption[] = "Browse for Folder";
constexpr char kHelp[] = "Enter open  Backspace up  Space choose  / path  Esc cancel";
constexpr char kPathHelp[] = "Enter chooses the folder typed, Esc goes back to the list";
constexpr char kPathPrompt[] = "Path: ";
constexpr int kWidestFrame = 76;
constexpr int kTallestFrame = 22;
constexpr int kNarrowestFrame = 30;
constexpr int kLowestFrame = 10;
constexpr int kFixedLines = 5;  // two borders, a blank line, the message, the buttons
constexpr int kIndent = 2;      // a subfolder stands this far right of its folder
constexpr int kEscape = 27;
constexpr int kRepaint = 'L' - '@';  // Ctrl-L
// Counts UTF-8 bytes, up to four for a character. The limit on the path itself is checked at
// Enter, after conversion to the ANSI code page.
constexpr size_t kTypedLimit = 4 * MAX_PATH;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The columns a UTF-8 text takes on the terminal; a character the locale does
// not know takes one.
int Columns(const std::string& utf8) {
    int columns = 0;
    std::mbstate_t state{};
    for (size_t at = 0; at < utf8.size();) {
        wchar_t wide = 0;
        size_t used = std::mbrtowc(&wide, utf8.data() + at, utf8.size() - at, &state);
        // mbrtowc reports an invalid or incomplete sequence as a huge size_t, which the second
        // test catches, and a zero byte as 0. Either way one byte is taken as '?', so the loop
        // moves on, and the state is reset because it is unusable after an error.
        if (used == 0 || used > utf8.size() - at) {
            state = std::mbstate_t{};
            used = 1;
            wide = L'?';
        }
        int width = wcwidth(wide);
        // wcwidth gives -1 for a character that cannot be printed, which would otherwise shrink
        // the total.
        columns += width < 0 ? 1 : width;
        at += used;
    }
    return columns;
}

// The longest head of a UTF-8 text that fits in `columns`, padded with
// spaces to exactly that many.
std::string Fit(const std::string& utf8, int columns) {
    std::string fitted;
    int used = 0;
    std::mbstate_t state{};
    for (size_t at = 0; at < utf8.size();) {
        wchar_t wide = 0;
        size_t length = std::mbrtowc(&wide, utf8.data() + at, utf8.size() - at, &state);
        if (length == 0 || length > utf8.size() - at) {
            state = std::mbstate_t{};
            length = 1;
            wide = L'?';
        }
        int width = std::max(wcwidth(wide), 1);
        // A double-width character that would straddle the edge is left out whole and the padding
        // fills its place: three of them in 5 columns give two characters and one space.
        if (used + width > columns) break;
        fitted.append(utf8, at, length);
        used += width;
        at += length;
    }
    fitted.append(static_cast<size_t>(std::max(0, columns - used)), ' ');
    return fitted;
}

// The tail of a UTF-8 text that fits in `columns` (a long typed path shows
// its end, where the typing is).
std::string Tail(const std::string& utf8, int columns) {
    size_t from = 0;
    // Drops one whole character from the front per turn. The inner loop skips continuation bytes
    // (10xxxxxx), so the text returned does not begin in the middle of a character.
    while (from < utf8.size() && Columns(utf8.substr(from)) > columns) {
        ++from;
        while (from < utf8.size() && (static_cast<unsigned char>(utf8[from]) & 0xC0) == 0x80) ++from;
    }
    return utf8.substr(from);
}

// A text broken into lines of at most `columns`, at spaces where it can be.
std::vector<std::string> Wrap(const std::string& utf8, int columns) {
    std::vector<std::string> lines;
    std::string rest = utf8;
    while (!rest.empty()) {
        // Fit pads its result with spaces, so they are stripped before the length is used as a
        // byte count into the rest.
        std::string head = Fit(rest, columns);
        while (!head.empty() && head.back() == ' ') head.pop_back();
        size_t take = head.size();
        // Nothing may be left of the head, as when the rest starts with a character wider than the
        // line. Taking one byte keeps the loop from running forever.
        if (take == 0) take = 1;
        // The cut is inside a word when the next byte is not a space, so it moves back to the last
        // space. "Pick a folder" in 8 columns first gives "Pick a f"; the space at 6 makes the
        // lines "Pick a" and "folder". A word longer than the line has no such space and is cut at
        // the edge.
        if (take < rest.size() && rest[take] != ' ') {
            size_t space = rest.rfind(' ', take);
            if (space != std::string::npos && space > 0) take = space;
        }
        lines.push_back(rest.substr(0, take));
        rest.erase(0, take);
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    return lines;
}

// A folder's parent and its name there; false for a drive's root or a
// share's root, whose parent is the drive list.
bool SplitParent(const std::string& folder, std::string& parent, std::string& name) {
    // Trailing separators go, but three characters stay, so that "C:\" keeps its backslash. Its
    // last separator then has nothing after it, which is how a drive's root is recognised below.
    std::string path = folder;
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
    size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash + 1 >= path.size()) return false;
    bool unc = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
    if (unc) {
        size_t server = path.find_first_of("\\/", 2);
        // In \\server\share the last separator is the one that ends the server name, so there is
        // no parent to list. \\server\share\a has a later one and splits into \\server\share and
        // "a".
        if (server == std::string::npos || slash <= server) return false;  // \\server\share itself
    }
    parent = path.substr(0, slash);
    // "C:" alone means the current directory of that drive, not its root, so "C:\Data" must give
    // "C:\" as its parent.
    if (parent.size() == 2 && parent[1] == ':') parent += '\\';
    name = path.substr(slash + 1);
    return true;
}

// The folder must not be empty, since its last character is read. A root such as "C:\" already
// ends in a separator and gets no second one.
std::string Joined(const std::string& folder, const std::string& name) {
    return IsSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

// Why a folder cannot be listed, in the words a user reads.
std::string OpenProblem(const std::string& folder, DWORD error) {
    const char* reason = nullptr;
    switch (error) {
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_DRIVE: reason = "no such folder"; break;
    case ERROR_ACCESS_DENIED: reason = "access is denied"; break;
    case ERROR_INVALID_NAME: reason = "the name is not valid"; break;
    default: break;
    }
    char text[64];
    if (reason == nullptr) std::snprintf(text, sizeof text, "error %lu", static_cast<unsigned long>(error));
    return folder + " cannot be opened: " + (reason != nullptr ? reason : text) + ".";
}

// The frame's border line with a caption in it: "+- caption ----+".
std::string Border(const std::string& caption, int width) {
    std::string line = "+";
    // The 6 columns held back are "+- " before the caption, a space after it, at least one dash
    // and the closing "+". At width 30 the 17-column caption makes 21 columns so far, then 8
    // dashes and the "+" follow.
    if (!caption.empty()) line += "- " + Fit(caption, std::min(Columns(caption), width - 6)) + " ";
    int used = Columns(line);
    line.append(static_cast<size_t>(std::max(0, width - 1 - used)), '-');
    return line + "+";
}

}  // namespace

// Starts in the parent of the selected folder with that folder highlighted, as a tree would show
// it. Without a selection, at a root, or when the parent cannot be listed, it starts at the
// drives; in the last case the error stays set and shows in the first frame.
TerminalFolderBrowser::TerminalFolderBrowser(HWND browser, const std::string& title, const std::string& selected)
    : browser_(browser), title_(title) {
    std::string start = selected.empty() ? "" : ExistingFolder(selected);
    std::string parent;
    std::string name;
    if (!start.empty() && SplitParent(start, parent, name) && ShowFolder(parent, name)) return;
    ShowDrives(start);
}

// Asks the dialog's real OK button each time instead of keeping a copy, so a program that disables
// the button also stops the choice here. With no dialog or no such button, OK counts as enabled.
bool TerminalFolderBrowser::OkEnabled() const {
    HWND ok = browser_ != nullptr ? GetDlgItem(browser_, IDOK) : nullptr;
    return ok == nullptr || IsWindowEnabled(ok) != FALSE;
}

void TerminalFolderBrowser::ShowDrives(const std::string& highlight) {
    folder_.clear();
    entries_.clear();
    int found = 0;
    for (const auto& drive : Machine().drives) {
        std::string root = std::string(1, drive.first) + ":\\";
        if (!highlight.empty() && AnsiUpper(static_cast<unsigned char>(highlight[0])) == drive.first) {
            found = static_cast<int>(entries_.size());
        }
        entries_.push_back(Entry{root, root, false});
    }
    firstShown_ = 0;
    MoveTo(found);
}

bool TerminalFolderBrowser::ShowFolder(const std::string& folder, const std::string& highlight) {
    // The new list is built aside, and the members change after the search has succeeded. A folder
    // that cannot be opened therefore leaves the old list and highlight as they were, with the
    // reason in the message line.
    std::vector<Entry> listed;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Joined(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        // These two errors mean that nothing matched, not that the folder is unreadable: the root
        // of an empty drive has no "." entry to find. It is shown as a folder without subfolders.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_NO_MORE_FILES) {
            error_ = OpenProblem(folder, error);
            return false;
        }
    } else {
        do {
            std::string name = found.cFileName;
            // In a do-while loop, continue goes to the condition, so FindNextFileA still runs for
            // a skipped entry.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") continue;
            listed.push_back(Entry{name, Joined(folder, name), false});
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    std::sort(listed.begin(), listed.end(), [](const Entry& a, const Entry& b) {
        int order = lstrcmpiA(a.label.c_str(), b.label.c_str());
        // Names that compare equal without regard to case fall back to byte order, which keeps the
        // order of the list fixed.
        return order != 0 ? order < 0 : a.label < b.label;
    });
    folder_ = folder;
    entries_.clear();
    // The opened folder is row 0, marked current: Open does nothing on it and JumpToLetter passes
    // over it.
    entries_.push_back(Entry{folder, folder, true});
    int at = 0;
    for (const Entry& entry : listed) {
        // Row 0 is the folder itself, so at == 0 also means "not found yet". The first match wins,
        // and without a match the folder's own row is highlighted.
        if (!highlight.empty() && at == 0 && lstrcmpiA(entry.label.c_str(), highlight.c_str()) == 0) {
            at = static_cast<int>(entries_.size());
        }
        entries_.push_back(entry);
    }
    firstShown_ = 0;
    MoveTo(at);
    return true;
}

// Moves the highlight, and tells the program's callback when another folder
// is highlighted (an opened folder stays the one highlighted).
void TerminalFolderBrowser::MoveTo(int index) {
    if (entries_.empty()) return;
    // Callers may pass any index: moving up from row 0 gives -1 and stays at 0, and a page past
    // the end stops at the last row.
    index = std::clamp(index, 0, static_cast<int>(entries_.size()) - 1);
    highlight_ = index;
    const std::string& path = entries_[static_cast<size_t>(index)].path;
    // Compares paths, not row numbers. Opening "C:\Data" moves the highlight to row 0 of a new
    // list, but the path is the same and the callback is not called again.
    if (path == announced_) return;
    announced_ = path;
    AnnounceSelection(browser_, path);
}

void TerminalFolderBrowser::Open() {
    if (entries_.empty() || entries_[static_cast<size_t>(highlight_)].current) return;
    // A copy is needed: ShowFolder clears entries_, and a reference into it would be left dangling
    // while the folder's name is still in use.
    std::string folder = entries_[static_cast<size_t>(highlight_)].path;
    ShowFolder(folder, "");
}

void TerminalFolderBrowser::GoUp() {
    if (AtDrives()) return;
    std::string parent;
    std::string name;
    if (!SplitParent(folder_, parent, name)) {
        ShowDrives(folder_);
        return;
    }
    ShowFolder(parent, name);
}

// Ends the browsing when the folder exists. Otherwise it leaves a message and goes on browsing,
// and since the typed line is not touched, a mistyped path can be corrected. With OK disabled
// nothing happens, not even a message.
TerminalFolderBrowser::Outcome TerminalFolderBrowser::Choose(const std::string& folder) {
    if (!OkEnabled()) return Outcome::Browsing;
    std::string existing = ExistingFolder(folder);
    if (existing.empty()) {
        // Read merely to word the message: a file found at that path gets a different one from a
        // path that leads nowhere.
        DWORD attributes = GetFileAttributesA(folder.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error_ = folder + " is not a folder.";
        } else {
            error_ = "No such folder: " + folder;
        }
        return Outcome::Browsing;
    }
    chosen_ = existing;
    return Outcome::Chosen;
}

void TerminalFolderBrowser::JumpToLetter(unsigned char letter) {
    int count = static_cast<int>(entries_.size());
    // Starts at the row after the highlight and wraps round, so pressing a letter repeatedly walks
    // through its matches. With 5 rows and the highlight on 3 it tries 4, 0, 1, 2, 3. An empty
    // list skips the loop, and with it the division by zero.
    for (int step = 1; step <= count; ++step) {
        int at = (highlight_ + step) % count;
        const Entry& entry = entries_[static_cast<size_t>(at)];
        if (!entry.current && !entry.label.empty() &&
            AnsiUpper(static_cast<unsigned char>(entry.label[0])) == AnsiUpper(letter)) {
            MoveTo(at);
            return;
        }
    }
}

TerminalFolderBrowser::Outcome TerminalFolderBrowser::PressInPathLine(const BrowserKey& key) {
    switch (key.kind) {
    case BrowserKey::Escape: typingPath_ = false; return Outcome::Browsing;
    // Removes a whole character: continuation bytes first, then the byte that leads them. For "é",
    // stored as C3 A9, A9 goes in the loop and C3 after it.
    case BrowserKey::Backspace:
        while (!typed_.empty() && (static_cast<unsigned char>(typed_.back()) & 0xC0) == 0x80) typed_.pop_back();
        if (!typed_.empty()) typed_.pop_back();
        return Outcome::Browsing;
    case BrowserKey::Enter: {
        if (typed_.empty()) {
            typingPath_ = false;
            return Outcome::Browsing;
        }
        std::string path = Utf8ToAnsi(typed_);
        // MAX_PATH counts the terminating zero, so the longest path accepted is MAX_PATH - 1
        // bytes, measured in the ANSI code page.
        if (path.size() >= MAX_PATH) {
            error_ = "The path is too long.";
            return Outcome::Browsing;
        }
        return Choose(path);
    }
    case BrowserKey::Character:
        // Bytes from 0x80 up are accepted one at a time, so a character beyond ASCII is put
        // together over several key presses. Control bytes and DEL are dropped.
        if (key.byte >= 0x20 && key.byte != 0x7F && typed_.size() < kTypedLimit) typed_ += static_cast<char>(key.byte);
        return Outcome::Browsing;
    default: return Outcome::Browsing;
    }
}

TerminalFolderBrowser::Outcome TerminalFolderBrowser::Press(const BrowserKey& key) {
    // A message lasts until the next key, whatever that key does.
    error_.clear();
    if (typingPath_) return PressInPathLine(key);
    const std::string highlighted = entries_.empty() ? "" : entries_[static_cast<size_t>(highlight_)].path;
    switch (key.kind) {
    case BrowserKey::Up: focus_ = Focus::List; MoveTo(highlight_ - 1); break;
    case BrowserKey::Down: focus_ = Focus::List; MoveTo(highlight_ + 1); break;
    case BrowserKey::PageUp: focus_ = Focus::List; MoveTo(highlight_ - page_); break;
    case BrowserKey::PageDown: focus_ = Focus::List; MoveTo(highlight_ + page_); break;
    case BrowserKey::Home: focus_ = Focus::List; MoveTo(0); break;
    case BrowserKey::End: focus_ = Focus::List; MoveTo(static_cast<int>(entries_.size()) - 1); break;
    case BrowserKey::Right: focus_ = Focus::List; Open(); break;
    case BrowserKey::Left:
    case BrowserKey::Backspace: focus_ = Focus::List; GoUp(); break;
    case BrowserKey::Tab:
        // Tab goes from the list to OK, Cancel and back to the list, passing over OK while it is
        // disabled; BackTab goes the other way round.
        focus_ = focus_ == Focus::List ? (OkEnabled() ? Focus::Ok : Focus::Cancel)
                 : focus_ == Focus::Ok ? Focus::Cancel
                                       : Focus::List;
        break;
    case BrowserKey::BackTab:
        focus_ = focus_ == Focus::Cancel ? (OkEnabled() ? Focus::Ok : Focus::List)
                 : focus_ == Focus::Ok   ? Focus::List
                                         : Focus::Cancel;
        break;
    case BrowserKey::Escape: return Outcome::Cancelled;
    case BrowserKey::Enter:
        if (focus_ == Focus::Cancel) return Outcome::Cancelled;
        if (focus_ == Focus::Ok) return Choose(highlighted);
        // With the focus on the list, Enter opens the highlighted folder, while Space below
        // chooses it.
        Open();
        break;
    case BrowserKey::Alt: {
        unsigned char letter = AnsiUpper(key.byte);
        if (letter == 'O') return Choose(highlighted);
        if (letter == 'C') return Outcome::Cancelled;
        break;
    }
    case BrowserKey::Character:
        if (key.byte == ' ') {
            if (focus_ == Focus::Cancel) return Outcome::Cancelled;
            return Choose(highlighted);
        }
        if (key.byte == '/') {
            typingPath_ = true;
            typed_.clear();
        } else if (key.byte > ' ' && key.byte < 0x7F) {
            focus_ = Focus::List;
            JumpToLetter(key.byte);
        }
        break;
    }
    return Outcome::Browsing;
}

int TerminalFolderBrowser::FrameWidth(int columns) { return std::min(columns, kWidestFrame); }

// Besides building the lines this sets page_ and firstShown_ from the space available. The caret
// is given relative to the frame, and -1 means that none is shown.
std::vector<BrowserLine> TerminalFolderBrowser::Frame(int columns, int lines, POINT& caret) {
    caret = POINT{-1, -1};
    int width = FrameWidth(columns);
    int height = std::min(lines, kTallestFrame);
    std::vector<BrowserLine> frame;
    if (width < kNarrowestFrame || height < kLowestFrame) {
        for (const std::string& line : Wrap("The terminal is too small for the folder browser. Escape cancels.",
                                            std::max(1, columns))) {
            frame.push_back(BrowserLine{line});
        }
        return frame;
    }
    int inner = width - 4;
    auto add = [&](const std::string& text) {
        frame.push_back(BrowserLine{"| " + Fit(text, inner) + " |"});
        return static_cast<int>(frame.size()) - 1;
    };
    frame.push_back(BrowserLine{Border(kCaption, width)});

    std::vector<std::string> title = Wrap(TerminalText(title_, LineBreaks::Escape), inner);
    // The path line stands in the help's first line; the help wraps on a narrow screen.
    std::vector<std::string> help = Wrap(typingPath_ ? kPathHelp : kHelp, inner);
    // At a height of 22 with one line each of title and help, the fixed lines are 6 and the list
    // gets 15 rows. The path line takes one row from the list while it is open.
    int fixed = kFixedLines + static_cast<int>(help.size()) + (typingPath_ ? 1 : 0);
    int listRows = height - fixed - static_cast<int>(title.size());
    // A title too long for the screen gives up its last lines before the list
    // drops below three.
    constexpr int kFewestRows = 3;
    if (listRows < kFewestRows) {
        // With a height of 10, 4 title lines and one help line, no rows are left for the list.
        // Three title lines go, and the list gets its three rows.
        title.resize(static_cast<size_t>(std::max(0, static_cast<int>(title.size()) - (kFewestRows - listRows))));
        listRows = std::max(1, height - fixed - static_cast<int>(title.size()));
    }
    for (const std::string& line : title) add(line);
    add("");

    // One row less than the list, so a row of the old page stays in sight after paging.
    page_ = std::max(1, listRows - 1);
    // Scrolls no further than the highlight needs: with 15 rows shown from 0, a highlight on 20
    // makes row 6 the first. The clamp then pulls the list down when the screen has grown, so that
    // no blank rows show while earlier entries are hidden.
    if (highlight_ < firstShown_) firstShown_ = highlight_;
    if (highlight_ >= firstShown_ + listRows) firstShown_ = highlight_ - listRows + 1;
    firstShown_ = std::clamp(firstShown_, 0, std::max(0, static_cast<int>(entries_.size()) - listRows));
    for (int row = 0; row < listRows; ++row) {
        int index = firstShown_ + row;
        if (index >= static_cast<int>(entries_.size())) {
            add("");
            continue;
        }
        const Entry& entry = entries_[static_cast<size_t>(index)];
        bool lit = index == highlight_;
        int indent = entry.current || AtDrives() ? 0 : kIndent;
        std::string label = TerminalText(entry.label, LineBreaks::Escape);
        int at = add(std::string(lit ? "> " : "  ") + std::string(static_cast<size_t>(indent), ' ') + label);
        if (lit) {
            // The label starts after the "| " of the frame, the "> " marker and the indent, so a
            // subfolder's reverse video begins at column 6. The width is capped at the part of the
            // label that Fit leaves.
            frame[static_cast<size_t>(at)].reverseFrom = 4 + indent;
            frame[static_cast<size_t>(at)].reverseWidth = std::min(Columns(label), inner - 2 - indent);
        }
    }

    add(error_.empty() ? "" : "! " + TerminalText(error_, LineBreaks::Escape));
    if (typingPath_) {
        // The path as the program will get it: a character its code page
        // cannot hold shows as '?', and no control reaches the terminal.
        std::string shown = Tail(TerminalText(Utf8ToAnsi(typed_), LineBreaks::Escape),
                                 inner - static_cast<int>(std::strlen(kPathPrompt)) - 1);
        int at = add(kPathPrompt + shown);
        // The caret stands right after the text, at column 8 when nothing is typed. The one column
        // held back from Tail above keeps room for it inside the frame.
        caret = POINT{2 + static_cast<int>(std::strlen(kPathPrompt)) + Columns(shown), at};
    }
    for (const std::string& line : help) add(line);

    // The focused push button is the default one; the list's default is OK.
    bool ok = OkEnabled();
    bool okDefault = ok && focus_ != Focus::Cancel;
    // Spaces stand in for the missing marks, so the buttons do not shift when the focus moves.
    std::string okButton = std::string(okDefault ? "<" : " ") + "[ OK ]" + (okDefault ? ">" : " ");
    std::string cancelButton = std::string(focus_ == Focus::Cancel ? "<" : " ") + "[ Cancel ]" +
                               (focus_ == Focus::Cancel ? ">" : " ");
    std::string buttons = okButton + "  " + cancelButton;
    // Pushes the buttons to the right edge. In a 76-column frame inner is 72 and the buttons take
    // 22, so they start 50 columns in; the reverse video then begins at column 53 for OK and 63
    // for Cancel.
    int buttonsAt = std::max(0, inner - static_cast<int>(buttons.size()));
    int at = add(std::string(static_cast<size_t>(buttonsAt), ' ') + buttons);
    if (focus_ == Focus::Ok) {
        frame[static_cast<size_t>(at)].reverseFrom = 2 + buttonsAt + 1;
        frame[static_cast<size_t>(at)].reverseWidth = 6;
    } else if (focus_ == Focus::Cancel) {
        frame[static_cast<size_t>(at)].reverseFrom = 2 + buttonsAt + static_cast<int>(okButton.size()) + 2 + 1;
        frame[static_cast<size_t>(at)].reverseWidth = 10;
    }
    frame.push_back(BrowserLine{Border("", width)});
    return frame;
}

namespace {

void Paint(TerminalFolderBrowser& state) {
    POINT caret;
    std::vector<BrowserLine> frame = state.Frame(COLS, LINES, caret);
    int width = TerminalFolderBrowser::FrameWidth(COLS);
    int top = std::max(0, (LINES - static_cast<int>(frame.size())) / 2);
    int left = std::max(0, (COLS - width) / 2);
    erase();
    for (size_t row = 0; row < frame.size(); ++row) {
        int y = top + static_cast<int>(row);
        mvaddstr(y, left, frame[row].text.c_str());
        if (frame[row].reverseFrom >= 0 && frame[row].reverseWidth > 0) {
            // Changes attributes of cells already written, so it must follow the text of its line.
            mvchgat(y, left + frame[row].reverseFrom, frame[row].reverseWidth, A_REVERSE, 0, nullptr);
        }
    }
    if (caret.x >= 0) {
        curs_set(1);
        // Must come after the lines are drawn, because writing text moves the cursor too.
        move(top + caret.y, left + caret.x);
    } else {
        curs_set(0);
    }
    refresh();
}

// A curses key as the browser takes it; false for a key it does not use.
bool Translate(int key, BrowserKey& out) {
    switch (key) {
    case KEY_UP: out.kind = BrowserKey::Up; return true;
    case KEY_DOWN: out.kind = BrowserKey::Down; return true;
    case KEY_PPAGE: out.kind = BrowserKey::PageUp; return true;
    case KEY_NPAGE: out.kind = BrowserKey::PageDown; return true;
    case KEY_HOME: out.kind = BrowserKey::Home; return true;
    case KEY_END: out.kind = BrowserKey::End; return true;
    case KEY_LEFT: out.kind = BrowserKey::Left; return true;
    case KEY_RIGHT: out.kind = BrowserKey::Right; return true;
    case '\n':
    case '\r':
    case KEY_ENTER: out.kind = BrowserKey::Enter; return true;
    // Terminals differ in what Backspace sends: curses' own key code, DEL (127) or Ctrl-H (8).
    case KEY_BACKSPACE:
    case 127:
    case 8: out.kind = BrowserKey::Backspace; return true;
    case '\t': out.kind = BrowserKey::Tab; return true;
    case KEY_BTAB: out.kind = BrowserKey::BackTab; return true;
    default: break;
    }
    // Single bytes end at 0xFF and curses numbers its function keys above that. A control
    // character not handled in the switch is refused.
    if (key >= 0x20 && key < 0x100) {
        out.kind = BrowserKey::Character;
        out.byte = static_cast<unsigned char>(key);
        return true;
    }
    return false;
}

}  // namespace

// Returns the chosen folder, or an empty string when the user cancels.
std::string RunTerminalBrowser(const BrowsePrompt& browse) {
    TerminalFolderBrowser state(browse.browser, browse.title, BrowserSelection(browse.browser));
    for (;;) {
        Paint(state);
        // Set again on each turn, since the Escape branch below leaves getch not waiting at all.
        timeout(-1);
        int key = getch();
        // Going round again is enough after a resize: Paint reads the new LINES and COLS and lays
        // everything out afresh.
        if (key == ERR || key == KEY_RESIZE) continue;
        if (key == kRepaint) {
            // Makes the next refresh redraw the whole screen instead of just the differences,
            // which clears away output written by something else.
            clearok(curscr, TRUE);
            continue;
        }
        BrowserKey pressed;
        if (key == kEscape) {
            // A key that follows at once is an Alt accelerator; a lone Escape cancels.
            // An Escape before a function key (Alt with an arrow) is dropped with it.
            timeout(0);
            int next = getch();
            if (next >= 0x100) continue;
            pressed.kind = next != ERR ? BrowserKey::Alt : BrowserKey::Escape;
            pressed.byte = static_cast<unsigned char>(next != ERR ? next : 0);
        } else if (!Translate(key, pressed)) {
            continue;
        }
        TerminalFolderBrowser::Outcome outcome = state.Press(pressed);
        if (outcome == TerminalFolderBrowser::Outcome::Chosen) return state.Chosen();
        if (outcome == TerminalFolderBrowser::Outcome::Cancelled) return "";
    }
}

}  // namespace winhost
