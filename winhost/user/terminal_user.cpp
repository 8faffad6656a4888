// The user at a terminal, through ncurses: the active dialog or message box
// is drawn as text (static texts, the edit with its cursor, the buttons with
// the focus and the default marked), keys move the focus, type and press
// buttons, Enter and Escape act as in Windows, Alt+letter is the mnemonic;
// while the program works, the visible modeless window is a live panel. A
// control of the program's own class is drawn from what its paint left: its
// fill and its texts.
#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>

#include "codepage.h"
#include "gdi.h"
#include "message_queue.h"
#include "terminal_browser.h"
#include "terminal_keys.h"
#include "terminal_layout.h"
#include "terminal_text.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {
namespace {

constexpr int kKeyWait = 100;          // ms a key is waited for before timers and paint run
constexpr long kPanelRefresh = 100;    // ms between two drawings of the live panel
constexpr int kSmallestColumns = 20;   // a narrower or lower terminal shows only that it is too small
constexpr int kSmallestLines = 6;

// Colour pairs of the boxes' cues.
enum Pair : short { kErrorPair = 1, kWarningPair, kInformationPair, kQuestionPair };

SCREEN* screen = nullptr;

void Stop() {
    if (screen == nullptr) return;
    endwin();
    delscreen(screen);
    screen = nullptr;
}

void Start(FILE* input, FILE* output, const char* type) {
    if (screen != nullptr) return;
    std::setlocale(LC_ALL, "");
    setenv("ESCDELAY", "25", 0);
    screen = newterm(type, output, input);
    if (screen == nullptr) return;
    set_term(screen);
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);  // all eight bits of each byte: characters beyond ASCII come as several
    if (has_colors()) {
        start_color();
        use_default_colors();
        init_pair(kErrorPair, COLOR_RED, -1);
        init_pair(kWarningPair, COLOR_YELLOW, -1);
        init_pair(kInformationPair, COLOR_CYAN, -1);
        init_pair(kQuestionPair, COLOR_GREEN, -1);
    }
    static bool registered = false;
    if (!registered) std::atexit(Stop);
    registered = true;
}

// Texts are drawn with their control characters escaped: a line feed or a
// carriage return in a name would otherwise move the drawing about.
std::string Shown(const std::string& ansi) { return TerminalText(ansi, LineBreaks::Escape); }

std::string WithoutMnemonic(const std::string& text) {
    int underlined = -1;
    return StripMnemonic(text, underlined);
}

// A control of the program's own, known only by what its paint left on its
// surface: the share its fill covers (the highlight colour along the client
// area's top row) as a bar, with the texts its paint drew centred on it.
void DrawPaintedControl(const Window* control, int row, int col, int width) {
    NonClient edges = NonClientOf(control->style, control->exStyle);
    int clientWidth = ClientWidth(control);
    COLORREF filled = GetSysColor(COLOR_HIGHLIGHT);
    std::string bar;
    for (int cell = 0; cell < width; ++cell) {
        int x = edges.left + (clientWidth * cell + clientWidth / 2 / std::max(width, 1)) / std::max(width, 1);
        int y = edges.top + 1;
        bool on = x < control->surface.width && y < control->surface.height &&
                  control->surface.pixels[static_cast<size_t>(y) * static_cast<size_t>(control->surface.width) +
                                          static_cast<size_t>(x)] == filled;
        bar += on ? '#' : '.';
    }
    std::string text = Shown(PaintedTextOf(control));
    if (!text.empty() && static_cast<int>(text.size()) < width) {
        bar.replace(static_cast<size_t>((width - static_cast<int>(text.size())) / 2), text.size(), text);
    }
    mvaddstr(row, col, ("[" + bar + "]").c_str());
}

