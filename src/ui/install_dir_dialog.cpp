// The install-folder dialog. The folder browser lives in Shell32.dll, which
// older systems may lack: it is looked up at run time, and the dialog works
// without its Browse button when any of the three calls is missing.
#include "ui/install_dir_dialog.h"

#include <array>
#include <type_traits>

#include "files/companion_files.h"
#include "resource.h"
#include "setup/default_folder.h"
#include "setup/setup_state.h"
#include "shellext/shell_extension.h"
#include "ui/messages.h"
#include "util/debug_trace.h"
#include "util/util.h"

namespace {

typedef LPITEMIDLIST(WINAPI* BrowseForFolderProc)(LPBROWSEINFOA);
typedef HRESULT(WINAPI* GetMallocProc)(LPMALLOC*);
typedef BOOL(WINAPI* GetPathFromIdListProc)(LPCITEMIDLIST, LPSTR);
// Each export is called through the very type of its declaration: a calling
// convention that differs (WINAPI is __stdcall on 32-bit Windows) would
// leave the stack unbalanced after every call.
static_assert(std::is_same_v<BrowseForFolderProc, decltype(&SHBrowseForFolderA)>);
static_assert(std::is_same_v<GetMallocProc, decltype(&SHGetMalloc)>);
static_assert(std::is_same_v<GetPathFromIdListProc, decltype(&SHGetPathFromIDListA)>);

constexpr int kFolderTextLimit = 259;
constexpr int kSuffixRoom = 7;  // a backslash and "Kovalt"
constexpr char kProductFolderName[] = "Kovalt";
constexpr char kProductPrefix[] = "kovalt";
constexpr int kProductPrefixLength = 6;
constexpr char kHelpFile[] = "kovalt.hlp";
constexpr char k16BitProgram[] = "kovalt.exe";
constexpr char kPayloadName[] = "setup.kv";
constexpr DWORD kHelpFileWaitMs = 250;
constexpr int kComposedPathSize = kPathSlashSize + MAX_PATH;

// Where the confirmation of OK stands. Its waits (for the help file, for the
// shell extension's DLLs) drain the queue, so the dialog's buttons still fire
// while OK is being confirmed.
enum class Confirmation { Editing, Validating, HandingOver };
Confirmation confirmation = Confirmation::Editing;
bool cancelledWhileValidating = false;

// One confirmation at a time: back to editing on every way out.
struct ConfirmationScope {
    ConfirmationScope() {
        confirmation = Confirmation::Validating;
        cancelledWhileValidating = false;
    }
    ~ConfirmationScope() { confirmation = Confirmation::Editing; }
    ConfirmationScope(const ConfirmationScope&) = delete;
    ConfirmationScope& operator=(const ConfirmationScope&) = delete;
};

// Shell32.dll and its folder browser, looked up once and never freed.
HMODULE shell32 = nullptr;
BrowseForFolderProc browseForFolder = nullptr;
GetMallocProc getMalloc = nullptr;
GetPathFromIdListProc getPathFromIdList = nullptr;

// Exports come back as the generic FARPROC; each is called through its own type.
template <typename Procedure>
Procedure LookUp(HMODULE module, const char* name) {
    return reinterpret_cast<Procedure>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool LookUpFolderBrowser() {
    shell32 = LoadLibraryA("Shell32.dll");
    if (shell32 == nullptr) return false;
    browseForFolder = LookUp<BrowseForFolderProc>(shell32, "SHBrowseForFolder");
    getMalloc = LookUp<GetMallocProc>(shell32, "SHGetMalloc");
    getPathFromIdList = LookUp<GetPathFromIdListProc>(shell32, "SHGetPathFromIDList");
    return browseForFolder != nullptr && getMalloc != nullptr && getPathFromIdList != nullptr;
}

void OnInitDialog(HWND dialog) {
    DebugTrace("in init dialog");
    if (!LookUpFolderBrowser()) DestroyWindow(GetDlgItem(dialog, ID_BROWSE));
    SetWindowTextA(dialog, SetupState.caption);
    CentreWindow(dialog);
    SetDlgItemTextA(dialog, ID_DESTPATH, SetupState.defaultFolder);
    SendDlgItemMessageA(dialog, ID_DESTPATH, EM_LIMITTEXT, kFolderTextLimit, 0);
    DebugTrace("exit init dialog");
}

// A chosen folder that is not the product's own gets a "Kovalt" folder below it.
void AddProductFolder(char* path) {
    const char* separator = FindLastSeparator(path);
    if (separator != nullptr) {
        std::array<char, kProductPrefixLength + 1> name{};
        lstrcpynA(name.data(), separator + 1, kProductPrefixLength + 1);
        if (lstrcmpiA(name.data(), kProductPrefix) == 0) return;
    }
    AppendBackslash(path);
    lstrcatA(path, kProductFolderName);
}

void OnBrowse(HWND dialog) {
    LPMALLOC allocator = nullptr;
    if (getMalloc(&allocator) != S_OK || allocator == nullptr) return;
    std::array<char, MAX_PATH> displayName{};
    BROWSEINFOA browse = {};
    browse.hwndOwner = dialog;
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = displayName.data();
    browse.lpszTitle = LoadMessageText(1056);
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    browse.lpfn = BrowseCallbackProc;
    browse.lParam = 0;
    LPITEMIDLIST chosen = browseForFolder(&browse);
    if (chosen != nullptr) {
        std::array<char, MAX_PATH + kSuffixRoom + 1> path{};
        if (getPathFromIdList(chosen, path.data())) {
            AddProductFolder(path.data());
            SetDlgItemTextA(dialog, ID_DESTPATH, path.data());
        }
        allocator->Free(chosen);
    }
    allocator->Release();
}

// Cancel during one of the validation's waits ends the dialog, and the
// validation stops where it is. From the hand-over on Cancel is disabled and
// every outcome ends the dialog, so a Cancel that still arrives (the close
// box) is not taken.
void OnCancel(HWND dialog) {
    DebugTrace("in IDCANCEL dialog");
    if (confirmation == Confirmation::HandingOver) return;
    if (confirmation == Confirmation::Validating) cancelledWhileValidating = true;
    EndDialog(dialog, 1006);
}

void OnDestPathNotification(HWND dialog) {
    DebugTrace("in ID_DESTPATH dialog");
    BOOL hasText = SendDlgItemMessageA(dialog, ID_DESTPATH, EM_LINELENGTH, 0, 0) != 0;
    EnableWindow(GetDlgItem(dialog, IDOK), hasText);
    DebugTrace("exit ID_DESTPATH dialog");
}

// Steps 1 to 4 of the validation: answers false after message 1024.
bool TakeFolderText(HWND dialog) {
    std::array<char, kPathSize> text{};
    GetDlgItemTextA(dialog, ID_DESTPATH, text.data(), kFolderTextLimit + 1);
    bool network = IsSeparator(static_cast<unsigned char>(text[0])) && text[1] == text[0];
    bool driveForm = IsDriveLetter(static_cast<unsigned char>(text[0])) && text[1] == ':';
    if (lstrlenA(text.data()) < 2 || (!network && !driveForm)) {
        ShowMessage(dialog, 1024, MB_ICONERROR);
        return false;
    }
    if (driveForm && text[2] == '\0') {
        lstrcatA(text.data(), "\\");
    } else {
        char* last = LastChar(text.data());
        if (IsSeparator(static_cast<unsigned char>(*last))) *last = '\0';
    }
    lstrcpynA(SetupState.installFolder, text.data(), kPathSize);
    lstrcpynA(SetupState.installFolderSlash, text.data(), kPathSlashSize - 1);
    AppendBackslash(SetupState.installFolderSlash);
    return true;
}

// Step 7: the 16-bit edition may not share the folder; answers false to stay.
bool Remove16BitEdition(HWND dialog) {
    if (Probe16BitProgram(SetupState.installFolder) != 0) return true;
    if (ShowMessage(dialog, 1049, MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES) return false;
    if (ShowMessage(dialog, 1051, MB_YESNO | MB_ICONQUESTION, SetupState.installFolder) != IDYES) return false;
    std::array<char, kComposedPathSize> program{};
    wsprintfA(program.data(), "%s%s", SetupState.installFolderSlash, k16BitProgram);
    DeleteFileA(program.data());
    return true;
}

// A drive-relative folder such as e:foo names another folder once it is the
// current directory (e:foo\x is then E:\foo\foo\x), so after entering it
// both forms become the full name of the folder entered. A drive alone (the
// plain form of D:\ is D:) keeps its forms: it is entered at its root, and
// its files go to D:\ as they should.
void NameEnteredFolderInFull() {
    const char* folder = SetupState.installFolder;
    bool driveRelative = IsDriveLetter(static_cast<unsigned char>(folder[0])) && folder[1] == ':' &&
                         folder[2] != '\0' && !IsSeparator(static_cast<unsigned char>(folder[2]));
    if (!driveRelative) return;
    std::array<char, kPathSize> current{};
    DWORD length = GetCurrentDirectoryA(kPathSize, current.data());
    if (length == 0 || length >= kPathSize) return;
    lstrcpynA(SetupState.installFolder, current.data(), kPathSize);
    lstrcpynA(SetupState.installFolderSlash, current.data(), kPathSlashSize - 1);
    AppendBackslash(SetupState.installFolderSlash);
}

// Step 11: enters the folder, creating it when it does not exist yet.
bool EnterInstallFolder(HWND dialog) {
    bool entered = EnterFolder(SetupState.installFolder) == 0;
    if (!entered) {
        std::array<char, kPathSize> folder{};
        lstrcpynA(folder.data(), SetupState.installFolder, kPathSize);
        entered = MakeDirectoryPath(folder.data()) == 0 && EnterFolder(SetupState.installFolder) == 0;
    }
    if (!entered) {
        ShowMessage(dialog, 1004, MB_ICONINFORMATION, SetupState.installFolder);
        return false;
    }
    NameEnteredFolderInFull();
    return true;
}

// A folder's full name in its long form, without a trailing separator but
// for a root (D:\ stays D:\). A folder that does not exist, or whose name
// does not expand, keeps its full name as it is.
bool LongFullFolderName(const char* folder, char* result) {
    std::array<char, kPathSize> full{};
    DWORD length = GetFullPathNameA(folder, kPathSize, full.data(), nullptr);
    if (length == 0 || length >= kPathSize) return false;
    char* last = LastChar(full.data());
    bool root = IsDriveLetter(static_cast<unsigned char>(full[0])) && full[1] == ':' && last == full.data() + 2;
    if (!root && IsSeparator(static_cast<unsigned char>(*last))) *last = '\0';
    if (root || ExpandLongName(full.data(), result, kPathSize) == 0) lstrcpynA(result, full.data(), kPathSize);
    return true;
}

// Step 5. The distribution folder may be typed in another spelling than
// SETUP.EXE's own (forward slashes, a drive-relative form, an 8.3 alias):
// the two folders are compared by their full names in their long forms, and
// by their texts where a full name cannot be formed.
bool IsSourceFolder() {
    if (lstrcmpiA(SetupState.installFolderSlash, SetupState.sourceFolder) == 0) return true;
    std::array<char, kPathSize> installName{};
    std::array<char, kPathSize> sourceName{};
    if (!LongFullFolderName(SetupState.installFolderSlash, installName.data())) return false;
    if (!LongFullFolderName(SetupState.sourceFolder, sourceName.data())) return false;
    return lstrcmpiA(installName.data(), sourceName.data()) == 0;
}

}  // namespace

INT_PTR CALLBACK InstallDirDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            OnInitDialog(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    DebugTrace("in IDOK dialog");
                    ConfirmInstallDir(dialog);
                    break;
                case IDCANCEL:
                    OnCancel(dialog);
                    break;
                case ID_DESTPATH:
                    OnDestPathNotification(dialog);
                    break;
                case ID_BROWSE:
                    OnBrowse(dialog);
                    break;
                default:
                    break;
            }
            return TRUE;
        default:
            return FALSE;
    }
}

