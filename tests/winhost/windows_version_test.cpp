// GetVersionExA reports the version machine.ini gives the machine.
#include <cstring>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using WindowsVersion = MachineTest;

// Sets machine settings and compares what GetVersionExA then reports with a table of expected
// fields. The first row sets nothing, so it has to run before the others have stored a version. A
// second test checks that a wrong size field is refused and the structure left alone.
TEST_F(WindowsVersion, ReportsTheMachinesWindowsVersion) {
    struct Case {
        const char* version;  // "" keeps the default machine
        const char* platform;
        const char* csd;
        DWORD major, minor, build, platformId;
    };
    const Case cases[] = {
        {"", "", "", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
        {"4.0.1381", "2", "Service Pack 6", 4, 0, 1381, VER_PLATFORM_WIN32_NT},
        // The Windows 95 family keeps the major and minor version in the build's high word.
        {"4.0.950", "1", "A", 4, 0, 0x040003B6, VER_PLATFORM_WIN32_WINDOWS},
        {"4.10.1998", "1", "", 4, 10, 0x040A07CE, VER_PLATFORM_WIN32_WINDOWS},
        {"5.0.2195", "2", "", 5, 0, 2195, VER_PLATFORM_WIN32_NT},
    };
    for (const Case& test : cases) {
        if (test.version[0] != '\0') {
            // All three settings are written for each such row, so none keeps a value from the row
            // before it.
            SetMachineSetting("machine", "version", test.version);
            SetMachineSetting("machine", "platform", test.platform);
            SetMachineSetting("machine", "csd", test.csd);
        }
        OSVERSIONINFOA info;
        // The fill makes a field that the call leaves unwritten show up as a mismatch. The size is
        // set afterwards because the fill would overwrite it.
        std::memset(&info, 0x55, sizeof(info));
        info.dwOSVersionInfoSize = sizeof(info);
        ASSERT_TRUE(GetVersionExA(&info)) << test.version;
        EXPECT_EQ(info.dwMajorVersion, test.major) << test.version;
        EXPECT_EQ(info.dwMinorVersion, test.minor) << test.version;
        EXPECT_EQ(info.dwBuildNumber, test.build) << test.version;
        EXPECT_EQ(info.dwPlatformId, test.platformId) << test.version;
        EXPECT_STREQ(info.szCSDVersion, test.csd) << test.version;
    }
}

TEST_F(WindowsVersion, WrongSizeFieldFailsWithInsufficientBuffer) {
    for (DWORD size : {DWORD{0}, DWORD{sizeof(OSVERSIONINFOA) - 1}, DWORD{sizeof(OSVERSIONINFOA) + 4}}) {
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = size;
        // Cleared so that the error checked below must come from this call.
        SetLastError(0);
        EXPECT_FALSE(GetVersionExA(&info)) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
        EXPECT_EQ(info.dwMajorVersion, 0u) << size;
    }
}

}  // namespace
