// The folder browser: SHBrowseForFolderA shows a modal window with the
// caller's title and the chosen folder, calls the caller's callback with
// BFFM_INITIALIZED and the browser's window, and hands the user's choice back
// as an item list from the shell's allocator; SHGetPathFromIDListA reads the
// path out of such a list.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "codepage.h"
#include "dialogs.h"
#include "folder_browser.h"
#include "gdi.h"
#include "paths.h"
#include "transcript.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {

// Defined in shell_malloc.cpp and declared here by hand, so a change of its signature must be made
// in both places.
IMalloc& ShellAllocator();

namespace {

constexpr char kBrowserCaption[] = "Browse for Folder";
// MakeItemList writes these bytes after the size word and SHGetPathFromIDListA compares them, so
// both must keep the same layout.
constexpr char kMarker[4] = {'W', 'H', 'F', 'S'};
constexpr int kTitleId = 0x3742;
constexpr int kFolderId = 0x3744;
constexpr int kStatusId = 0x3743;
constexpr int kClientWidth = 320;
constexpr int kClientHeight = 120;
constexpr int kMargin = 10;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

struct Browsing {
    // Borrowed from the caller, not copied: it holds only while SHBrowseForFolderA runs, which
    // erases the entry before it returns.
    const BROWSEINFOA* info = nullptr;
};
std::map<HWND, Browsing> browsers;

// An item list that holds one item: a marker and the folder's full path.
LPITEMIDLIST MakeItemList(const std::string& path) {
    // For "C:\Tools" the item takes 2 + 4 + 8 + 1 = 15 bytes, and 17 are allocated to leave room
    // for the closing word.
    size_t itemSize = sizeof(WORD) + sizeof kMarker + path.size() + 1;
    auto* bytes = static_cast<BYTE*>(ShellAllocator().Alloc(itemSize + sizeof(WORD)));
    if (bytes == nullptr) return nullptr;
    WORD size = static_cast<WORD>(itemSize);
    std::memcpy(bytes, &size, sizeof size);
    std::memcpy(bytes + sizeof(WORD), kMarker, sizeof kMarker);
    std::memcpy(bytes + sizeof(WORD) + sizeof kMarker, path.c_str(), path.size() + 1);
    // An item size of zero ends an item list, so code that walks from item to item stops here.
    std::memset(bytes + itemSize, 0, sizeof(WORD));
    return reinterpret_cast<LPITEMIDLIST>(bytes);
}

// Does nothing for a window without an entry or a caller without a callback. The caller's own
// lParam goes along as the last argument; the callback's result is dropped.
void Callback(HWND browser, UINT message, LPARAM lParam) {
    auto found = browsers.find(browser);
    if (found == browsers.end() || found->second.info->lpfn == nullptr) return;
    found->second.info->lpfn(browser, message, lParam, found->second.info->lParam);
}

INT_PTR BrowserProcedure(HWND browser, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // The button's id becomes the dialog's result, which SHBrowseForFolderA later compares
        // with IDOK.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(browser, LOWORD(wParam));
        return TRUE;
    case BFFM_SETSELECTIONA:
        // A nonzero wParam says that lParam is a path string; with zero the shown folder stays as
        // it is.
        if (wParam != 0 && lParam != 0) SetDlgItemTextA(browser, kFolderId, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case BFFM_ENABLEOK:
        EnableWindow(GetDlgItem(browser, IDOK), lParam != 0 ? TRUE : FALSE);
        return TRUE;
    case BFFM_SETSTATUSTEXTA:
        // The control exists only when the caller asked for BIF_STATUSTEXT; without it the text
        // goes nowhere.
        SetDlgItemTextA(browser, kStatusId, reinterpret_cast<const char*>(lParam));
        return TRUE;
    default:
        return FALSE;
    }
}

// The rectangle holds edges, not a size, hence the subtractions. For a child window the menu
// argument carries the control id, by which GetDlgItem finds it.
HWND Child(HWND parent, const char* className, const char* text, DWORD style, RECT at, int id) {
    HWND child = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, at.left, at.top, at.right - at.left,
                                 at.bottom - at.top, parent, reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)),
                                 nullptr, nullptr);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(GuiFont()), FALSE);
    return child;
}