int ConfirmInstallDir(HWND dialog) {
    // An OK clicked during this confirmation's waits starts no second one.
    if (confirmation != Confirmation::Editing) return 0;
    ConfirmationScope scope;
    if (!TakeFolderText(dialog)) return 0;
    if (IsSourceFolder()) {
        ShowMessage(dialog, 1016, MB_ICONERROR);
        return 0;
    }
    int helpFileLocked = IsHelpFileLocked(SetupState.installFolderSlash);
    if (cancelledWhileValidating) return 0;
    if (helpFileLocked) {
        ShowMessage(dialog, 1050, MB_ICONERROR);
        return 0;
    }
    if (!Remove16BitEdition(dialog)) return 0;

    SetupState.totalKB = 0;
    if (!CopyCompanionFiles(dialog, kCompanionModeEstimate)) return 0;
    std::array<char, kComposedPathSize> payload{};
    wsprintfA(payload.data(), "%s%s", SetupState.sourceFolder, kPayloadName);
    if (ProbeFile(payload.data(), &SetupState.findData) != 0) {
        MessageBoxA(nullptr, "setup.kv is missing", nullptr, MB_OK);
        return 0;
    }
    SetupState.totalKB = (SetupState.totalKB + SetupState.findData.nFileSizeLow) / 1024;
    if (!EnterInstallFolder(dialog)) return 0;

    confirmation = Confirmation::HandingOver;
    EnableWindow(GetDlgItem(dialog, ID_DESTPATH), FALSE);
    EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    HandOverShellExtension(dialog);
    return 0;
}

int CALLBACK BrowseCallbackProc(HWND window, UINT message, LPARAM lParam, LPARAM data) {
    if (message == BFFM_INITIALIZED) CentreWindow(window);
    return 0;
}

int IsHelpFileLocked(const char* folderSlash) {
    DebugTrace("In folder read only");
    std::array<char, kComposedPathSize> path{};
    wsprintfA(path.data(), "%s%s", folderSlash, kHelpFile);
    DebugTrace("Check if the dest folder contains kovalt.hlp");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.data(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        DebugTrace("Failed to find the file");
        return 0;
    }
    FindClose(search);
    DebugTrace("File exists");
    DebugTrace("Check if kovalt.hlp is read only");
    return WaitForExclusiveOpen(path.data(), kHelpFileWaitMs) ? 0 : 1;
}
