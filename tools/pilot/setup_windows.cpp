// Finds the setup's windows and reads them from outside its process: window
// texts as the window manager keeps them, styles, owners, and a window's
// extra bytes, none of which needs the setup to answer a message.
#include "setup_windows.h"

#include <array>

#include "resource.h"

namespace {

// The Meter keeps its position in its window's extra bytes at this offset.
constexpr int kMeterPositionSlot = 4;
// A message box's text is the static control with this id.
constexpr int kBoxTextId = 0xFFFF;
// In UTF-16 units, terminator included, so a longer text arrives cut to 4095.
constexpr int kTextLimit = 4096;
// An edit keeps its text to itself: it is asked, and a busy setup is waited
// for at most this long.
constexpr UINT kEditReadTimeoutMs = 200;

// Travels through EnumWindows as its LPARAM. The enumeration ends before ProcessWindows returns,
// so the struct can live on that function's stack.
struct Search {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window)) search->found.push_back(window);
    return TRUE;
}

// The length is passed explicitly, so the result carries no terminator. Zero or less must return
// early: WideCharToMultiByte rejects a length of 0 and takes -1 to mean "up to the terminator".
std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0) return "";
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string ClassName(HWND window) {
    // Starts zeroed, so a failed GetClassNameA yields an empty name, which matches no class asked
    // for here.
    std::array<char, 64> name{};
    GetClassNameA(window, name.data(), static_cast<int>(name.size()));
    return name.data();
}

bool HasControl(HWND dialog, int id, const char* className) {
    HWND control = GetDlgItem(dialog, id);
    // Compared without regard to case, as Windows itself treats class names.
    return control != nullptr && lstrcmpiA(ClassName(control).c_str(), className) == 0;
}

struct ChildSearch {
    const char* className;
    HWND found;
};

// Returning TRUE asks for the next child; FALSE ends the enumeration at the first match, which is
// the one kept.
BOOL CALLBACK FindChildOfClass(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<ChildSearch*>(data);
    if (lstrcmpiA(ClassName(child).c_str(), search->className) != 0) return TRUE;
    search->found = child;
    return FALSE;
}

