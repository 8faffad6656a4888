// Two setups started together on one machine, as a double click twice does:
// the first is held at its install-folder dialog while the second starts;
// the second tells the user that Setup is already running and changes
// nothing, and the first installs the main program.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "setup_run.h"

namespace {

// A SETUP.EXE whose user reads the script from a FIFO: the run goes on
// until its first wait for the user and holds there until the script is
// written and closed. A test that stops early ends the held run.
class HeldSetup {
public:
    HeldSetup(const std::string& distribution, const std::string& fifo, const std::string& transcript) {
        std::string program = distribution + "/SETUP.EXE";
        pid_ = fork();
        if (pid_ == 0) {
            setenv("WINHOST_INPUT", fifo.c_str(), 1);
            setenv("WINHOST_TRANSCRIPT", transcript.c_str(), 1);
            setenv("WINHOST_COMMAND_LINE", ("\"" + program + "\"").c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The FIFO opens for writing once the setup reads its script.
        for (;;) {
            script_ = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (script_ >= 0 || errno != ENXIO || waitpid(pid_, nullptr, WNOHANG) != 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~HeldSetup() {
        if (script_ >= 0) close(script_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    HeldSetup(const HeldSetup&) = delete;
    HeldSetup& operator=(const HeldSetup&) = delete;

    bool Held() const { return script_ >= 0; }

    // Gives the script's lines, lets the run go on and answers its exit status.
    int Finish(const std::string& lines) {
        bool written = write(script_, lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        close(script_);
        script_ = -1;
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return written && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    int script_ = -1;
};

class TwoSetups : public SetupRun {
protected:

    static std::vector<std::string> Lines(const std::string& path) {
        std::vector<std::string> lines;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
};

TEST_F(TwoSetups, SecondSaysSetupIsRunningAndTheFirstInstalls) {
    std::string distribution = CopySampleDistribution();
    std::string fifo = work_ + "/first-script";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string firstTranscript = work_ + "/first-transcript.jsonl";
    HeldSetup first(distribution, fifo, firstTranscript);
    ASSERT_TRUE(first.Held()) << "the first setup ended before it waited for its user";

    std::string registryBefore = RegistryText();
    EXPECT_EQ(Run(distribution, {"box ok"}), 0);
    winhost::testing::ResetProcess();
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0],
              "Setup is already running.\\n\\nComplete or cancel the other Kovalt Setup before you run Setup again.");
    EXPECT_TRUE(HasLine("\"caption\":\"Kovalt Setup\""));
    EXPECT_FALSE(HasLine("\"event\":\"dialog\""));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
    EXPECT_EQ(RegistryText(), registryBefore);
    EXPECT_FALSE(HostExists(InstallFolder()));

    EXPECT_EQ(first.Finish("click 1\n"), 0);

    bool started = false;
    for (const std::string& event : Lines(firstTranscript)) {
        EXPECT_EQ(event.find("\"event\":\"box\""), std::string::npos) << event;
        if (event.find("\"event\":\"exec\"") != std::string::npos) started = true;
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(StartedProgramLog(), "/installS\n/f:\n");
    EXPECT_TRUE(HostExists(InstallFolder() + "/KOVALT32.EXE"));
    EXPECT_FALSE(HostExists(InstallFolder() + "/kovalt32.ex_"));
}

// The mark goes with the setup that held it: a setup after it runs as usual.
TEST_F(TwoSetups, SetupAfterAnotherRunsAsUsual) {
    std::string distribution = CopySampleDistribution();
    EXPECT_EQ(Run(distribution, {"click 2"}), 0);
    EXPECT_EQ(Run(distribution, {}), 0);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_TRUE(HasLine("\"event\":\"exec\""));
}

}  // namespace
