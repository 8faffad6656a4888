// The shell-extension hand-over. While an old shell extension is loaded its
// DLLs cannot be opened exclusively, so they cannot be replaced: the
// hand-over waits for them, counting the seconds in the dialog, and offers
// to turn the extension off when they stay in use.
#include "shellext/shell_extension.h"

#include <array>

#include "resource.h"
#include "setup/distribution_files.h"
#include "setup/handover.h"
#include "setup/setup_state.h"
#include "shellext/file_version.h"
#include "util/debug_trace.h"
#include "util/message_drain.h"
#include "util/util.h"
#include "ui/messages.h"

namespace {

constexpr char kStubResourceName[] = "KV_SHL";
constexpr char kStubResourceType[] = "KVSHLEXT";
constexpr WORD kStubVersionBound = 20;
constexpr DWORD kFirstWaitMs = 500;
constexpr DWORD kSecondWaitMs = 1000;
constexpr int kSecondWaits = 15;
constexpr int kInfoTextSize = 255;
constexpr int kPromptTextSize = 64;
constexpr int kFileInUseTextSize = 1024;
constexpr char kShellExtensionSettingsKey[] = "Software\\Brindlewood\\Kovalt\\fm";
constexpr char kShellExtensionValue[] = "shlExt";
constexpr char kTurnedOff[] = "0";

constexpr std::array<const char*, 6> SiblingFiles = {
    "kovalt32.exe", "kvsnap.exe", "kvbld32.exe", "kvcab3.dll", kWorkerDll, "",
};

// The stub resource, found once and kept for the run.
const BYTE* stubBytes = nullptr;
DWORD stubSize = 0;

void TraceVersion(const char* format, const FileVersion& version) {
    DebugTrace(format, HIWORD(version.mostSignificant), LOWORD(version.mostSignificant),
               HIWORD(version.leastSignificant), LOWORD(version.leastSignificant));
}

bool FileExists(const char* path) {
    WIN32_FIND_DATAA found;
    return ProbeFile(path, &found) == 0;
}

void TurnOffShellExtension(HWND dialog) {
    RemoveShellExtensionKeys();
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kShellExtensionSettingsKey, &key) == ERROR_SUCCESS) {
        RegSetValueExA(key, kShellExtensionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kTurnedOff),
                       sizeof kTurnedOff);
        RegCloseKey(key);
    }
    MessageBoxA(dialog, LoadMessageText(IDS_SHELLEXT_TURNED_OFF), SetupState.caption, MB_ICONINFORMATION);
}

// 1 when the stub resource is found and locked for the run.
int LoadStubResource() {
    HRSRC resource = FindResourceA(SetupState.instance, kStubResourceName, kStubResourceType);
    if (resource == nullptr) {
        DebugTrace("Failed to find resource for stub DLL.");
        return 0;
    }
    DWORD size = SizeofResource(SetupState.instance, resource);
    HGLOBAL loaded = LoadResource(SetupState.instance, resource);
    if (loaded == nullptr) {
        DebugTrace("Failed to load resource for stub DLL.");
        return 0;
    }
    stubBytes = static_cast<const BYTE*>(LockResource(loaded));
    stubSize = size;
    return stubBytes != nullptr ? 1 : 0;
}

// An installed stub of the carried version stays: stubPath is emptied, so that
// it is not waited for, and SetupState.stubCurrent says not to write it again.
void CheckStubVersion(char* stubPath) {
    FileVersion installed;
    if (!ReadFileVersion(stubPath, &installed)) {
        DebugTrace("GetVersion failed for existing stub DLL.");
        return;
    }
    std::array<BYTE, kFixedFileInfoSize> block{};
    if (!FindFixedFileInfo(stubBytes, stubSize, kStubVersionBound, block.data())) {
        DebugTrace("GetVersion failed for new stub DLL in resource.");
        return;
    }
    FileVersion carried = FixedFileVersion(block.data());
    TraceVersion("Existing stub version = %d.%d.%d.%d", installed);
    TraceVersion("New stub version = %d.%d.%d.%d", carried);
    if (SameFileVersion(&installed, &carried)) {
        stubPath[0] = '\0';
        SetupState.stubCurrent = 1;
    }
}

// 1 as soon as both files can be opened exclusively (an empty path always
// can); 0 when the time is up. It polls without a pause: each wait lasts a
// second at most, and the queue is drained between attempts, so the dialog
// keeps painting its stars and its buttons still answer.
int WaitForShellExtDlls(DWORD milliseconds, const char* stubPath, const char* workerPath) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        DrainMessages();
        if (CanOpenExclusive(stubPath) && CanOpenExclusive(workerPath)) return 1;
    }
    return 0;
}