// EnumChildWindows also visits children of children, so a tree nested inside another control is
// found, where GetDlgItem would see direct children only. The result is null when nothing matches.
HWND ChildOfClass(HWND window, const char* className) {
    ChildSearch search{className, nullptr};
    EnumChildWindows(window, FindChildOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A dialog template's variable fields: a name or an ordinal (0xFFFF, WORD).
const WORD* SkipNameOrOrdinal(const WORD* at, std::string* text) {
    // An ordinal takes two words, the 0xFFFF mark and its value, and leaves *text untouched. An
    // absent field is a single 0 word, which the loop below passes as an empty name.
    if (*at == 0xFFFF) return at + 2;
    const WORD* start = at;
    while (*at != 0) ++at;
    if (text != nullptr) *text = Utf8(reinterpret_cast<const wchar_t*>(start), static_cast<int>(at - start));
    return at + 1;
}

const WORD* AlignToDword(const WORD* at) {
    auto address = reinterpret_cast<ULONG_PTR>(at);
    // Rounds up to a multiple of four: 0x1002 becomes 0x1004, and 0x1004 stays as it is.
    return reinterpret_cast<const WORD*>((address + 3) & ~static_cast<ULONG_PTR>(3));
}

struct ButtonSearch {
    std::vector<int> ids;
    int defaultId = 0;
};

BOOL CALLBACK CollectButton(HWND child, LPARAM data) {
    auto* search = reinterpret_cast<ButtonSearch*>(data);
    if (lstrcmpiA(ClassName(child).c_str(), "Button") != 0 || !IsWindowVisible(child)) return TRUE;
    int id = GetDlgCtrlID(child);
    search->ids.push_back(id);
    // The low four bits of a button's style hold its type; the rest are flags such as WS_CHILD and
    // must be masked off before the comparison.
    if ((GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) search->defaultId = id;
    return TRUE;
}

const char* ButtonStyle(const std::vector<int>& buttons) {
    struct Set {
        std::vector<int> ids;
        const char* name;
    };
    static const Set kSets[] = {{{IDOK}, "MB_OK"},
                                {{IDOK, IDCANCEL}, "MB_OKCANCEL"},
                                {{IDABORT, IDRETRY, IDIGNORE}, "MB_ABORTRETRYIGNORE"},
                                {{IDYES, IDNO, IDCANCEL}, "MB_YESNOCANCEL"},
                                {{IDYES, IDNO}, "MB_YESNO"},
                                {{IDRETRY, IDCANCEL}, "MB_RETRYCANCEL"}};
    for (const Set& set : kSets) {
        // Vector equality compares order as well as content, so the ids have to come in the order
        // in which EnumChildWindows gave them: IDYES, IDNO is MB_YESNO, while IDNO, IDYES falls
        // through to "MB_TYPE?".
        if (set.ids == buttons) return set.name;
    }
    return "MB_TYPE?";
}

}  // namespace

std::vector<HWND> ProcessWindows(DWORD processId) {
    Search search{processId, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first test that fits decides, so the order matters: a window with a Meter counts as the
// progress window even if it also holds a Static with the box text's id.
WindowKind Classify(HWND window) {
    if (HasControl(window, ID_DESTPATH, "Edit") && GetDlgItem(window, ID_BROWSE) != nullptr) {
        return WindowKind::InstallDialog;
    }
    if (HasControl(window, ID_METER, "Meter")) return WindowKind::ProgressWindow;
    if (ChildOfClass(window, "SysTreeView32") != nullptr) return WindowKind::FolderBrowser;
    if (HasControl(window, kBoxTextId, "Static")) return WindowKind::MessageBox;
    return WindowKind::Other;
}

std::string WindowText(HWND window) {
    std::array<wchar_t, kTextLimit> text{};
    int length = InternalGetWindowText(window, text.data(), static_cast<int>(text.size()));
    return Utf8(text.data(), length);
}

bool ControlText(HWND control, std::string& text) {
    if (lstrcmpiA(ClassName(control).c_str(), "Edit") != 0) {
        text = WindowText(control);
        return true;
    }
    std::array<wchar_t, kTextLimit> buffer{};
    DWORD_PTR length = 0;
    // Windows carries WM_GETTEXT's buffer across processes, so a local array will do. On a timeout
    // or a hung setup the caller's text stays unchanged; on success length counts the characters
    // without the terminator.
    if (SendMessageTimeoutW(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                            SMTO_NORMAL | SMTO_ABORTIFHUNG, kEditReadTimeoutMs, &length) == 0) {
        return false;
    }
    text = Utf8(buffer.data(), static_cast<int>(length));
    return true;
}

std::map<int, std::string> TemplateTexts(HMODULE program, int dialogId) {
    std::map<int, std::string> texts;
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(dialogId), reinterpret_cast<LPCSTR>(RT_DIALOG));
    HGLOBAL loaded = found != nullptr ? LoadResource(program, found) : nullptr;
    auto* header = static_cast<const DLGTEMPLATE*>(loaded != nullptr ? LockResource(loaded) : nullptr);
    if (header == nullptr) return texts;
    // The variable fields begin right after the fixed header and have no offsets, so each must be
    // skipped in turn to find the next. One wrong step would misread all controls that follow.
    const WORD* at = reinterpret_cast<const WORD*>(header + 1);
    at = SkipNameOrOrdinal(at, nullptr);  // menu
    at = SkipNameOrOrdinal(at, nullptr);  // class
    at = SkipNameOrOrdinal(at, nullptr);  // caption
    // The point size and typeface are present only with DS_SETFONT; the + 1 steps over the point
    // size word.
    if ((header->style & DS_SETFONT) != 0) at = SkipNameOrOrdinal(at + 1, nullptr);
    for (int item = 0; item < header->cdit; ++item) {
        // Each control's entry starts on a four-byte boundary, whatever length the previous texts
        // had.
        auto* control = reinterpret_cast<const DLGITEMTEMPLATE*>(AlignToDword(at));
        at = reinterpret_cast<const WORD*>(control + 1);
        at = SkipNameOrOrdinal(at, nullptr);  // class
        std::string text;
        at = SkipNameOrOrdinal(at, &text);
        at += 1 + *at / sizeof(WORD);  // creation data
        // The cast makes the id 0xFFFF into -1. Controls that share an id share one entry, and the
        // last one's text remains.
        texts[static_cast<short>(control->id)] = text;
    }
    return texts;
}

BoxView ReadBox(HWND box) {
    BoxView view;
    view.caption = WindowText(box);
    view.text = WindowText(GetDlgItem(box, kBoxTextId));
    ButtonSearch search;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&search));
    view.buttons = search.ids;
    // If no button has the default style, the first one stands in, or IDOK when the box shows no
    // buttons at all.
    view.defaultButton = search.defaultId != 0 ? search.defaultId : (view.buttons.empty() ? IDOK : view.buttons[0]);
    view.styles.push_back(ButtonStyle(view.buttons));
    // Starts at the second button, since a default on the first needs no style. With IDYES, IDNO
    // and IDNO as default, at is 1 and the name is "MB_DEFBUTTON2".
    for (size_t at = 1; at < view.buttons.size(); ++at) {
        if (view.buttons[at] == view.defaultButton) view.styles.push_back("MB_DEFBUTTON" + std::to_string(at + 1));
    }
    if ((GetWindowLongW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) view.styles.push_back("MB_TOPMOST");
    return view;
}

// Goes through the direct children in z-order and takes the first Static that has a text, passing
// over empty ones.
std::string BrowserTitle(HWND browser) {
    HWND child = GetWindow(browser, GW_CHILD);
    for (; child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (lstrcmpiA(ClassName(child).c_str(), "Static") != 0) continue;
        std::string text = WindowText(child);
        if (!text.empty()) return text;
    }
    return "";
}

int MeterPosition(HWND progress) {
    HWND meter = GetDlgItem(progress, ID_METER);
    if (meter == nullptr) return -1;
    // Keeping the low 16 bits gives 0 to 65535, so a stored position can't be mistaken for the -1
    // above.
    return static_cast<WORD>(GetWindowLongW(meter, kMeterPositionSlot));
}
