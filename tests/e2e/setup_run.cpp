// The end-to-end fixture: distributions, the run of SETUP.EXE and what it left.
#include "setup_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Makes one shell word of a path with spaces or other special characters. The text must hold no
// single quote itself, which would end the word early.
std::string Quote(const std::string& text) { return "'" + text + "'"; }

// Appends to what the vector already holds, so a caller that wants one file's lines clears it
// first. A file that cannot be opened adds none.
std::string ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return path;
}

}  // namespace

void SetupRun::SetUp() {
    MachineTest::SetUp();
    work_ = MachineFolder() + "/work";
    fs::create_directories(work_);
}

std::string SetupRun::CopySampleDistribution() {
    std::string folder = work_ + "/dist";
    // cp creates the folder under its new name only while it does not exist; a second call in one
    // test would put the copy inside the first, as dist/dist.
    std::string command = "cp -a " + Quote(BinaryPath("../dist")) + " " + Quote(folder);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder;
}

std::string SetupRun::MakeDistribution(const std::vector<PayloadFile>& payload) {
    std::string source = work_ + "/payload";
    fs::create_directories(source);
    std::ofstream list(source + "/payload.list");
    for (const PayloadFile& file : payload) {
        std::ofstream(source + "/" + file.name, std::ios::binary) << file.data;
        // One line a member, in the order given, as in "big.bin stored no".
        list << file.name << " " << file.method << " no\n";
    }
    // mkdist reads the list as another process, so the buffered lines must be on disk before it
    // starts.
    list.close();
    std::string folder = work_ + "/dist";
    std::string command = Quote(BinaryPath("mkdist")) + " --out " + Quote(folder) + " --setup-exe " +
                          Quote(BinaryPath("SETUP.EXE")) + " --list " + Quote(source + "/payload.list") +
                          " --payload " + Quote(source) + " --companions " + Quote(KOVALT_SAMPLES "/companions");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return folder;
}

int SetupRun::Run(const std::string& distribution, const std::vector<std::string>& script,
                  const std::string& commandTail) {
    std::string scriptFile = work_ + "/script.txt";
    std::ofstream out(scriptFile);
    for (const std::string& line : script) out << line << "\n";
    // Closed before the run for the same reason. An empty script still leaves a file and sets
    // WINHOST_INPUT, unlike RunUnattended.
    out.close();
    return RunWithScriptFile(distribution, &scriptFile, commandTail);
}

int SetupRun::RunUnattended(const std::string& distribution, const std::string& commandTail) {
    return RunWithScriptFile(distribution, nullptr, commandTail);
}

int SetupRun::RunWithScriptFile(const std::string& distribution, const std::string* scriptFile,
                                const std::string& commandTail) {
    std::string errors = work_ + "/errors.txt";
    std::string transcript = work_ + "/transcript.jsonl";
    // A run that ends before it writes a transcript would otherwise be judged by the lines of the
    // run before.
    fs::remove(transcript);

    std::string program = distribution + "/SETUP.EXE";
    pid_t child = fork();
    if (child == 0) {
        // The variables are set after the fork, so they reach the setup but do not stay in the
        // test's own process.
        if (scriptFile != nullptr) setenv("WINHOST_INPUT", scriptFile->c_str(), 1);
        else unsetenv("WINHOST_INPUT");
        int nothing = open("/dev/null", O_RDONLY);
        int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (nothing < 0 || errorFile < 0 || dup2(nothing, STDIN_FILENO) < 0 || dup2(errorFile, STDERR_FILENO) < 0) {
            _exit(125);
        }
        close(nothing);
        close(errorFile);
        setenv("WINHOST_TRANSCRIPT", transcript.c_str(), 1);
        std::string commandLine = "\"" + program + "\" " + commandTail;
        setenv("WINHOST_COMMAND_LINE", commandLine.c_str(), 1);
        // The folder changes just before the exec, so a relative distribution path would be looked
        // up from startFolder_.
        if (!startFolder_.empty() && chdir(startFolder_.c_str()) != 0) _exit(126);
        if (fileSizeLimit_ != 0) {
            // An ignored signal stays ignored across exec, so the default action is restored here
            // in case the test inherited another.
            std::signal(SIGXFSZ, SIG_DFL);
            // Soft and hard limit are the same, and they hold for every file the setup writes, the
            // transcript and the error file included.
            rlimit limit = {fileSizeLimit_, fileSizeLimit_};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        // Reached only when the exec fails. _exit leaves the stdio buffers copied from the test
        // unflushed, so nothing is printed twice.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    transcript_.clear();
    ReadLines(transcript, transcript_);
    errors_ = ReadHostFile(errors);
    std::fputs(errors_.c_str(), stderr);
    // A setup ended by a signal has no exit code and gives -1, which no normal exit can give.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The texts keep the transcript's escapes: a line break in a box is a backslash and an n here, and
// expected texts are written that way.
std::vector<std::string> SetupRun::BoxTexts() const {
    std::vector<std::string> texts;
    for (const std::string& line : transcript_) {
        size_t at = line.find("\"text\":\"");
        if (line.find("\"event\":\"box\"") == std::string::npos || at == std::string::npos) continue;
        at += 8;
        // The search is for the start of the style field, not for the next quote, so an escaped
        // quote inside the text does not cut it short.
        size_t end = line.find("\",\"style\"", at);
        texts.push_back(line.substr(at, end - at));
    }
    return texts;
}

bool SetupRun::HasLine(const std::string& part) const {
    for (const std::string& line : transcript_) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

// The started program runs on after the setup has ended: its log is read
// once it holds the two switches the setup always gives (or after five
// seconds, when it was not started).
std::string SetupRun::StartedProgramLog(const char* windowsFolder) const {
    constexpr int kSwitchesGiven = 2;
    std::string log = Host(windowsFolder) + "/install.log";
    std::string text;
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::ifstream in(log);
        std::stringstream read;
        read << in.rdbuf();
        text = read.str();
        // Counting line ends, not characters, keeps a half-written second switch from being
        // returned: "/installS\n/f:" counts one and is read again. A log left by an earlier run
        // passes at once, so remove it before running again.
        if (std::count(text.begin(), text.end(), '\n') >= kSwitchesGiven) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return text;
}