bool IsPushButton(HWND control) {
    Window* record = FindWindowRecord(control);
    if (record == nullptr || !ClassNameIs(record, "Button")) return false;
    DWORD type = record->style & 0x0F;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// The button that Enter presses is marked: the focused push button, else
// the dialog's default button, as on Windows.
bool IsMarkedDefault(const Window* dialog, HWND button, HWND focus) {
    if (focus != nullptr && IsDescendant(dialog->handle, focus) && IsPushButton(focus)) return button == focus;
    Window* record = FindWindowRecord(button);
    return dialog->dialog != nullptr && record != nullptr && static_cast<int>(record->id) == dialog->dialog->defaultId;
}

// The cue that stands for a message box's icon.
struct Cue {
    const char* word;
    Pair pair;
};

Cue CueOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return {"Error", kErrorPair};
    case MB_ICONWARNING: return {"Warning", kWarningPair};
    case MB_ICONINFORMATION: return {"Information", kInformationPair};
    case MB_ICONQUESTION: return {"Question", kQuestionPair};
    default: return {nullptr, kErrorPair};
    }
}

void Underline(int row, int col) { mvchgat(row, col, 1, A_UNDERLINE, 0, nullptr); }

// What the terminal user keeps between drawings: the scrolling of a window
// taller than the screen, and a note for the bottom line.
struct View {
    HWND window = nullptr;
    int scroll = 0;
    HWND followed = nullptr;  // the focus the scrolling last brought into view
    std::string note;
    UINT boxStyle = 0;        // the icon of the message box being answered
    HWND box = nullptr;
    int visibleRows = 0;      // of the last drawing
    int contentRows = 0;
};

View view;

void DrawTooSmall() {
    erase();
    mvaddstr(0, 0, "The terminal is too small.");
    mvaddstr(1, 0, "Make it larger.");
    curs_set(0);
    refresh();
}

