// The machine as SETUP.EXE meets it at start: made whole by the first run,
// even when the run is killed or two first runs meet, and a machine that
// cannot be used stops the program with a message naming what is wrong.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDialogCancelled[] = "{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}";

// One SETUP.EXE process on a machine of its own choosing, with its standard
// error kept in a file.
struct SetupProcess {
    pid_t pid = -1;
    std::string files;  // prefix of its script, transcript and standard error files
};

class MachineStart : public SetupRun {
protected:
    void SetUp() override {
        SetupRun::SetUp();
        distribution_ = CopySampleDistribution();
    }

    // Starts program (SETUP.EXE of the distribution when empty) with args on
    // the machine folder with the user's script; files names the run's own
    // files. As root, runAsNobody drops to user nobody so that folder
    // permissions count.
    SetupProcess Start(const std::string& machine, const std::vector<std::string>& script, const std::string& files,
                       bool runAsNobody = false, std::string program = "",
                       const std::vector<std::string>& args = {}) {
        SetupProcess process;
        process.files = files;
        std::ofstream out(files + ".script");
        for (const std::string& line : script) out << line << "\n";
        out.close();
        fs::remove(files + ".transcript");
        if (program.empty()) program = distribution_ + "/SETUP.EXE";
        std::vector<std::string> arguments = args;
        arguments.insert(arguments.begin(), program);
        process.pid = fork();
        if (process.pid == 0) {
            setenv("WINHOST_MACHINE", machine.c_str(), 1);
            setenv("WINHOST_INPUT", (files + ".script").c_str(), 1);
            setenv("WINHOST_TRANSCRIPT", (files + ".transcript").c_str(), 1);
            if (args.empty()) setenv("WINHOST_COMMAND_LINE", ("\"" + program + "\"").c_str(), 1);
            int errors = open((files + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            if (errors >= 0) dup2(errors, 2);
            if (runAsNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
            std::vector<char*> argv;
            for (std::string& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return process;
    }

    // Waits for the process; answers its exit code (-1 when a signal ended it).
    static int Finish(const SetupProcess& process) {
        int status = 0;
        waitpid(process.pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    int Run(const std::string& machine, const std::vector<std::string>& script, bool runAsNobody = false) {
        return Finish(Start(machine, script, work_ + "/run", runAsNobody));
    }

    std::string Errors(const std::string& files = "") const {
        return ReadHostFile((files.empty() ? work_ + "/run" : files) + ".stderr");
    }
    std::string TranscriptText(const std::string& files = "") const {
        return ReadHostFile((files.empty() ? work_ + "/run" : files) + ".transcript");
    }

    // A machine made by a first run that the user cancelled at the folder dialog.
    std::string MadeMachine(const std::string& name) {
        std::string machine = work_ + "/" + name;
        EXPECT_EQ(Run(machine, {"click 2"}), 0);
        EXPECT_NE(TranscriptText().find(kDialogCancelled), std::string::npos) << TranscriptText();
        return machine;
    }

    std::string distribution_;
};

TEST_F(MachineStart, AMachineThatCannotBeUsedStopsTheProgramWithAMessage) {
    struct Case {
        const char* name;
        std::function<void(const std::string& machine)> spoil;
        const char* file;     // what the message names, relative to the machine ("" for the machine itself)
        const char* problem;  // what it says is wrong
        bool runAsNobody;
    };
    const std::string defaultIni = ReadHostFile(MadeMachine("template") + "/machine.ini");
    auto writeIni = [](const std::string& machine, const std::string& text) {
        std::ofstream(machine + "/machine.ini", std::ios::binary | std::ios::trunc) << text;
    };
    const Case cases[] = {
        {"empty", [&](const std::string& machine) { writeIni(machine, ""); }, "/machine.ini", ": is empty", false},
        {"garbage",
         [&](const std::string& machine) {
             std::mt19937 random(20261215);
             std::string bytes(300, '\0');
             for (char& byte : bytes) byte = static_cast<char>(random());
             writeIni(machine, bytes);
         },
         "/machine.ini", ": ", false},
        {"truncated before its drives",
         [&](const std::string& machine) { writeIni(machine, defaultIni.substr(0, defaultIni.find("[drives]"))); },
         "/machine.ini", ": names no drive C in [drives]", false},
        {"truncated in a section header",
         [&](const std::string& machine) { writeIni(machine, defaultIni.substr(0, defaultIni.find("[drives]") + 4)); },
         "/machine.ini", ": line 10: is neither a [section] nor a name=value setting", false},
        {"a value that cannot be read",
         [&](const std::string& machine) {
             std::string text = defaultIni;
             text.replace(text.find("screen=1024x768"), 15, "screen=wide");
             writeIni(machine, text);
         },
         "/machine.ini", ": line 8: screen=wide is not a value screen can take", false},
        {"unreadable",
         [&](const std::string& machine) {
             fs::remove(machine + "/machine.ini");
             fs::create_directory(machine + "/machine.ini");
         },
         "/machine.ini", ": cannot be read: Is a directory", false},
        {"drive C gone", [&](const std::string& machine) { fs::remove_all(machine + "/drive_c"); }, "/drive_c",
         ": drive C: No such file or directory", false},
        {"a plain file",
         [&](const std::string& machine) {
             fs::remove_all(machine);
             std::ofstream(machine) << "not a machine\n";
         },
         "", ": not a folder", false},
        {"below a plain file",
         [&](const std::string& machine) {
             fs::remove_all(machine);
             std::ofstream(machine) << "not a folder\n";
         },
         "/machine", ": Not a directory", false},
        {"unwritable",
         [&](const std::string& machine) {
             fs::permissions(MachineFolder(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                                  fs::perms::others_read | fs::perms::others_exec);
             fs::permissions(work_, fs::perms::all);
             fs::permissions(machine, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
         },
         "", ": the machine folder cannot be written", true},
    };
    int index = 0;
    for (const Case& entry : cases) {
        std::string machine = MadeMachine("machine" + std::to_string(index++));
        entry.spoil(machine);
        std::string named = std::string(entry.file) == "/machine" ? machine + "/machine" : machine + entry.file;
        int exitCode = Run(std::string(entry.file) == "/machine" ? named : machine, {}, entry.runAsNobody);
        EXPECT_NE(exitCode, 0) << entry.name;
        std::string errors = Errors();
        EXPECT_EQ(errors.rfind("winhost: " + named + entry.problem, 0), 0u) << entry.name << ": " << errors;
        EXPECT_EQ(TranscriptText().find("\"event\":\"box\""), std::string::npos) << entry.name;
        fs::permissions(machine, fs::perms::owner_all, fs::perm_options::add);
    }
}

TEST_F(MachineStart, AHandEditedMachineIsAccepted) {
    std::string machine = MadeMachine("edited");
    fs::create_directories(work_ + "/cd");
    std::ofstream(machine + "/machine.ini", std::ios::binary | std::ios::trunc)
        << "; edited by hand\n"
           "# another comment\n"
           "[Machine]\n"
           "Version = 4.0\n"
           "csd=Service Pack 6\n"
           "colour=yes\n"
           "\n"
           "[DRIVES]\n"
           "c = drive_c/\n"
           "z=/\n"
           "D=" + work_ + "/cd\n"
           "E=/media/nothing-mounted\n"
           "[exports]\n"
           "hide=Shell32.dll!SHGetMalloc, Shell32.dll!SHBrowseForFolderA\n"
           "[notes]\n"
           "anything=at all\n";
    EXPECT_EQ(Run(machine, {"click 2"}), 0);
    EXPECT_EQ(Errors(), "");
    EXPECT_NE(TranscriptText().find(kDialogCancelled), std::string::npos) << TranscriptText();
}

// Three first runs at once, again and again: each finds the whole machine,
// with drive Z: for the archive it reads, whoever made it. The runs are
// kvextract's, which read the distribution's archive through Z: and nothing
// more, so that only the machine is shared between them.
TEST_F(MachineStart, FirstRunsStartedTogetherShareOneWholeMachine) {
    constexpr int kRounds = 20;
    constexpr int kRuns = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::string machine = work_ + "/together" + std::to_string(round) + "/machine";
        std::vector<SetupProcess> processes;
        for (int run = 0; run < kRuns; ++run) {
            processes.push_back(Start(machine, {}, work_ + "/together-" + std::to_string(run), false,
                                      BinaryPath("kvextract"), {distribution_ + "/setup.kv"}));
        }
        for (const SetupProcess& process : processes) {
            EXPECT_EQ(Finish(process), 0) << "round " << round << ": " << Errors(process.files);
        }
        EXPECT_EQ(ReadHostFile(machine + "/machine.ini"), ReadHostFile(work_ + "/together0/machine/machine.ini"));
    }
}

// A first run killed at some moment of its start leaves either no machine
// or a whole one: the next run works.
TEST_F(MachineStart, AFirstRunKilledAtStartLeavesNoHalfMachine) {
    constexpr int kRounds = 12;
    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> delay(0, 20000);
    for (int round = 0; round < kRounds; ++round) {
        std::string machine = work_ + "/killed" + std::to_string(round);
        SetupProcess first = Start(machine, {"click 2"}, work_ + "/first");
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(first.pid, SIGKILL);
        Finish(first);
        EXPECT_EQ(Run(machine, {"click 2"}), 0) << "round " << round << ": " << Errors();
        EXPECT_NE(TranscriptText().find(kDialogCancelled), std::string::npos) << "round " << round;
    }
}

}  // namespace
