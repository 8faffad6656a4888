// The host side of the Wine tests: run a Windows program of the Windows
// build under Wine's 64-bit loader, in the one WINEPREFIX and display that
// the ctest fixture "Wine" makes for the whole run (tests/wine/wine_fixture).
//
// A test starts with KOVALT_REQUIRE_WINE(): it skips, saying why, when there
// is no Windows build, Wine or prefix, unless the environment says
// KOVALT_REQUIRE_WINE=1 (./scripts/test does), and then it fails.
#ifndef TESTS_WINE_WINE_RUN_H
#define TESTS_WINE_WINE_RUN_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wine {

struct Result {
    int status = -1;        // the program's exit status; -1 when it did not end by itself
    bool timedOut = false;  // killed at the timeout
    std::string out;        // its standard output, as bytes
    std::string err;        // its standard error, as bytes (CR LF line ends from a Windows C run-time)
};

struct Options {
    std::string cwd;          // host folder to start in; empty: the test's own
    int timeoutSeconds = 120;
};

// Why Wine tests cannot run here, or "" when they can.
std::string Unavailable();

// Whether KOVALT_REQUIRE_WINE=1 is set.
bool Required();

// The Windows build (KOVALT_WINDOWS_BUILD; the build-win64 folder of the
// source tree by default), and a program of its bin/ folder.
std::string WindowsBuild();
std::string WindowsProgram(const std::string& name);

// The prefix, and the host folder that is its drive C:.
std::string Prefix();
std::string DriveC();

// A host path as the Windows path that names it under Wine: below drive C:'s
// folder as C:\..., anything else on drive Z: (the host's root).
std::string WindowsPath(const std::string& hostPath);
// A Windows path on drive C: as its host path.
std::string HostPath(const std::string& windowsPath);

// Runs a program (a host path to a .exe) with its arguments (UTF-8: Wine
// hands them to the program in the ANSI code page, 1252).
Result Run(const std::string& program, const std::vector<std::string>& arguments, const Options& options = {});

// Text in code page 1252 (a Windows program's bytes) as UTF-8, and the
// lines of a stream with CR LF or LF ends, without them.
std::string FromAnsi(const std::string& ansi);
std::vector<std::string> Lines(const std::string& text);

}  // namespace wine

#define KOVALT_REQUIRE_WINE()                                              \
    do {                                                                   \
        std::string kovaltWineMissing = ::wine::Unavailable();             \
        if (!kovaltWineMissing.empty()) {                                  \
            if (::wine::Required()) GTEST_FAIL() << kovaltWineMissing;     \
            GTEST_SKIP() << kovaltWineMissing;                             \
        }                                                                  \
    } while (0)

#endif  // TESTS_WINE_WINE_RUN_H
