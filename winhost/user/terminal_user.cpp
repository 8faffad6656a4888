// The user at a terminal, through ncurses: the active dialog or message box
// is drawn as text (static texts, the edit with its cursor, the buttons with
// the focus and the default marked), keys move the focus, type and press
// buttons, Enter and Escape act as in Windows; while the program works, the
// visible modeless window is a live panel. A control of the program's own
// class is drawn from what its paint left: its fill and its texts.
#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <string>

#include "codepage.h"
#include "gdi.h"
#include "message_queue.h"
#include "terminal_browser.h"
#include "terminal_text.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {
namespace {

// A character cell stands for this many pixels.
constexpr int kCellWidth = 7;
constexpr int kCellHeight = 15;
constexpr int kKeyWait = 100;          // ms a key is waited for before timers and paint run
constexpr long kPanelRefresh = 100;    // ms between two drawings of the live panel
constexpr int kEscape = 27;

bool started = false;

void Stop() {
    if (!started) return;
    started = false;
    endwin();
}

void Start() {
    if (started) return;
    std::setlocale(LC_ALL, "");
    setenv("ESCDELAY", "25", 0);
    initscr();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    started = true;
    std::atexit(Stop);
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

// Draws a top-level window centred on the screen; answers the screen position
// of the focused edit's caret, or {-1,-1}.
POINT Draw(HWND top) {
    POINT caret{-1, -1};
    Window* window = FindWindowRecord(top);
    if (window == nullptr) return caret;
    UpdateTree(top);
    erase();
    int width = std::min(COLS - 2, std::max(20, ClientWidth(window) / kCellWidth + 2));
    int height = std::min(LINES - 2, std::max(5, ClientHeight(window) / kCellHeight + 2));
    int left = std::max(0, (COLS - width) / 2);
    int topRow = std::max(0, (LINES - height) / 2);
    for (int row = topRow; row < topRow + height; ++row) mvhline(row, left, ' ', width);
    mvhline(topRow, left, ACS_HLINE, width);
    mvhline(topRow + height - 1, left, ACS_HLINE, width);
    mvvline(topRow, left, ACS_VLINE, height);
    mvvline(topRow, left + width - 1, ACS_VLINE, height);
    attron(A_BOLD);
    mvaddstr(topRow, left + 2, (" " + Shown(window->text) + " ").substr(0, static_cast<size_t>(width - 4)).c_str());
    attroff(A_BOLD);
    HWND focus = GetFocus();
    int defaultId = window->dialog != nullptr ? window->dialog->defaultId : 0;
    for (HWND handle : window->children) {
        Window* child = FindWindowRecord(handle);
        if (child == nullptr || (child->style & WS_VISIBLE) == 0) continue;
        int row = topRow + 1 + child->rect.top / kCellHeight;
        int col = left + 1 + child->rect.left / kCellWidth;
        int cells = std::max(1, static_cast<int>((child->rect.right - child->rect.left) / kCellWidth));
        // A label two text lines tall is less than two cells tall: round up.
        int lines = std::max(1, static_cast<int>((child->rect.bottom - child->rect.top + kCellHeight - 1) / kCellHeight));
        cells = std::min(cells, left + width - 1 - col);
        if (cells <= 0 || row >= topRow + height - 1) continue;
        bool disabled = (child->style & WS_DISABLED) != 0;
        if (disabled) attron(A_DIM);
        if (ClassNameIs(child, "Static")) {
            // Cells are coarser than pixels: a label may use the room up to the frame.
            cells = left + width - 2 - col;
            // Cells are also wider than the font's letters, so a label may
            // take one more line than its height gives; line feeds break lines.
            std::vector<std::string> wrapped;
            std::string text = WithoutMnemonic(child->text);
            int maxLines = lines + 1;
            for (size_t at = 0; at < text.size() && static_cast<int>(wrapped.size()) < maxLines;) {
                size_t lineEnd = text.find('\n', at);
                if (lineEnd == std::string::npos) lineEnd = text.size();
                size_t take = std::min(lineEnd - at, static_cast<size_t>(cells));
                if (at + take < lineEnd) {
                    size_t space = text.rfind(' ', at + take);
                    if (space != std::string::npos && space > at) take = space - at + 1;
                }
                wrapped.push_back(text.substr(at, take));
                at += take;
                if (at == lineEnd && lineEnd < text.size()) ++at;
            }
            for (size_t i = 0; i < wrapped.size(); ++i) {
                mvaddstr(row + static_cast<int>(i), col, Shown(wrapped[i]).c_str());
            }
        } else if (ClassNameIs(child, "Edit")) {
            int inner = std::max(1, cells - 2);
            size_t caretAt = static_cast<size_t>(std::clamp(child->selectionEnd, 0, static_cast<int>(child->text.size())));
            size_t first = caretAt > static_cast<size_t>(inner - 1) ? caretAt - static_cast<size_t>(inner - 1) : 0;
            std::string visible = child->text.substr(first, static_cast<size_t>(inner));
            visible.resize(static_cast<size_t>(inner), '_');
            mvaddstr(row, col, ("[" + Shown(visible) + "]").c_str());
            if (handle == focus) caret = POINT{col + 1 + static_cast<int>(caretAt - first), row};
        } else if (ClassNameIs(child, "Button")) {
            std::string label = WithoutMnemonic(child->text);
            bool isDefault = static_cast<int>(child->id) == defaultId;
            std::string shown = (isDefault ? "<" : " ") + std::string("[ ") + label + " ]" + (isDefault ? ">" : " ");
            if (handle == focus) attron(A_REVERSE);
            mvaddstr(row, col, Shown(shown).substr(0, static_cast<size_t>(cells + 4)).c_str());
            if (handle == focus) attroff(A_REVERSE);
        } else {
            DrawPaintedControl(child, row, col, std::max(1, cells - 2));
        }
        if (disabled) attroff(A_DIM);
    }
    if (caret.x >= 0) {
        curs_set(1);
        move(caret.y, caret.x);
    } else {
        curs_set(0);
    }
    refresh();
    return caret;
}

void MoveFocus(HWND dialog, bool previous) {
    HWND next = GetNextDlgTabItem(dialog, GetFocus(), previous ? TRUE : FALSE);
    if (next != nullptr) SetFocus(next);
}

class TerminalUser : public User {
public:
    ~TerminalUser() override { Stop(); }

    bool ActOnDialog(HWND dialog) override {
        Start();
        Draw(dialog);
        long wait = MillisecondsToNextTimer();
        timeout(wait >= 0 && wait < kKeyWait ? static_cast<int>(wait) : kKeyWait);
        int key = getch();
        if (key == ERR) return true;  // timers and paint run, then the user is asked again
        HandleKey(dialog, key);
        return true;
    }

    int AnswerBox(const BoxPrompt& box, bool& unscripted) override {
        unscripted = false;
        Start();
        timeout(-1);
        for (;;) {
            Draw(box.box);
            int key = getch();
            if (key == '\n' || key == KEY_ENTER || key == ' ') return FocusedButton(box);
            if (key == kEscape) {
                for (int id : box.buttons) {
                    if (id == IDCANCEL) return IDCANCEL;
                }
                if (box.buttons.size() == 1 && box.buttons[0] == IDOK) return IDOK;
                continue;
            }
            if (key == '\t' || key == KEY_RIGHT || key == KEY_DOWN) MoveFocus(box.box, false);
            else if (key == KEY_BTAB || key == KEY_LEFT || key == KEY_UP) MoveFocus(box.box, true);
            for (int id : box.buttons) {
                std::string label = WithoutMnemonic(ButtonText(box.box, id));
                if (!label.empty() && std::tolower(label[0]) == std::tolower(key)) return id;
            }
        }
    }

    std::string AnswerBrowse(const BrowsePrompt& browse, bool& unscripted) override {
        unscripted = false;
        Start();
        return RunTerminalBrowser(browse);
    }

    bool OnDrain() override {
        HWND panel = ActiveModalDialog();
        if (panel == nullptr) panel = ModelessTarget();
        if (panel == nullptr) return false;
        Start();
        auto now = std::chrono::steady_clock::now();
        if (now - lastPanel_ >= std::chrono::milliseconds(kPanelRefresh)) {
            lastPanel_ = now;
            Draw(panel);
        }
        timeout(0);
        int key = getch();
        if (key == ERR) return false;
        if (key == kEscape) return ClickControl(panel, IDCANCEL);
        if (key == '\n' || key == KEY_ENTER || key == ' ') {
            HWND focus = GetFocus();
            if (focus != nullptr && IsDescendant(panel, focus) && ClassNameIs(FindWindowRecord(focus), "Button")) {
                return ClickControl(panel, GetDlgCtrlID(focus));
            }
            Window* record = FindWindowRecord(panel);
            int id = record != nullptr && record->dialog != nullptr && record->dialog->defaultId != 0
                         ? record->dialog->defaultId
                         : IDOK;
            return ClickControl(panel, id);
        }
        return false;
    }

    void ScreenChanged() override {
        if (!started) return;
        HWND panel = ActiveModalDialog();
        if (panel == nullptr) panel = ModelessTarget();
        if (panel != nullptr) Draw(panel);
    }

private:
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

    static void HandleKey(HWND dialog, int key) {
        HWND focus = GetFocus();
        bool inEdit = focus != nullptr && ClassNameIs(FindWindowRecord(focus), "Edit");
        switch (key) {
        case '\n':
        case KEY_ENTER: PressKey(dialog, VK_RETURN); return;
        case kEscape: PressKey(dialog, VK_ESCAPE); return;
        case '\t':
        case KEY_DOWN: MoveFocus(dialog, false); return;
        case KEY_BTAB:
        case KEY_UP: MoveFocus(dialog, true); return;
        case KEY_LEFT:
        case KEY_RIGHT:
            if (inEdit) PostMessageA(focus, WM_KEYDOWN, key == KEY_LEFT ? VK_LEFT : VK_RIGHT, 0);
            else MoveFocus(dialog, key == KEY_LEFT);
            return;
        case KEY_HOME: PostMessageA(focus, WM_KEYDOWN, VK_HOME, 0); return;
        case KEY_END: PostMessageA(focus, WM_KEYDOWN, VK_END, 0); return;
        case KEY_DC: PostMessageA(focus, WM_KEYDOWN, VK_DELETE, 0); return;
        case KEY_BACKSPACE:
        case 127:
        case 8: if (inEdit) PostMessageA(focus, WM_CHAR, '\b', 0); return;
        default: break;
        }
        if (key >= 0x20 && key < 0x100 && focus != nullptr) {
            std::string typed = Utf8ToAnsi(std::string(1, static_cast<char>(key)));
            if (!typed.empty()) PostMessageA(focus, WM_CHAR, static_cast<unsigned char>(typed[0]), 0);
        }
    }

    std::chrono::steady_clock::time_point lastPanel_{};
};

}  // namespace

// The terminal serves when both standard input and output are terminals and
// the terminal type is known.
User* NewTerminalUser() {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::string(term) == "dumb" || isatty(STDOUT_FILENO) == 0) return nullptr;
    return new TerminalUser();
}

}  // namespace winhost
