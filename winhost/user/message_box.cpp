// MessageBoxA: a modal dialog of its own with an icon, the text and the
// buttons of its style, answered by the user at the keyboard; it disables its
// owner (or, task-modal without an owner, every window of the program) while
// it is open, and it goes into the transcript with its answer.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "device_context.h"
#include "dialogs.h"
#include "gdi.h"
#include "transcript.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {
namespace {

// The layout sizes of the box, in pixels of its client area.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
constexpr int kWidestText = 420;
constexpr int kNarrowestClient = 160;
// An id for the text label that differs from those of all the buttons.
constexpr int kTextId = 0xFFFF;
constexpr char kDefaultCaption[] = "Error";

// Ties a button's command id to its label, where & marks the underlined letter, and to the word
// the transcript records for it.
struct ButtonSpec {
    int id;
    const char* text;
    const char* answer;
};

// OK has to stay first, because SpecOf falls back to the first entry for an id it does not find.
constexpr ButtonSpec kButtonSpecs[] = {
    {IDOK, "OK", "ok"},         {IDCANCEL, "Cancel", "cancel"}, {IDABORT, "&Abort", "abort"},
    {IDRETRY, "&Retry", "retry"}, {IDIGNORE, "&Ignore", "ignore"}, {IDYES, "&Yes", "yes"},
    {IDNO, "&No", "no"},
};

const ButtonSpec& SpecOf(int id) {
    for (const ButtonSpec& spec : kButtonSpecs) {
        if (spec.id == id) return spec;
    }
    return kButtonSpecs[0];
}

// The order is the order on screen from left to right, and also what the default-button bits of
// the style count along. MB_OK and unknown types give a single OK, so the list is never empty.
std::vector<int> ButtonsOf(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

struct BoxState {
    UINT style = 0;
    std::vector<int> buttons;
};

// What BoxProcedure needs to know about each open box. MessageBoxA removes the entry when its box
// closes. Boxes can be nested, and adding one to a std::map leaves references to the others valid.
std::map<HWND, BoxState>& Boxes() {
    static std::map<HWND, BoxState> boxes;
    return boxes;
}

// Draws the disc row by row, widening each row's half width while it still lies within the radius.
// For size 32 the radius is 16: row 16 gets a span of 16, and row 8, with dy -8, gets 13, since 13
// * 13 + 64 = 233 fits in 256 and 14 * 14 + 64 = 260 does not.
void FillCircle(HDC dc, int left, int top, int size, COLORREF color) {
    int radius = size / 2;
    for (int y = 0; y < size; ++y) {
        int dy = y - radius;
        int span = 0;
        while ((span + 1) * (span + 1) + dy * dy <= radius * radius) ++span;
        FillSolid(dc, RECT{left + radius - span, top + y, left + radius + span, top + y + 1}, color);
    }
}

// BeginPaint and EndPaint run even for a box without an icon, since BoxProcedure answers TRUE to
// WM_PAINT and leaves no painting to others.
void PaintIcon(HWND box, UINT style) {
    UINT icon = style & MB_ICONMASK;
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(box, &paint);
    if (icon != 0) {
        // Starts from the information icon, white on blue, and the tests below change only what
        // differs; the question mark keeps both colors.
        COLORREF fill = RGB(0, 0, 255);
        COLORREF mark = RGB(255, 255, 255);
        const char* letter = "i";
        if (icon == MB_ICONERROR) { fill = RGB(255, 0, 0); letter = "X"; }
        if (icon == MB_ICONQUESTION) letter = "?";
        if (icon == MB_ICONWARNING) { fill = RGB(255, 255, 0); mark = RGB(0, 0, 0); letter = "!"; }
        FillCircle(dc, kMargin, kMargin, kIconSize, RGB(0, 0, 0));
        // One pixel in on every side, so the black disc below remains visible as a rim.
        FillCircle(dc, kMargin + 1, kMargin + 1, kIconSize - 2, fill);
        HFONT font = DialogFont("", 14, 700, false);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, mark);
        SetTextAlign(dc, TA_CENTER | TA_TOP);
        int height = MetricsOf(font).height;
        ExtTextOutA(dc, kMargin + kIconSize / 2, kMargin + (kIconSize - height) / 2, 0, nullptr, letter, 1, nullptr);
    }
    EndPaint(box, &paint);
}

// Paints the icon and turns button commands into the box's result. A box not in Boxes is left to
// default handling, which covers messages sent before CreateBox adds the entry and after
// MessageBoxA erases it.
INT_PTR BoxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM) {
    auto found = Boxes().find(box);
    if (found == Boxes().end()) return FALSE;
    const BoxState& state = found->second;
    if (message == WM_PAINT) {
        PaintIcon(box, state.style);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    int id = LOWORD(wParam);
    bool present = std::find(state.buttons.begin(), state.buttons.end(), id) != state.buttons.end();
    // Escape and the close box answer Cancel where there is one, and OK on a
    // box with OK alone.
    if (!present && id == IDCANCEL && state.buttons.size() == 1 && state.buttons[0] == IDOK) {
        id = IDOK;
        present = true;
    }
    // Commands for buttons the box does not have are swallowed, so Escape on a Yes/No box leaves
    // it open.
    if (present) EndDialog(box, id);
    return TRUE;
}

// The resource id of the dialog the owner belongs to, for the transcript; -1 when its top-level
// window is gone or is no dialog.
int OwnerId(HWND owner) {
    Window* top = FindWindowRecord(TopLevelOf(owner));
    if (top == nullptr || top->dialog == nullptr) return -1;
    return top->dialog->resourceId;
}

// Measures the wrapped text, sizes the window around text, icon and buttons, and creates the
// controls. The box is created hidden, and MessageBoxA shows it once it is complete. Answers null
// when the window cannot be created.
HWND CreateBox(HWND owner, const std::string& text, const std::string& caption, UINT style, int defaultButton) {
    HFONT font = GuiFont();
    FontMetrics metrics = MetricsOf(font);
    std::vector<int> buttons = ButtonsOf(style);
    bool icon = (style & MB_ICONMASK) != 0;
    std::vector<std::string> lines = WrapLines(font, text, kWidestText, true);
    int textWidth = 0;
    for (const std::string& line : lines) textWidth = std::max(textWidth, TextWidth(font, line));
    int textHeight = static_cast<int>(lines.size()) * metrics.height;
    int textLeft = kMargin + (icon ? kIconSize + kMargin : 0);
    // There is one gap fewer than there are buttons: three take 3 * 81 - 6 = 237 pixels.
    int rowWidth = static_cast<int>(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    // The widest of the text, the button row and the minimum decides. A short text with OK alone
    // needs 75 + 24 = 99 for its row and so gets 160.
    int clientWidth = std::max({textLeft + textWidth + kMargin, rowWidth + 2 * kMargin, kNarrowestClient});
    int bodyHeight = std::max(textHeight, icon ? kIconSize : 0);
    // With an icon and a single line of text no taller than it, this is 12 + 32 + 12 + 23 + 12 =
    // 91.
    int clientHeight = kMargin + bodyHeight + kMargin + kButtonHeight + kMargin;

    DWORD windowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    // The sums so far are for the client area, while CreateWindowExA takes the outer size, so the
    // frame and caption are added.
    NonClient edges = NonClientOf(windowStyle, WS_EX_DLGMODALFRAME);
    int width = clientWidth + edges.left + edges.right;
    int height = clientHeight + edges.top + edges.bottom;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    HWND box = CreateWindowExA(WS_EX_DLGMODALFRAME, kDialogClassName, caption.c_str(), windowStyle, x, y, width, height,
                               owner, nullptr, nullptr, nullptr);
    if (box == nullptr) return nullptr;
    Boxes()[box] = BoxState{style, buttons};
    Window* window = FindWindowRecord(box);
    DialogState& dialog = *window->dialog;
    dialog.procedure = BoxProcedure;
    dialog.modal = true;
    dialog.font = font;
    dialog.pictureName = "box";
    dialog.defaultId = defaultButton;
    window->font = font;

    // Centers the text beside a taller icon: a text 13 high in a body of 32 starts at 12 + 9 = 21.
    int textTop = kMargin + (bodyHeight - textHeight) / 2;
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    HWND label = CreateWindowExA(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                                 textTop, textWidth + 1, textHeight, box,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kTextId)), nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    int buttonX = (clientWidth - rowWidth) / 2;
    int buttonY = clientHeight - kMargin - kButtonHeight;
    for (int id : buttons) {
        DWORD kind = id == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        HWND button = CreateWindowExA(0, "Button", SpecOf(id).text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, buttonX,
                                      buttonY, kButtonWidth, kButtonHeight, box,
                                      reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Remembered here and given the focus by MessageBoxA after the box is shown.
        if (id == defaultButton) dialog.savedFocus = button;
        buttonX += kButtonWidth + kButtonGap;
    }
    return box;
}

}  // namespace

// The label as the user sees it, "&Yes" becoming "Yes"; the position of the underlined letter is
// not needed.
std::string ButtonLabel(int id) {
    int underlined = -1;
    return StripMnemonic(SpecOf(id).text, underlined);
}

}  // namespace winhost