// Draws a top-level window centred on the screen, scrolled so that the focus
// shows when it is taller than the screen.
void Draw(HWND top) {
    Window* window = FindWindowRecord(top);
    if (window == nullptr) return;
    if (COLS < kSmallestColumns || LINES < kSmallestLines) {
        DrawTooSmall();
        return;
    }
    UpdateTree(top);
    erase();
    Cue cue = top == view.box ? CueOf(view.boxStyle) : Cue{nullptr, kErrorPair};
    CellLayout layout = LayOutInCells(top, COLS - 2, cue.word != nullptr ? 1 : 0);
    if (view.window != top) view = View{top, 0, nullptr, view.note, view.boxStyle, view.box, 0, 0};
    int usable = LINES - 1;  // the bottom line is for notes
    int visible = std::min(layout.height, usable - 2);
    view.visibleRows = visible;
    view.contentRows = layout.height;
    HWND focus = GetFocus();
    if (focus != view.followed) {
        view.followed = focus;
        for (const CellControl& cell : layout.controls) {
            if (cell.handle != focus) continue;
            int last = cell.row + std::max(1, static_cast<int>(cell.lines.size())) - 1;
            if (last >= view.scroll + visible) view.scroll = last - visible + 1;
            if (cell.row < view.scroll) view.scroll = cell.row;
        }
    }
    view.scroll = std::clamp(view.scroll, 0, std::max(0, layout.height - visible));

    int width = std::max(kSmallestColumns, layout.width + 2);
    int height = visible + 2;
    int left = std::max(0, (COLS - width) / 2);
    int topRow = std::max(0, (usable - height) / 2);
    for (int row = topRow; row < topRow + height; ++row) mvhline(row, left, ' ', width);
    mvhline(topRow, left + 1, ACS_HLINE, width - 2);
    mvhline(topRow + height - 1, left + 1, ACS_HLINE, width - 2);
    mvvline(topRow + 1, left, ACS_VLINE, height - 2);
    mvvline(topRow + 1, left + width - 1, ACS_VLINE, height - 2);
    mvaddch(topRow, left, ACS_ULCORNER);
    mvaddch(topRow, left + width - 1, ACS_URCORNER);
    mvaddch(topRow + height - 1, left, ACS_LLCORNER);
    mvaddch(topRow + height - 1, left + width - 1, ACS_LRCORNER);
    attron(A_BOLD);
    mvaddstr(topRow, left + 2, (" " + Shown(window->text) + " ").substr(0, static_cast<size_t>(width - 4)).c_str());
    attroff(A_BOLD);
    if (view.scroll > 0) mvaddstr(topRow, left + width - 9, " ^ more ");
    if (view.scroll + visible < layout.height) mvaddstr(topRow + height - 1, left + width - 9, " v more ");

    // A client row on the screen, or -1 when it is scrolled out of sight.
    auto screenRow = [&](int row) { return row >= view.scroll && row < view.scroll + visible ? topRow + 1 + row - view.scroll : -1; };
    if (cue.word != nullptr && screenRow(0) >= 0) {
        attron(A_BOLD | COLOR_PAIR(cue.pair));
        mvaddstr(screenRow(0), left + 2, cue.word);
        attroff(A_BOLD | COLOR_PAIR(cue.pair));
    }
    POINT caret{-1, -1};
    for (const CellControl& cell : layout.controls) {
        Window* child = FindWindowRecord(cell.handle);
        if (child == nullptr) continue;
        int col = left + 1 + cell.col;
        int room = left + width - 1 - col;  // up to the frame
        if (room <= 0) continue;
        bool disabled = (child->style & WS_DISABLED) != 0;
        if (disabled) attron(A_DIM);
        int row = screenRow(cell.row);
        if (cell.kind == CellControl::Kind::Label) {
            for (size_t i = 0; i < cell.lines.size(); ++i) {
                int lineRow = screenRow(cell.row + static_cast<int>(i));
                if (lineRow < 0) continue;
                int length = static_cast<int>(cell.lines[i].size());
                int offset = 0;
                if (cell.align == CellControl::Align::Centre) offset = std::max(0, (cell.cells - length) / 2);
                if (cell.align == CellControl::Align::Right) offset = std::max(0, cell.cells - length);
                mvaddnstr(lineRow, col + offset, Shown(cell.lines[i]).c_str(), -1);
                if (cell.underlineLine == static_cast<int>(i)) Underline(lineRow, col + offset + cell.underlineColumn);
            }
        } else if (row < 0) {
            // scrolled out of sight
        } else if (cell.kind == CellControl::Kind::Edit) {
            int inner = std::max(1, std::min(cell.cells, room) - 2);
            int length = static_cast<int>(child->text.size());
            int caretAt = std::clamp(child->selectionEnd, 0, length);
            int first = std::max(0, caretAt - (inner - 1));
            std::string visibleText = child->text.substr(static_cast<size_t>(first), static_cast<size_t>(inner));
            visibleText.resize(static_cast<size_t>(inner), '_');
            mvaddstr(row, col, ("[" + Shown(visibleText) + "]").c_str());
            if (cell.handle == focus) {
                int from = std::clamp(std::min(child->selectionStart, child->selectionEnd) - first, 0, inner);
                int to = std::clamp(std::max(child->selectionStart, child->selectionEnd) - first, 0, inner);
                if (to > from) mvchgat(row, col + 1 + from, to - from, A_REVERSE, 0, nullptr);
                caret = POINT{col + 1 + caretAt - first, row};
            }
        } else if (cell.kind == CellControl::Kind::Button) {
            std::string label = cell.lines.empty() ? std::string() : cell.lines[0];
            bool marked = IsPushButton(cell.handle) && IsMarkedDefault(window, cell.handle, focus);
            std::string shown = (marked ? "<" : " ") + std::string("[ ") + label + " ]" + (marked ? ">" : " ");
            shown = shown.substr(0, static_cast<size_t>(room));
            if (cell.handle == focus) attron(A_REVERSE);
            mvaddstr(row, col, Shown(shown).c_str());
            if (cell.handle == focus) attroff(A_REVERSE);
            // In a message box every button answers to its first letter, so
            // none is singled out.
            if (top != view.box && cell.underlineColumn >= 0 && 3 + cell.underlineColumn < room) {
                Underline(row, col + 3 + cell.underlineColumn);
            }
        } else {
            DrawPaintedControl(child, row, col, std::max(1, std::min(cell.cells, room) - 2));
        }
        if (disabled) attroff(A_DIM);
    }
    if (!view.note.empty()) {
        attron(A_BOLD);
        mvaddnstr(LINES - 1, 0, view.note.c_str(), -1);
        attroff(A_BOLD);
    }
    if (caret.x >= 0) {
        curs_set(1);
        move(caret.y, caret.x);
    } else {
        curs_set(0);
    }
    refresh();
}

