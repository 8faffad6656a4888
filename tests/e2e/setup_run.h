// Runs build/bin's SETUP.EXE as a process from a distribution folder into a
// fresh machine, with a script for the user, and reads what it left: the
// transcript and the install folder.
#ifndef TESTS_E2E_SETUP_RUN_H
#define TESTS_E2E_SETUP_RUN_H

#include <string>
#include <vector>

#include "machine_fixture.h"

class SetupRun : public MachineTest {
protected:
    void SetUp() override;

    // A distribution folder of the test (host path) holding a copy of the
    // sample distribution that the build assembled, times kept.
    std::string CopySampleDistribution();

    // A distribution assembled by mkdist from a payload list and a folder of
    // files written by the test: name, method ("stored" or "deflate"), bytes.
    struct PayloadFile {
        std::string name;
        std::string method;
        std::string data;
    };
    std::string MakeDistribution(const std::vector<PayloadFile>& payload);

    // Runs SETUP.EXE of the distribution with the script's lines and the
    // command-line tail; answers its exit code.
    int Run(const std::string& distribution, const std::vector<std::string>& script,
            const std::string& commandTail = "");
    // Runs it with no script and no terminal: nobody answers.
    int RunUnattended(const std::string& distribution, const std::string& commandTail = "");
    // Runs it with the script file named (which need not exist), or with none.
    int RunWithScriptFile(const std::string& distribution, const std::string* scriptFile,
                          const std::string& commandTail = "");
    // The host folder the setup starts in, which gives its drive's current
    // folder; the test's own when empty.
    std::string startFolder_;

    // The transcript's lines of the last run, and the box texts among them;
    // what it wrote to the standard error stream (also passed on to the test's).
    std::vector<std::string> transcript_;
    std::string errors_;
    std::vector<std::string> BoxTexts() const;
    bool HasLine(const std::string& part) const;

    // The install folder on the host, and the switches the started program
    // received (empty when it was not started).
    std::string InstallFolder(const char* windowsFolder = "C:\\Program Files\\Kovalt") const {
        return Host(windowsFolder);
    }
    std::string StartedProgramLog(const char* windowsFolder = "C:\\Program Files\\Kovalt") const;

    std::string work_;
    // Writes past this many bytes into any file fail in the next runs (a
    // disk that fills up, or ulimit -f: the setup starts with SIGXFSZ at its
    // default action, as a shell gives it); 0 for none.
    unsigned long fileSizeLimit_ = 0;
};

#endif
