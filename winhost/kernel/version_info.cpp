// GetVersionExA: the Windows version that machine.ini gives the machine.
#include <algorithm>
#include <cstring>

#include "machine.h"
#include "win32.h"

// Answers FALSE with ERROR_INSUFFICIENT_BUFFER when the caller's size field
// is not that of OSVERSIONINFOA, and with ERROR_INVALID_PARAMETER for null.
// On the Windows 95 family the build number's high word holds the major and
// minor version, as those systems report it.
BOOL GetVersionExA(LPOSVERSIONINFOA versionInformation) {
    if (versionInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (versionInformation->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const winhost::MachineConfig& machine = winhost::Machine();
    versionInformation->dwMajorVersion = machine.majorVersion;
    versionInformation->dwMinorVersion = machine.minorVersion;
    versionInformation->dwPlatformId = machine.platformId;
    versionInformation->dwBuildNumber = machine.buildNumber & 0xFFFF;
    if (machine.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        versionInformation->dwBuildNumber |= static_cast<DWORD>(MAKEWORD(machine.minorVersion, machine.majorVersion)) << 16;
    }
    size_t limit = sizeof(versionInformation->szCSDVersion) - 1;
    size_t length = std::min(machine.csdVersion.size(), limit);
    std::memcpy(versionInformation->szCSDVersion, machine.csdVersion.data(), length);
    std::memset(versionInformation->szCSDVersion + length, 0, sizeof(versionInformation->szCSDVersion) - length);
    return TRUE;
}
