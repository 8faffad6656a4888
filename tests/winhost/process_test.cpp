// WinExec: finding the program, what it may be, the arguments it receives,
// its machine and working folder, and that nothing is left waiting.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Writes its arguments, one per line in brackets, and its working folder
// into the machine folder that it was given.
const char kArgumentScript[] =
    "#!/bin/sh\n"
    "pwd > \"$WINHOST_MACHINE/cwd.tmp\" && mv \"$WINHOST_MACHINE/cwd.tmp\" \"$WINHOST_MACHINE/cwd.txt\"\n"
    "printf '[%s]\\n' \"$@\" > \"$WINHOST_MACHINE/args.tmp\"\n"
    "mv \"$WINHOST_MACHINE/args.tmp\" \"$WINHOST_MACHINE/args.txt\"\n";

class WinExecTest : public MachineTest {
protected:
    // Waits for a file that the started program writes; "" after 10 s.
    std::string WaitForOutput(const char* name) {
        std::string path = MachineFolder() + "/" + name;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (HostExists(path)) {
                std::string content = ReadHostFile(path);
                unlink(path.c_str());
                return content;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
};

struct ArgumentCase {
    const char* arguments;
    const char* received;
};

TEST_F(WinExecTest, ScriptReceivesArgumentsSplitByRunTimeRules) {
    SeedFile("C:\\TOOLS\\args.exe", kArgumentScript);  // no execute bit
    const ArgumentCase cases[] = {
        {"a b", "[a]\n[b]\n"},
        {"\"with space\"  plain", "[with space]\n[plain]\n"},
        {R"("say \"hi\"")", "[say \"hi\"]\n"},
        {R"(a\\b c\\\"d "e\\" f)", "[a\\\\b]\n[c\\\"d]\n[e\\]\n[f]\n"},
        {R"("in ""doubled"" quotes")", "[in \"doubled\" quotes]\n"},
        {R"("" x)", "[]\n[x]\n"},
        {"caf\xe9", "[caf\xc3\xa9]\n"},  // ANSI on the command line, UTF-8 for the host
    };
    for (const ArgumentCase& test : cases) {
        std::string line = std::string("C:\\TOOLS\\ARGS ") + test.arguments;  // .EXE implied, found in another case
        EXPECT_GT(WinExec(line.c_str(), SW_SHOW), 31u) << line;
        EXPECT_EQ(WaitForOutput("args.txt"), test.received) << line;
        WaitForOutput("cwd.txt");
    }
}

TEST_F(WinExecTest, QuotedProgramWithBlanksRuns) {
    SeedFile("C:\\Program Files\\Kovalt\\KOVALT32.EXE", kArgumentScript);
    chmod(Host("C:\\Program Files\\Kovalt\\KOVALT32.EXE").c_str(), 0755);
    EXPECT_GT(WinExec("\"C:\\Program Files\\Kovalt\\KOVALT32.EXE\" /installS /f:\"\"", SW_SHOW), 31u);
    EXPECT_EQ(WaitForOutput("args.txt"), "[/installS]\n[/f:]\n");
}

TEST_F(WinExecTest, ProgramRunsInTheCurrentFolderOnTheSameMachine) {
    SeedFile("C:\\TOOLS\\ARGS.EXE", kArgumentScript);
    SeedFile("C:\\WORK\\placeholder", "");
    ASSERT_EQ(_chdir("C:\\WORK"), 0);
    EXPECT_GT(WinExec("C:\\TOOLS\\ARGS.EXE", SW_SHOW), 31u);
    EXPECT_EQ(WaitForOutput("cwd.txt"), Host("C:\\WORK") + "\n");
    EXPECT_EQ(WaitForOutput("args.txt"), "[]\n");
}

struct SearchCase {
    const char* label;
    const char* folder;
};

TEST_F(WinExecTest, NameWithoutFolderIsSearched) {
    SeedFile("C:\\WORK\\placeholder", "");
    ASSERT_EQ(_chdir("C:\\WORK"), 0);
    const SearchCase cases[] = {
        {"current folder", "C:\\WORK\\FOUND.EXE"},
        {"system folder", "C:\\WINDOWS\\SYSTEM\\FOUND.EXE"},
        {"Windows folder", "C:\\WINDOWS\\FOUND.EXE"},
    };
    for (const SearchCase& test : cases) {
        SeedFile(test.folder, kArgumentScript);
        EXPECT_GT(WinExec("found where", SW_SHOW), 31u) << test.label;
        EXPECT_EQ(WaitForOutput("args.txt"), "[where]\n") << test.label;
        unlink(Host(test.folder).c_str());
    }
    EXPECT_EQ(WinExec("found", SW_SHOW), static_cast<UINT>(ERROR_FILE_NOT_FOUND));
}

TEST_F(WinExecTest, ElfProgramWithoutExecuteBitRuns) {
    SeedFile("C:\\TOOLS\\SH.EXE", ReadHostFile("/bin/sh"));
    ASSERT_EQ(chmod(Host("C:\\TOOLS\\SH.EXE").c_str(), 0644), 0);
    // Written aside and renamed, so that the test never reads it half-written.
    EXPECT_GT(WinExec("C:\\TOOLS\\SH.EXE -c \"echo ran > $WINHOST_MACHINE/args.tmp && "
                      "mv $WINHOST_MACHINE/args.tmp $WINHOST_MACHINE/args.txt\"",
                      SW_SHOW),
              31u);
    EXPECT_EQ(WaitForOutput("args.txt"), "ran\n");
}

struct FailureCase {
    const char* label;
    const char* commandLine;
    UINT result;
};

TEST_F(WinExecTest, FailuresAnswerTheirCodes) {
    SeedFile("C:\\TOOLS\\WINDOWS.EXE", std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'));
    SeedFile("C:\\TOOLS\\TEXT.EXE", "echo not a program\n");
    SeedFile("C:\\TOOLS\\NOSHELL.EXE", "#!/nonexistent/interpreter\n");
    const FailureCase cases[] = {
        {"missing file", "C:\\TOOLS\\NONE.EXE", ERROR_FILE_NOT_FOUND},
        {"missing folder", "C:\\NOFOLDER\\NONE.EXE a", ERROR_PATH_NOT_FOUND},
        {"Windows image", "C:\\TOOLS\\WINDOWS.EXE", ERROR_BAD_FORMAT},
        {"text without #!", "C:\\TOOLS\\TEXT", ERROR_BAD_FORMAT},
        {"missing file searched", "nosuchprogram", ERROR_FILE_NOT_FOUND},
        {"script whose interpreter is missing", "C:\\TOOLS\\NOSHELL.EXE", ERROR_FILE_NOT_FOUND},
    };
    for (const FailureCase& test : cases) {
        SetLastError(0);
        EXPECT_EQ(WinExec(test.commandLine, SW_SHOW), test.result) << test.label;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(test.result)) << test.label;
    }
}

// A winhost program started by WinExec gets the command line as given.
TEST_F(WinExecTest, WinhostProgramGetsTheCommandLineWhole) {
    char* absolute = realpath(BinaryPath("winmain_probe").c_str(), nullptr);
    ASSERT_NE(absolute, nullptr);
    std::string probe = absolute;
    free(absolute);
    SetMachineSetting("drives", "D", probe.substr(0, probe.find_last_of('/')));
    std::string windowsName = "D:\\winmain_probe.";  // a trailing dot: no .EXE implied
    setenv("PROBE_OUTPUT", (MachineFolder() + "/probe.txt").c_str(), 1);
    std::string line = std::string("\"") + windowsName + "\"  -argv0 \"C:\\x y\\SETUP.EXE\"";
    EXPECT_GT(WinExec(line.c_str(), SW_SHOW), 31u);
    unsetenv("PROBE_OUTPUT");
    std::string report = WaitForOutput("probe.txt");
    EXPECT_EQ(report.substr(0, report.find('\n')), "-argv0 \"C:\\x y\\SETUP.EXE\"");
}

// The program starts with the signals its caller blocks, none here, and not
// with those blocked while it was being started. awk keeps the mask it is
// given (a shell clears it), and reads its own status.
TEST_F(WinExecTest, ProgramStartsWithTheCallersSignalMask) {
    SeedFile("C:\\TOOLS\\MASK.EXE",
             "#!/usr/bin/awk -f\n"
             "/^SigBlk/ {\n"
             "    f = ENVIRON[\"WINHOST_MACHINE\"] \"/mask.tmp\"; print > f; close(f)\n"
             "    system(\"mv '\" f \"' '\" ENVIRON[\"WINHOST_MACHINE\"] \"/mask.txt'\")\n"
             "}\n");
    ASSERT_GT(WinExec("C:\\TOOLS\\MASK.EXE /proc/self/status", SW_SHOW), 31u);
    EXPECT_EQ(WaitForOutput("mask.txt"), "SigBlk:\t0000000000000000\n");
}

TEST_F(WinExecTest, StartedProgramLeavesNoChildToReap) {
    SeedFile("C:\\TOOLS\\ARGS.EXE", kArgumentScript);
    ASSERT_GT(WinExec("C:\\TOOLS\\ARGS.EXE done", SW_SHOW), 31u);
    EXPECT_EQ(WaitForOutput("args.txt"), "[done]\n");
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