// Sets up the dialog record by hand instead of from a template. The window starts hidden at 0,0;
// SHBrowseForFolderA centres and shows it. Null means the window could not be created.
HWND CreateBrowser(HWND owner, const BROWSEINFOA& info) {
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    NonClient edges = NonClientOf(style, 0);
    int width = kClientWidth + edges.left + edges.right;
    int height = kClientHeight + edges.top + edges.bottom;
    HWND browser = CreateWindowExA(0, kDialogClassName, kBrowserCaption, style, 0, 0, width, height, owner, nullptr,
                                   nullptr, nullptr);
    if (browser == nullptr) return nullptr;
    Window* window = FindWindowRecord(browser);
    window->dialog->procedure = BrowserProcedure;
    window->dialog->modal = true;
    window->dialog->font = GuiFont();
    window->dialog->pictureName = "browse";
    window->dialog->defaultId = IDOK;
    int right = kClientWidth - kMargin;
    Child(browser, "Static", info.lpszTitle != nullptr ? info.lpszTitle : "", SS_LEFT | SS_NOPREFIX,
          RECT{kMargin, kMargin, right, kMargin + 28}, kTitleId);
    Child(browser, "Static", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, RECT{kMargin, 44, right, 60}, kFolderId);
    if ((info.ulFlags & BIF_STATUSTEXT) != 0) {
        Child(browser, "Static", "", SS_LEFTNOWORDWRAP | SS_NOPREFIX, RECT{kMargin, 62, right, 76}, kStatusId);
    }
    // 120 - 10 - 23 puts the buttons at 87, below the status line, which ends at 76. With right at
    // 310, OK spans 154 to 229 and Cancel 235 to 310.
    int top = kClientHeight - kMargin - kButtonHeight;
    HWND ok = Child(browser, "Button", "OK", WS_TABSTOP | BS_DEFPUSHBUTTON,
                    RECT{right - 2 * kButtonWidth - 6, top, right - kButtonWidth - 6, top + kButtonHeight}, IDOK);
    Child(browser, "Button", "Cancel", WS_TABSTOP | BS_PUSHBUTTON,
          RECT{right - kButtonWidth, top, right, top + kButtonHeight}, IDCANCEL);
    window->dialog->savedFocus = ok;
    return browser;
}

// "C:\Tools\" gives "Tools". A drive root such as "C:\" is kept whole: the trimming stops at three
// characters, and nothing follows its last slash.
std::string DisplayName(const std::string& folder) {
    std::string name = folder;
    while (name.size() > 3 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos && slash + 1 < name.size()) return name.substr(slash + 1);
    return name;
}

}  // namespace

// Turns the user's answer into a full path and accepts it only if it resolves to a directory that
// exists; otherwise the result is empty, which SHBrowseForFolderA treats as a cancel.
std::string ExistingFolder(const std::string& answer) {
    std::string full;
    if (!FullWindowsPath(answer.c_str(), full)) return "";
    ResolvedPath resolved;
    if (ResolvePath(full.c_str(), resolved) != ERROR_SUCCESS || !resolved.exists || !resolved.isDirectory) return "";
    // The folder's own letter case, as the browser lists it.
    std::string exact;
    // The path mapped back from the host replaces the typed one only when they differ in nothing
    // but case, so the user's choice never turns into another path.
    if (HostToWindowsPath(resolved.host, exact) && AnsiEqualNoCase(exact, full)) return exact;
    return full;
}

std::string BrowserSelection(HWND browser) {
    char selected[MAX_PATH] = "";
    GetDlgItemTextA(browser, kFolderId, selected, sizeof selected);
    return selected;
}

// The list lives only for the length of the callback, which must neither keep nor free it. If it
// cannot be allocated, the announcement is skipped.
void AnnounceSelection(HWND browser, const std::string& folder) {
    if (LPITEMIDLIST selected = MakeItemList(folder)) {
        Callback(browser, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(selected));
        ShellAllocator().Free(selected);
    }
}

}  // namespace winhost

