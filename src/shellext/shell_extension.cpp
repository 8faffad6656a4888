// The shell-extension hand-over. While an old shell extension is loaded its
// DLLs cannot be opened exclusively, so they cannot be replaced: the
// hand-over waits for them, counting the seconds in the dialog, and offers
// to turn the extension off when they stay in use.
#include "shellext/shell_extension.h"

#include <array>
#include <cstring>

#include "resource.h"
#include "setup/handover.h"
#include "setup/setup_state.h"
#include "util/debug_trace.h"
#include "util/message_drain.h"
#include "util/util.h"
#include "ui/messages.h"

namespace {

constexpr char kStubName[] = "KVSHLSTB.DLL";
constexpr char kWorkerName[] = "kvshlex1.dll";
constexpr char kStubResourceName[] = "KV_SHL";
constexpr char kStubResourceType[] = "KVSHLEXT";
constexpr WORD kStubVersionBound = 20;
constexpr DWORD kFirstWaitMs = 500;
constexpr DWORD kSecondWaitMs = 1000;
constexpr int kSecondWaits = 15;
constexpr int kInfoTextSize = 255;
constexpr int kPromptTextSize = 64;
constexpr char kShellExtensionSettingsKey[] = "Software\\Brindlewood\\Kovalt\\fm";
constexpr char kShellExtensionValue[] = "shlExt";
constexpr char kTurnedOff[] = "0";
constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BD;
constexpr int kComposedPathSize = kPathSlashSize + MAX_PATH;

constexpr std::array<const char*, 6> SiblingFiles = {
    "kovalt32.exe", "kvsnap.exe", "kvbld32.exe", "kvcab3.dll", "kvshlex1.dll", "",
};

// The stub resource, found once and kept for the run.
const BYTE* stubBytes = nullptr;
DWORD stubSize = 0;

DWORD ReadDword(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

bool PartsWithin(const BYTE* block, WORD bound) {
    for (int offset = 8; offset <= 20; offset += 4) {
        DWORD word = ReadDword(block + offset);
        if (HIWORD(word) > bound || LOWORD(word) > bound) return false;
    }
    return true;
}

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
    MessageBoxA(dialog, LoadMessageText(1046), SetupState.caption, MB_ICONINFORMATION);
}

// Waits about 16.5 seconds in all for both DLLs, showing the please-wait
// text and one star for each second that passed in vain. 1 when they came free.
int WaitOutShellExtension(HWND dialog, const char* stubPath, const char* workerPath) {
    if (stubPath[0] != '\0') DebugTrace("Must wait for exclusive access to stub DLL.");
    if (workerPath[0] != '\0') DebugTrace("Must wait for exclusive access to worker DLL.");
    if (WaitForShellExtDlls(kFirstWaitMs, stubPath, workerPath)) return 1;

    std::array<char, kInfoTextSize> info{};
    lstrcpynA(info.data(), LoadMessageText(1029), kInfoTextSize);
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

}  // namespace

void HandOverShellExtension(HWND dialog) {
    if (!LoadStubResource()) {
        DebugTrace("Access to KVSHLEXT.DLL in resources failed.");
        MessageBoxA(dialog, LoadMessageText(1053), SetupState.caption, MB_TASKMODAL | MB_ICONERROR);
        EndDialog(dialog, 1006);
        return;
    }

    std::array<char, kComposedPathSize> stubPath{};
    wsprintfA(stubPath.data(), "%s%s", SetupState.installFolderSlash, kStubName);
    if (FileExists(stubPath.data())) {
        DebugTrace("Stub DLL exists - checking versions.");
        CheckStubVersion(stubPath.data());
    } else {
        DebugTrace("Stub DLL does not already exist.");
        stubPath[0] = '\0';
    }
    std::array<char, kComposedPathSize> workerPath{};
    wsprintfA(workerPath.data(), "%s%s", SetupState.installFolderSlash, kWorkerName);
    if (FileExists(workerPath.data())) {
        DebugTrace("Worker DLL already exists.");
    } else {
        DebugTrace("Worker DLL does not already exist.");
        workerPath[0] = '\0';
    }

    if (stubPath[0] == '\0' && workerPath[0] == '\0') {
        DebugTrace("No exclusive access check required for shell extension DLLs.");
    } else if (!WaitOutShellExtension(dialog, stubPath.data(), workerPath.data())) {
        if (MessageBoxA(dialog, LoadMessageText(1039), SetupState.caption, MB_YESNO | MB_ICONERROR) == IDYES) {
            TurnOffShellExtension(dialog);
            EndDialog(dialog, 0);
        } else {
            EndDialog(dialog, 1006);
        }
        return;
    }

    int sibling = FindSiblingInUse();
    if (sibling >= 0) {
        std::array<char, 1024> text{};
        wsprintfA(text.data(), LoadMessageText(1055), SiblingFiles[static_cast<size_t>(sibling)]);
        MessageBoxA(dialog, text.data(), SetupState.caption, MB_ICONERROR);
        EndDialog(dialog, 1006);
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
    MessageBoxA(dialog, LoadMessageText(1054), SetupState.caption, MB_TASKMODAL | MB_ICONERROR);
    EndDialog(dialog, 1006);
}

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
    FileVersion carried = {ReadDword(block.data() + 8), ReadDword(block.data() + 12)};
    TraceVersion("Existing stub version = %d.%d.%d.%d", installed);
    TraceVersion("New stub version = %d.%d.%d.%d", carried);
    if (SameFileVersion(&installed, &carried)) {
        stubPath[0] = '\0';
        SetupState.stubCurrent = 1;
    }
}

int FindFixedFileInfo(const BYTE* bytes, DWORD size, WORD bound, BYTE* block) {
    if (bytes == nullptr || size < static_cast<DWORD>(kFixedFileInfoSize)) return 0;
    for (DWORD at = 0; at <= size - kFixedFileInfoSize; ++at) {
        if (bytes[at] != 0xBD || ReadDword(bytes + at) != kFixedFileInfoSignature) continue;
        if (!PartsWithin(bytes + at, bound)) continue;
        std::memcpy(block, bytes + at, kFixedFileInfoSize);
        return 1;
    }
    return 0;
}

int ReadFileVersion(const char* path, FileVersion* version) {
    version->mostSignificant = 0;
    version->leastSignificant = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return 0;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) return 0;
    void* information = GlobalLock(memory);
    int result = 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (information != nullptr && GetFileVersionInfoA(path, handle, size, information) &&
        VerQueryValueA(information, "\\", reinterpret_cast<void**>(&fixed), &fixedSize) && fixed != nullptr) {
        version->mostSignificant = fixed->dwFileVersionMS;
        version->leastSignificant = fixed->dwFileVersionLS;
        result = 1;
    }
    if (information != nullptr) GlobalUnlock(memory);
    GlobalFree(memory);
    return result;
}

int SameFileVersion(const FileVersion* left, const FileVersion* right) {
    return left->mostSignificant == right->mostSignificant && left->leastSignificant == right->leastSignificant ? 1 : 0;
}

int WaitForShellExtDlls(DWORD milliseconds, const char* stubPath, const char* workerPath) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        DrainMessages();
        if (CanOpenExclusive(stubPath) && CanOpenExclusive(workerPath)) return 1;
    }
    return 0;
}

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
    wsprintfA(path.data(), "%s%s", SetupState.installFolderSlash, kStubName);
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