// Waits about 16.5 seconds in all for both DLLs, showing the please-wait
// text and one star for each second that passed in vain. 1 when they came free.
int WaitOutShellExtension(HWND dialog, const char* stubPath, const char* workerPath) {
    if (stubPath[0] != '\0') DebugTrace("Must wait for exclusive access to stub DLL.");
    if (workerPath[0] != '\0') DebugTrace("Must wait for exclusive access to worker DLL.");
    if (WaitForShellExtDlls(kFirstWaitMs, stubPath, workerPath)) return 1;

    std::array<char, kInfoTextSize> info{};
    lstrcpynA(info.data(), LoadMessageText(IDS_SHELLEXT_UNLOADING), kInfoTextSize);
    SetDlgItemTextA(dialog, ID_INFOTEXT, info.data());
    SetDlgItemTextA(dialog, ID_PROMPTTEXT, "");
    for (int second = 0; second < kSecondWaits; ++second) {
        if (WaitForShellExtDlls(kSecondWaitMs, stubPath, workerPath)) break;
        std::array<char, kPromptTextSize> stars{};
        GetDlgItemTextA(dialog, ID_PROMPTTEXT, stars.data(), kPromptTextSize - 1);
        lstrcatA(stars.data(), "*");
        SetDlgItemTextA(dialog, ID_PROMPTTEXT, stars.data());
    }
    return WaitForShellExtDlls(kSecondWaitMs, stubPath, workerPath);
}

// The index in the sibling table of the first product file that exists and
// is in use, or -1.
int FindSiblingInUse() {
    std::array<char, kComposedPathSize> path{};
    for (size_t index = 0; SiblingFiles[index][0] != '\0'; ++index) {
        wsprintfA(path.data(), "%s%s", SetupState.installFolderSlash, SiblingFiles[index]);
        if (!FileExists(path.data())) continue;
        if (!CanOpenExclusive(path.data())) return static_cast<int>(index);
    }
    return -1;
}

int WriteStubDll() {
    std::array<char, kComposedPathSize> path{};
    wsprintfA(path.data(), "%s%s", SetupState.installFolderSlash, kStubDll);
    DebugTrace("Extracting stub DLL to %s", path.data());
    HFILE file = _lcreat(path.data(), 0);
    if (file == HFILE_ERROR) {
        DebugTrace("Failed to create file for stub DLL.");
        return 0;
    }
    if (_lwrite(file, reinterpret_cast<LPCSTR>(stubBytes), stubSize) != stubSize) {
        DebugTrace("Failed to write to file for stub DLL.");
        _lclose(file);
        return 0;
    }
    const FILETIME* time = &SetupState.setupExeTime;
    SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), time, time, time);
    _lclose(file);
    return 1;
}

}  // namespace

void HandOverShellExtension(HWND dialog) {
    if (!LoadStubResource()) {
        DebugTrace("Access to KVSHLEXT.DLL in resources failed.");
        MessageBoxA(dialog, LoadMessageText(IDS_STUB_INACCESSIBLE), SetupState.caption, MB_TASKMODAL | MB_ICONERROR);
        EndDialog(dialog, IDS_NOT_INSTALLED);
        return;
    }

    std::array<char, kComposedPathSize> stubPath{};
    wsprintfA(stubPath.data(), "%s%s", SetupState.installFolderSlash, kStubDll);
    if (FileExists(stubPath.data())) {
        DebugTrace("Stub DLL exists - checking versions.");
        CheckStubVersion(stubPath.data());
    } else {
        DebugTrace("Stub DLL does not already exist.");
        stubPath[0] = '\0';
    }
    std::array<char, kComposedPathSize> workerPath{};
    wsprintfA(workerPath.data(), "%s%s", SetupState.installFolderSlash, kWorkerDll);
    if (FileExists(workerPath.data())) {
        DebugTrace("Worker DLL already exists.");
    } else {
        DebugTrace("Worker DLL does not already exist.");
        workerPath[0] = '\0';
    }

    if (stubPath[0] == '\0' && workerPath[0] == '\0') {
        DebugTrace("No exclusive access check required for shell extension DLLs.");
    } else if (!WaitOutShellExtension(dialog, stubPath.data(), workerPath.data())) {
        if (MessageBoxA(dialog, LoadMessageText(IDS_SHELLEXT_IN_USE), SetupState.caption, MB_YESNO | MB_ICONERROR) ==
            IDYES) {
            TurnOffShellExtension(dialog);
            EndDialog(dialog, 0);
        } else {
            EndDialog(dialog, IDS_NOT_INSTALLED);
        }
        return;
    }

    int sibling = FindSiblingInUse();
    if (sibling >= 0) {
        std::array<char, kFileInUseTextSize> text{};
        wsprintfA(text.data(), LoadMessageText(IDS_FILE_IN_USE), SiblingFiles[static_cast<size_t>(sibling)]);
        MessageBoxA(dialog, text.data(), SetupState.caption, MB_ICONERROR);
        EndDialog(dialog, IDS_NOT_INSTALLED);
        return;
    }
    if (SetupState.stubCurrent) {
        DebugTrace("NOT extracting stub DLL.");
        EndDialog(dialog, IDOK);
        return;
    }
    if (WriteStubDll()) {
        EndDialog(dialog, IDOK);
        return;
    }
    MessageBoxA(dialog, LoadMessageText(IDS_STUB_NOT_CREATED), SetupState.caption, MB_TASKMODAL | MB_ICONERROR);
    EndDialog(dialog, IDS_NOT_INSTALLED);
}
