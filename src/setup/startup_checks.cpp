// The start-up checks. The access probe writes under HKEY_CLASSES_ROOT\CLSID
// and undoes the write at once; a probe subkey that existed before is never
// deleted, since it may belong to someone else.
#include "setup/startup_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "resource.h"
#include "setup/registry_text.h"
#include "setup/setup_state.h"
#include "ui/messages.h"
#include "util/debug_trace.h"
#include "util/util.h"

namespace {

// Every setup of the product claims this name. Its Global prefix makes it
// one for the whole machine where Windows keeps a namespace per session;
// Windows from before those namespaces refuses the backslash, and there the
// plain name is the machine's already.
constexpr char kSetupMutexGlobal[] = "Global\\Kovalt Setup Running";
constexpr char kSetupMutex[] = "Kovalt Setup Running";
constexpr DWORD kVersionInfoSize = 148;
constexpr REGSAM kProbeAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;
constexpr char kClassesKey[] = "CLSID";
constexpr char kProbeSubKey[] = "{00000000-0000-0000-0000-000000000000}";
constexpr char kProbeValue[] = "X13D5SY3FG7KV";
constexpr char kProbeData[] = "0";
constexpr char kSettingsKey[] = "Software\\Brindlewood\\Kovalt\\Kovalt";
constexpr char kSnaptrayValue[] = "Snaptray Window Handle";
constexpr char kSnaptrayAtom[] = "Kovalt Snaptray Active";
constexpr UINT kSnaptrayCommand = 3;
constexpr int kHandleTextSize = 32;
constexpr char kFileManagerProfile[] = "winfile.ini";
constexpr char kFileManagerSection[] = "AddOns";
constexpr char kFileManagerKey[] = "Kovalt";
constexpr char kFileManagerClass[] = "WFS_Frame";
constexpr UINT FM_RELOAD_EXTENSIONS = 1543;
constexpr DWORD kUnloadWaitMs = 2000;
constexpr LONG kLongMax = 2147483647;
constexpr LONG kLongMin = -kLongMax - 1;

// Decimal text to a number as atol reads it: leading blanks, an optional
// sign, then digits up to the first other character. A number beyond the
// 32-bit long saturates at its largest or smallest value, as atol's does.
LONG ParseDecimal(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    // The magnitude stops one past the largest long: that is where both
    // ends saturate.
    constexpr uint64_t kLimit = static_cast<uint64_t>(kLongMax) + 1;
    uint64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(*text++ - '0'), kLimit);
    }
    if (negative) return value >= kLimit ? kLongMin : -static_cast<LONG>(value);
    return value >= kLimit ? kLongMax : static_cast<LONG>(value);
}

// Sets and deletes the probe value in an existing probe subkey.
int ProbeExistingSubKey(HKEY probe) {
    if (RegSetValueExA(probe, kProbeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kProbeData),
                       sizeof kProbeData) != ERROR_SUCCESS) {
        return 0;
    }
    return RegDeleteValueA(probe, kProbeValue) == ERROR_SUCCESS ? 1 : 0;
}

// Creates the probe subkey and deletes it again; one that was there before
// counts as a failure and stays.
int ProbeNewSubKey(HKEY key, const char* probeSubKey) {
    HKEY probe = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(key, probeSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, kProbeAccess, nullptr, &probe,
                        &disposition) != ERROR_SUCCESS) {
        return 0;
    }
    RegCloseKey(probe);
    if (disposition != REG_CREATED_NEW_KEY) return 0;
    return RegDeleteKeyA(key, probeSubKey) == ERROR_SUCCESS ? 1 : 0;
}

}  // namespace