// Scrolls a window taller than the screen; answers false when it fits.
bool Scroll(int rows) {
    if (view.contentRows <= view.visibleRows) return false;
    view.scroll = std::clamp(view.scroll + rows, 0, view.contentRows - view.visibleRows);
    return true;
}

// Moves the focus as Tab does: into an edit, its text is selected, so that
// typing replaces it.
void FocusControl(HWND control) {
    SetFocus(control);
    if ((SendMessageA(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) != 0) SendMessageA(control, EM_SETSEL, 0, -1);
}

void MoveFocus(HWND dialog, bool previous) {
    HWND next = GetNextDlgTabItem(dialog, GetFocus(), previous ? TRUE : FALSE);
    if (next != nullptr) FocusControl(next);
}

bool SameLetter(char a, int key) {
    return key > 0 && key < 0x80 && std::tolower(static_cast<unsigned char>(a)) == std::tolower(key);
}

// The mnemonic of a dialog: a button with it is clicked, a label with it
// gives the focus to the control that follows it. Answers false when no
// control has it.
bool Mnemonic(HWND dialog, int key) {
    Window* window = FindWindowRecord(dialog);
    if (window == nullptr) return false;
    for (HWND handle : window->children) {
        Window* child = FindWindowRecord(handle);
        if (child == nullptr || (child->style & WS_VISIBLE) == 0) continue;
        bool label = ClassNameIs(child, "Static");
        if (!label && !ClassNameIs(child, "Button")) continue;
        if (label && (child->style & SS_NOPREFIX) != 0) continue;
        int underlined = -1;
        std::string text = StripMnemonic(child->text, underlined);
        if (underlined < 0 || !SameLetter(text[static_cast<size_t>(underlined)], key)) continue;
        if (label) {
            HWND next = GetNextDlgTabItem(dialog, handle, FALSE);
            if (next != nullptr) FocusControl(next);
        } else if ((child->style & WS_DISABLED) == 0) {
            ClickControl(dialog, static_cast<int>(child->id));
        }
        return true;
    }
    return false;
}

void Repaint(HWND top) {
    clearok(curscr, TRUE);
    Draw(top);
}

void Refuse(const TerminalKey& key) {
    beep();
    view.note = "\"" + key.typed + "\" cannot be typed here: the machine's code page has no such character.";
}

using BeforeWait = std::function<void()>;

class TerminalUser : public User {
public:
    TerminalUser(FILE* input, FILE* output, const char* type, BeforeWait beforeWait)
        : input_(input), output_(output), type_(type), beforeWait_(std::move(beforeWait)) {}
    ~TerminalUser() override {
        Stop();
        view = View{};
    }

    bool ActOnDialog(HWND dialog) override {
        if (!Begin()) return false;
        Draw(dialog);
        long wait = MillisecondsToNextTimer();
        TerminalKey key = NextKey(wait >= 0 && wait < kKeyWait ? static_cast<int>(wait) : kKeyWait);
        if (key.kind == TerminalKey::Kind::None) return true;  // timers and paint run, then the user is asked again
        if (key.kind == TerminalKey::Kind::Closed) return false;
        HandleKey(dialog, key);
        return true;
    }

    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        unscripted = false;
        if (!Begin()) return box.defaultButton;
        view.box = box.box;
        view.boxStyle = box.style;
        for (;;) {
            Draw(box.box);
            TerminalKey key = NextKey(kKeyWait);
            if (key.kind == TerminalKey::Kind::None) continue;
            if (key.kind == TerminalKey::Kind::Closed) return box.defaultButton;
            if (key.kind == TerminalKey::Kind::Refused) {
                Refuse(key);
                continue;
            }
            int code = key.code;
            if (key.kind == TerminalKey::Kind::Key) {
                if (code == '\n' || code == '\r' || code == KEY_ENTER || code == ' ') return FocusedButton(box);
                if (code == kKeyEscape) {
                    for (int id : box.buttons) {
                        if (id == IDCANCEL) return IDCANCEL;
                    }
                    if (box.buttons.size() == 1 && box.buttons[0] == IDOK) return IDOK;
                    continue;
                }
                if (code == kKeyRepaint) Repaint(box.box);
                if (code == '\t' || code == KEY_RIGHT) MoveFocus(box.box, false);
                if (code == KEY_BTAB || code == KEY_LEFT) MoveFocus(box.box, true);
                // Up and down scroll a text taller than the screen, and move
                // between the buttons otherwise.
                if (code == KEY_DOWN && !Scroll(1)) MoveFocus(box.box, false);
                if (code == KEY_UP && !Scroll(-1)) MoveFocus(box.box, true);
                if (code == KEY_NPAGE) Scroll(std::max(1, view.visibleRows - 1));
                if (code == KEY_PPAGE) Scroll(-std::max(1, view.visibleRows - 1));
            }
            if (key.kind != TerminalKey::Kind::Key && key.kind != TerminalKey::Kind::Alt) continue;
            for (int id : box.buttons) {
                std::string label = WithoutMnemonic(ButtonText(box.box, id));
                if (!label.empty() && SameLetter(label[0], code)) return id;
            }
        }
    }

    std::string AnswerBrowse(const BrowsePrompt& browse, bool& unscripted) override {
        unscripted = false;
        if (!Begin()) return "";
        return RunTerminalBrowser(browse);
    }

    bool OnDrain() override {
        HWND panel = ActiveModalDialog();
        if (panel == nullptr) panel = ModelessTarget();
        if (panel == nullptr) return false;
        if (!Begin()) return false;
        auto now = std::chrono::steady_clock::now();
        if (now - lastPanel_ >= std::chrono::milliseconds(kPanelRefresh)) {
            lastPanel_ = now;
            Draw(panel);
        }
        TerminalKey key = NextKey(0);
        int code = key.code;
        if (key.kind == TerminalKey::Kind::Alt) return Mnemonic(panel, code);
        if (key.kind != TerminalKey::Kind::Key) return false;
        if (code == kKeyEscape) return ClickControl(panel, IDCANCEL);
        if (code == kKeyRepaint) Repaint(panel);
        if (code == '\t') MoveFocus(panel, false);
        if (code == KEY_BTAB) MoveFocus(panel, true);
        if (code == '\n' || code == '\r' || code == KEY_ENTER || code == ' ') {
            HWND focus = GetFocus();
            if (focus != nullptr && IsDescendant(panel, focus) && IsPushButton(focus)) {
                return ClickControl(panel, GetDlgCtrlID(focus));
            }
            Window* record = FindWindowRecord(panel);
            int id = record != nullptr && record->dialog != nullptr && record->dialog->defaultId != 0
                         ? record->dialog->defaultId
                         : IDOK;
            return ClickControl(panel, id);
        }
        return Mnemonic(panel, code);
    }

    void ScreenChanged() override {
        if (screen == nullptr) return;
        HWND panel = ActiveModalDialog();
        if (panel == nullptr) panel = ModelessTarget();
        if (panel != nullptr) Draw(panel);
    }

private:
    bool Begin() {
        Start(input_, output_, type_);
        return screen != nullptr;
    }

    TerminalKey NextKey(int waitMs) {
        if (beforeWait_) beforeWait_();
        TerminalKey key = ReadTerminalKey(waitMs);
        if (key.kind != TerminalKey::Kind::None) view.note.clear();
        return key;
    }

    static std::string ButtonText(HWND box, int id) {
        char text[64] = "";
        GetDlgItemTextA(box, id, text, sizeof text);
        return text;
    }

    static int FocusedButton(const BoxPrompt& box) {
        HWND focus = GetFocus();
        for (int id : box.buttons) {
            if (GetDlgItem(box.box, id) == focus) return id;
        }
        return box.defaultButton;
    }

    static void HandleKey(HWND dialog, const TerminalKey& key) {
        HWND focus = GetFocus();
        bool inEdit = focus != nullptr && ClassNameIs(FindWindowRecord(focus), "Edit");
        switch (key.kind) {
        case TerminalKey::Kind::Alt: Mnemonic(dialog, key.code); return;
        case TerminalKey::Kind::Refused: Refuse(key); return;
        case TerminalKey::Kind::Character:
            if (focus != nullptr) {
                for (char c : key.ansi) PostMessageA(focus, WM_CHAR, static_cast<unsigned char>(c), 0);
            }
            return;
        default: break;
        }
        int code = key.code;
        switch (code) {
        case '\n':
        case '\r':
        case KEY_ENTER: PressKey(dialog, VK_RETURN); return;
        case kKeyEscape: PressKey(dialog, VK_ESCAPE); return;
        case kKeyRepaint: Repaint(dialog); return;
        case '\t':
        case KEY_DOWN: MoveFocus(dialog, false); return;
        case KEY_BTAB:
        case KEY_UP: MoveFocus(dialog, true); return;
        case KEY_NPAGE: Scroll(std::max(1, view.visibleRows - 1)); return;
        case KEY_PPAGE: Scroll(-std::max(1, view.visibleRows - 1)); return;
        case KEY_LEFT:
        case KEY_RIGHT:
            if (inEdit) PostMessageA(focus, WM_KEYDOWN, code == KEY_LEFT ? VK_LEFT : VK_RIGHT, 0);
            else MoveFocus(dialog, code == KEY_LEFT);
            return;
        case KEY_HOME: PostMessageA(focus, WM_KEYDOWN, VK_HOME, 0); return;
        case KEY_END: PostMessageA(focus, WM_KEYDOWN, VK_END, 0); return;
        case KEY_DC: PostMessageA(focus, WM_KEYDOWN, VK_DELETE, 0); return;
        case KEY_BACKSPACE:
        case 127:
        case 8: if (inEdit) PostMessageA(focus, WM_CHAR, '\b', 0); return;
        default: break;
        }
        if (code < 0x20 || code >= 0x80 || focus == nullptr) return;
        // Outside an edit a letter is a mnemonic, as in a Windows dialog.
        if (!inEdit && Mnemonic(dialog, code)) return;
        PostMessageA(focus, WM_CHAR, static_cast<WPARAM>(code), 0);
    }

    FILE* input_;
    FILE* output_;
    const char* type_;
    BeforeWait beforeWait_;
    std::chrono::steady_clock::time_point lastPanel_{};
};

}  // namespace

// The terminal serves when both standard input and output are terminals and
// the terminal type is known.
User* NewTerminalUser() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::string(term) == "dumb" || isatty(STDOUT_FILENO) == 0) return nullptr;
    return new TerminalUser(stdin, stdout, nullptr, nullptr);
}

User* NewTerminalUserOn(FILE* input, FILE* output, const char* type, std::function<void()> beforeWait) {
    return new TerminalUser(input, output, type, std::move(beforeWait));
}

}  // namespace winhost