// Answers the chosen folder as an item list for the caller to free with the
// shell's allocator, or null when the user cancelled.
LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA browseInfo) {
    if (browseInfo == nullptr) return nullptr;
    // A stale owner handle counts as no owner. A control or child is replaced by its top-level
    // window, since that is what gets disabled.
    HWND owner = browseInfo->hwndOwner != nullptr && IsWindow(browseInfo->hwndOwner)
                     ? winhost::TopLevelOf(browseInfo->hwndOwner)
                     : nullptr;
    winhost::OwnerDisabler disabler;
    disabler.Disable(owner);
    HWND browser = winhost::CreateBrowser(owner, *browseInfo);
    if (browser == nullptr) return nullptr;
    // Must come before the first Callback, which finds the caller's function through this entry.
    winhost::browsers[browser] = winhost::Browsing{browseInfo};
    RECT rect;
    GetWindowRect(browser, &rect);
    SetWindowPos(browser, nullptr, (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(browser, SW_SHOWNORMAL);
    winhost::Callback(browser, BFFM_INITIALIZED, 0);

    std::string title = browseInfo->lpszTitle != nullptr ? browseInfo->lpszTitle : "";
    std::string chosen;
    bool answered = false;
    winhost::RunModalLoop(browser, [&] {
        // The user is asked once; a later call of this step only reports false.
        if (answered) return false;
        answered = true;
        bool unscripted = true;
        std::string answer = winhost::CurrentUser().AnswerBrowse(winhost::BrowsePrompt{browser, title}, unscripted);
        if (!answer.empty()) {
            chosen = winhost::ExistingFolder(answer);
            if (chosen.empty()) std::fprintf(stderr, "winhost: the browser cannot choose %s: no such folder\n", answer.c_str());
        }
        if (chosen.empty()) {
            winhost::ClickControl(browser, IDCANCEL);
            return true;
        }
        // The text is set first, so a callback that reads the browser sees the new folder, and OK
        // is clicked last, after the callback has had its say.
        SetDlgItemTextA(browser, winhost::kFolderId, chosen.c_str());
        winhost::AnnounceSelection(browser, chosen);
        winhost::ClickControl(browser, IDOK);
        return true;
    });
    // Looked up again because the window may have been destroyed during the loop; a missing record
    // counts as a cancel.
    winhost::Window* window = winhost::FindWindowRecord(browser);
    bool accepted = window != nullptr && window->dialog->ended && window->dialog->result == IDOK && !chosen.empty();
    winhost::TranscriptBrowse(title, accepted ? chosen : "cancel");
    // The owner is enabled before the browser is destroyed, as Win32 otherwise hands activation to
    // some other window.
    disabler.Restore();
    winhost::browsers.erase(browser);
    if (window != nullptr) DestroyWindow(browser);
    if (!accepted) return nullptr;
    if (browseInfo->pszDisplayName != nullptr) {
        std::string name = winhost::DisplayName(chosen);
        // The caller's buffer is taken to hold MAX_PATH characters, so at most 259 are copied and
        // the terminator still fits.
        size_t length = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
        std::memcpy(browseInfo->pszDisplayName, name.data(), length);
        browseInfo->pszDisplayName[length] = '\0';
    }
    return winhost::MakeItemList(chosen);
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST idList, LPSTR path) {
    if (idList == nullptr || path == nullptr) return FALSE;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(idList);
    WORD size = 0;
    std::memcpy(&size, bytes, sizeof size);
    // The smallest valid item is 2 + 4 + 1 = 7 bytes. Testing the size first keeps the marker
    // comparison from reading past an empty list.
    if (size < sizeof(WORD) + sizeof winhost::kMarker + 1 ||
        std::memcmp(bytes + sizeof(WORD), winhost::kMarker, sizeof winhost::kMarker) != 0) {
        path[0] = '\0';
        return FALSE;
    }
    const char* stored = reinterpret_cast<const char*>(bytes + sizeof(WORD) + sizeof winhost::kMarker);
    // The search for the terminator stays inside the item: a size of 15 leaves 9 bytes to look
    // through. Longer paths are cut to 259 characters.
    size_t length = strnlen(stored, size - sizeof(WORD) - sizeof winhost::kMarker);
    if (length >= MAX_PATH) length = MAX_PATH - 1;
    std::memcpy(path, stored, length);
    path[length] = '\0';
    return TRUE;
}