// Answers the button pressed (IDOK, IDCANCEL, IDYES, IDNO, IDRETRY, IDABORT,
// IDIGNORE), 0 when the box cannot be shown.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (owner != nullptr && winhost::WindowOrError(owner) == nullptr) return 0;
    std::string shownText = text != nullptr ? text : "";
    std::string shownCaption = caption != nullptr ? caption : winhost::kDefaultCaption;
    std::vector<int> buttons = winhost::ButtonsOf(type);
    // MB_DEFBUTTON2 is 0x100 and gives index 1. An index beyond the buttons, such as MB_DEFBUTTON3
    // on a Yes/No box, falls back to the first.
    size_t defaultIndex = (type & MB_DEFMASK) >> 8;
    int defaultButton = buttons[defaultIndex < buttons.size() ? defaultIndex : 0];

    // The owner may be a child control, but it is its top-level window that must be disabled to
    // block input.
    HWND top = owner != nullptr ? winhost::TopLevelOf(owner) : nullptr;
    winhost::OwnerDisabler disabler;
    if (top == nullptr && (type & MB_MODEMASK) == MB_TASKMODAL) disabler.DisableAllTopLevel(nullptr);
    else disabler.Disable(top);

    HWND box = winhost::CreateBox(top, shownText, shownCaption, type, defaultButton);
    if (box == nullptr) return 0;
    ShowWindow(box, SW_SHOWNORMAL);
    if (HWND focus = winhost::FindWindowRecord(box)->dialog->savedFocus) SetFocus(focus);

    winhost::BoxPrompt prompt{box, shownCaption, shownText, type, buttons, defaultButton};
    bool answered = false;
    bool unscripted = true;
    winhost::RunModalLoop(box, [&] {
        // The user answers once; later calls report that nothing was done.
        if (answered) return false;
        answered = true;
        int answer = winhost::CurrentUser().AnswerBox(prompt, unscripted);
        winhost::ClickControl(box, answer);
        return true;
    });
    // Looked up afresh, as the window may have been destroyed during the loop. A box that is gone
    // or never ended counts as IDCANCEL.
    winhost::Window* window = winhost::FindWindowRecord(box);
    int result = window != nullptr && window->dialog->ended ? static_cast<int>(window->dialog->result) : IDCANCEL;
    winhost::TranscriptBox(owner != nullptr ? winhost::OwnerId(owner) : -1, shownCaption, shownText, type,
                           winhost::SpecOf(result).answer, unscripted);
    // The owner is enabled again before the box is destroyed; with the owner still disabled,
    // Windows would activate some other window.
    disabler.Restore();
    // Erased before DestroyWindow, so that BoxProcedure no longer acts on messages sent during
    // destruction.
    winhost::Boxes().erase(box);
    if (window != nullptr) DestroyWindow(box);
    return result;
}
