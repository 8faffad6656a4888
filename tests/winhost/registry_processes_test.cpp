// The registry is shared by every process of a machine: a change made by one
// is seen by the others, two writers lose none of each other's changes, and a
// writer killed at any moment leaves registry.reg whole.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

// Exercises one machine's registry from several processes at once. The test process works through
// SetText and QueryText, while StartProbe launches a helper program that inherits this environment
// and reports on a pipe. FinishProbe drains that pipe and reaps the child, so each started probe
// has to be handed to it once. RunProbe does both steps for a probe that need not overlap with
// anything.
extern char** environ;

namespace {

constexpr char kProbe[] = "winhost_reg";

// Nothing here is released on its own: FinishProbe closes the descriptor and waits for the
// process. A pid of -1 means that no child was started.
struct ProbeRun {
    pid_t pid = -1;
    int output = -1;  // read end of the probe's standard output
};

// Starts program with args on this test's machine (the fixture has set
// WINHOST_MACHINE in the environment it inherits).
ProbeRun StartProgram(std::string program, const std::vector<std::string>& args) {
    ProbeRun run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the write end of the pipe, so whatever it prints reaches
    // run.output.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    // posix_spawn wants writable char pointers, hence the by-value program and the copies of args.
    // Both must stay alive and unchanged until the spawn call returns, because argv only points
    // into them.
    std::vector<char*> argv{program.data()};
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawn returns its error directly. The pid is not dependable after a failure, so it is
    // put back to -1 for FinishProbe to recognise.
    if (posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) run.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write end, or the read loop in FinishProbe would never see the
    // end of the output.
    close(pipeEnds[1]);
    run.output = pipeEnds[0];
    return run;
}

// Waits for the probe and answers what it printed, without the line end.
std::string FinishProbe(ProbeRun& run) {
    std::string text;
    char buffer[256];
    // Reads to the end before waiting. In the other order a child with more output than the pipe
    // holds would block on writing while this process blocked on its exit.
    for (ssize_t got; (got = read(run.output, buffer, sizeof(buffer))) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(run.output);
    int status = 0;
    // With a pid of -1 waitpid would wait for any child at all, perhaps another probe, so a failed
    // start skips it. The exit status is not passed on; callers judge by the text.
    if (run.pid > 0) waitpid(run.pid, &status, 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}


LONG SetText(HKEY root, const char* path, const char* name, const std::string& text) {
    HKEY key = nullptr;
    LONG error = RegCreateKeyA(root, path, &key);
    if (error != ERROR_SUCCESS) return error;
    // The size counts the terminating zero, so the value is stored as a properly ended string.
    error = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return error;
}

// The text of a value, or "error N".
std::string QueryText(HKEY root, const char* path, const char* name) {
    HKEY key = nullptr;
    LONG error = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (error != ERROR_SUCCESS) return "error " + std::to_string(error);
    // Large enough for the longest text used here, two numbers around 20000 padding characters.
    // The vector starts out zeroed and the result ends at the first zero.
    std::vector<char> text(65536);
    DWORD size = static_cast<DWORD>(text.size());
    error = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(text.data()), &size);
    RegCloseKey(key);
    return error == ERROR_SUCCESS ? std::string(text.data()) : "error " + std::to_string(error);
}

// True for the text the probe's loop writes: "i:" padding ":i".
bool IsWholeLoopText(const std::string& text, size_t padding) {
    size_t first = text.find(':');
    size_t last = text.rfind(':');
    // For padding 10, "149:xxxxxxxxxx:149" has its colons at 3 and 14, and 14 is 3 + 10 + 1. A
    // text with no colon, such as "error 2", or with only one fails here.
    if (first == std::string::npos || last != first + padding + 1) return false;
    // Equal numbers at both ends show that start and end come from the same write, and the first
    // character other than x after the first colon must be the last colon.
    return text.substr(0, first) == text.substr(last + 1) && text.find_first_not_of('x', first + 1) == last;
}

class RegistryAcrossProcesses : public MachineTest {
protected:
    static ProbeRun StartProbe(const std::vector<std::string>& args) { return StartProgram(BinaryPath(kProbe), args); }
    static std::string RunProbe(const std::vector<std::string>& args) {
        ProbeRun run = StartProbe(args);
        return FinishProbe(run);
    }
};

TEST_F(RegistryAcrossProcesses, EachProcessSeesTheOthersChanges) {
    // This process has the registry loaded before the other one changes it.
    ASSERT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Shared", "Name"), "error 2");
    EXPECT_EQ(RunProbe({"set", "HKEY_CURRENT_USER\\Software\\Shared", "Name", "from the probe"}), "0");
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Shared", "Name"), "from the probe");

    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Shared", "Name", "from the test"), ERROR_SUCCESS);
    // The name is asked for in lower case though it was stored as "Name", so the lookup must
    // ignore case across processes too.
    EXPECT_EQ(RunProbe({"get", "HKEY_CURRENT_USER\\Software\\Shared", "name"}), "ok from the test");
    EXPECT_EQ(RunProbe({"set", "HKEY_CLASSES_ROOT\\Kovalt", "", "classes"}), "0");
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Classes\\Kovalt", ""), "classes");
}

TEST_F(RegistryAcrossProcesses, AnotherProcessObeysTheFaults) {
    // Set in this process but expected to act in another, so the fault has to travel with the
    // machine. Error 5 is ERROR_ACCESS_DENIED.
    winhost::testing::SetKeyFault("HKEY_CURRENT_USER\\Software\\Locked", winhost::testing::KeyFault::Unreadable);
    EXPECT_EQ(RunProbe({"get", "HKEY_CURRENT_USER\\Software\\Locked", "x"}), "error 5");
}

TEST_F(RegistryAcrossProcesses, TwoWritersLoseNoneOfEachOthersChanges) {
    constexpr int kRounds = 150;
    // Three writers share one key, two probes and this process, each with a value of its own. A
    // save made from a stale copy of the tree would put back an older value of one of the others.
    ProbeRun first = StartProbe({"loop", "HKEY_CURRENT_USER\\Software\\Race", "First", std::to_string(kRounds), "10"});
    ProbeRun second = StartProbe({"loop", "HKEY_CURRENT_USER\\Software\\Race", "Second", std::to_string(kRounds), "10"});
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Race", "Third", std::to_string(round)), ERROR_SUCCESS);
    }
    EXPECT_EQ(FinishProbe(first), "0");
    EXPECT_EQ(FinishProbe(second), "0");
    // Rounds count from 0, so after 150 of them the final number is 149.
    std::string last = std::to_string(kRounds - 1);
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Race", "First"), last + ":xxxxxxxxxx:" + last);
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Race", "Second"), last + ":xxxxxxxxxx:" + last);
    EXPECT_EQ(QueryText(HKEY_CURRENT_USER, "Software\\Race", "Third"), last);
}

TEST_F(RegistryAcrossProcesses, AWriterKilledAtAnyMomentLeavesTheFileWhole) {
    constexpr int kKeys = 300;
    constexpr size_t kPadding = 20000;
    std::string bulk = "[HKEY_CURRENT_USER\\Software\\Torn]\r\n";  // so the writer's first save is a value
    for (int index = 0; index < kKeys; ++index) {
        bulk += "[HKEY_LOCAL_MACHINE\\Software\\Bulk\\Key" + std::to_string(index) + "]\r\n\"Data\"=\"" +
                std::string(100, 'a' + index % 26) + "\"\r\n";
    }
    SeedRegistry(bulk);

    // Each round waits for the writer's first save, so that the kill lands in
    // the middle of its loop whatever the speed of the build.
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delay(0, 40);
    const std::string registryFile = MachineFolder() + "/registry.reg";
    for (int round = 0; round < 8; ++round) {
        struct stat before {};
        ASSERT_EQ(stat(registryFile.c_str(), &before), 0);
        ProbeRun run = StartProbe({"loop", "HKEY_CURRENT_USER\\Software\\Torn", "State", "0", std::to_string(kPadding)});
        ASSERT_GT(run.pid, 0);
        struct stat now = before;
        // A save that renames a new file into place changes the inode, so a different number means
        // that the first save is complete. The wait gives up after 20000 sleeps of a millisecond,
        // at least 20 seconds.
        for (int wait = 0; wait < 20000 && now.st_ino == before.st_ino; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stat(registryFile.c_str(), &now);
        }
        EXPECT_NE(now.st_ino, before.st_ino) << "round " << round << ": the writer never saved";
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        kill(run.pid, SIGKILL);
        // Reaps the killed child and closes its pipe; its output does not matter here.
        FinishProbe(run);

        // Drops what this process holds in memory, so that the checks below judge the file the
        // killed writer left.
        winhost::testing::ResetProcess();
        std::string text = RegistryText();
        ASSERT_EQ(text.rfind("REGEDIT4\r\n", 0), 0u) << "round " << round;
        HKEY bulkKey = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Bulk", 0, KEY_READ, &bulkKey), ERROR_SUCCESS);
        char name[64];
        DWORD count = 0;
        while (RegEnumKeyA(bulkKey, count, name, sizeof(name)) == ERROR_SUCCESS) ++count;
        RegCloseKey(bulkKey);
        EXPECT_EQ(count, static_cast<DWORD>(kKeys)) << "round " << round;
        // Checks content as well as the number of keys: 299 % 26 is 13, so the last key holds a
        // hundred letters n.
        EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Bulk\\Key299", "Data"), std::string(100, 'a' + 299 % 26));
        std::string state = QueryText(HKEY_CURRENT_USER, "Software\\Torn", "State");
        // One save was complete before the kill, so a whole text must be present, whichever round
        // of the loop it comes from. Only its first 40 characters are printed on failure.
        EXPECT_TRUE(IsWholeLoopText(state, kPadding)) << "round " << round << ": " << state.substr(0, 40);
    }
}

TEST_F(RegistryAcrossProcesses, AHalfWrittenSaveLeftBehindIsIgnoredAndReplaced) {
    // A writer killed between writing registry.reg.new and renaming it.
    std::ofstream(MachineFolder() + "/registry.reg.new", std::ios::binary) << "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACH";
    winhost::testing::ResetProcess();
    EXPECT_EQ(QueryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"),
              "C:\\Program Files");
    // This save has to cope with the leftover file under the same temporary name and leave none
    // behind.
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\After", "v", "1"), ERROR_SUCCESS);
    EXPECT_FALSE(HostExists(MachineFolder() + "/registry.reg.new"));
    EXPECT_EQ(RunProbe({"get", "HKEY_CURRENT_USER\\Software\\After", "v"}), "ok 1");
    EXPECT_EQ(RunProbe({"get", "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"}),
              "ok C:\\Program Files");
}

}  // namespace