int IsSetupRunning(HANDLE* mutex) {
    *mutex = CreateMutexA(nullptr, FALSE, kSetupMutexGlobal);
    // Another user's setup may hold the global name where this user may not
    // open it.
    if (*mutex == nullptr && GetLastError() == ERROR_ACCESS_DENIED) return 1;
    if (*mutex == nullptr) *mutex = CreateMutexA(nullptr, FALSE, kSetupMutex);
    if (*mutex == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 0;
    CloseHandle(*mutex);
    *mutex = nullptr;
    return 1;
}

int CheckWindowsVersion(HWND owner) {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = kVersionInfoSize;
    if (GetVersionExA(&version)) {
        bool win32s = version.dwPlatformId == VER_PLATFORM_WIN32s;
        bool oldNt = version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion < 4;
        if (!win32s && !oldNt) return 1;
    }
    MessageBoxA(owner, LoadMessageText(IDS_WINDOWS_UNSUPPORTED), SetupState.caption, MB_ICONERROR);
    return 0;
}

int HasLimitedAccess() {
    if (!CanOpenKey(HKEY_CLASSES_ROOT, kClassesKey, KEY_READ)) return 0;
    return CanWriteKey(HKEY_CLASSES_ROOT, kClassesKey, kProbeSubKey) ? 0 : 1;
}

int CanOpenKey(HKEY root, const char* subKey, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, access, &key) != ERROR_SUCCESS || key == nullptr) return 0;
    RegCloseKey(key);
    return 1;
}

int CanWriteKey(HKEY root, const char* subKey, const char* probeSubKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey, 0, kProbeAccess, &key) != ERROR_SUCCESS) return 0;
    int result = 0;
    HKEY probe = nullptr;
    if (RegOpenKeyExA(key, probeSubKey, 0, kProbeAccess, &probe) == ERROR_SUCCESS) {
        result = ProbeExistingSubKey(probe);
        RegCloseKey(probe);
    } else {
        result = ProbeNewSubKey(key, probeSubKey);
    }
    RegCloseKey(key);
    return result;
}

int IsProductRunning() {
    if (FindWindowA("Kovalt2WClass", nullptr) != nullptr) return 1;
    return FindWindowA("KovaltWClass", nullptr) != nullptr ? 1 : 0;
}

void SignalSnaptray() {
    if (GlobalFindAtomA(kSnaptrayAtom) == 0) return;
    LONG handle = GetSnaptrayWindow();
    if (handle == 0) return;
    SendMessageA(reinterpret_cast<HWND>(static_cast<LONG_PTR>(handle)), WM_COMMAND, kSnaptrayCommand, 0);
}

LONG GetSnaptrayWindow() {
    std::array<char, kHandleTextSize> text{};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        QueryRegistryText(key, kSnaptrayValue, text.data(), kHandleTextSize);
        RegCloseKey(key);
    }
    return ParseDecimal(text.data());
}

int UnloadFileManagerExtension() {
    DebugTrace("Inside unload FMX");
    std::array<char, kPathSize> dllPath{};
    GetPrivateProfileStringA(kFileManagerSection, kFileManagerKey, "", dllPath.data(), kPathSize, kFileManagerProfile);
    if (dllPath[0] == '\0') {
        DebugTrace("FMX not being used");
        return 1;
    }
    DebugTrace("FMX being used, see if it is running");
    HWND fileManager = FindWindowA(kFileManagerClass, nullptr);
    if (fileManager == nullptr) {
        DebugTrace("FMX is not running");
        return 1;
    }
    WritePrivateProfileStringA(kFileManagerSection, kFileManagerKey, nullptr, kFileManagerProfile);
    DebugTrace("FMX needs to be unloaded");
    PostMessageA(fileManager, FM_RELOAD_EXTENSIONS, 0, 0);
    if (WaitForExclusiveOpen(dllPath.data(), kUnloadWaitMs)) {
        DebugTrace("FMX has been unloaded");
        return 1;
    }
    DebugTrace("FMX could not be unloaded");
    MessageBoxA(nullptr, LoadMessageText(IDS_FILE_MANAGER_EXT_LOADED), SetupState.caption, MB_ICONERROR);
    return 0;
}
