// A fresh machine for engine tests, with the setup's string table, a test
// progress window that records what the engine reports, archives written
// onto the machine, and the message boxes read back from the transcript.
// The archive makers and the engine's table are in engine_cases.h.
#ifndef TESTS_UNZIP_ENGINE_FIXTURE_H
#define TESTS_UNZIP_ENGINE_FIXTURE_H

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "engine_cases.h"
#include "extract.h"
#include "machine_fixture.h"

// What the test progress window heard, in order.
struct ProgressLog {
    std::vector<std::string> fileNames;  // PDM_SETFILENAME texts, as sent
    std::vector<WPARAM> progress;        // PDM_PROGRESS wParams
    // Called at each PDM_PROGRESS with its index (0 = first); its answer is
    // the message's result (nonzero: cancel).
    std::function<LRESULT(size_t)> onProgress;
};

class EngineTest : public MachineTest {
public:
    // Writes an archive at a Windows path on the machine (public for the
    // case tables, whose cases write their own).
    void WriteArchive(const char* windowsPath, const std::string& bytes) const { SeedFile(windowsPath, bytes); }

protected:
    void SetUp() override;
    void TearDown() override;

    // A cleared request for archivePath into destFolder (null: test mode),
    // reporting to the test window.
    ExtractRequest Request(const char* archivePath, const char* destFolder);

    // Lays down a case of the engine's table at places (the destination
    // folder, the archive, the files already in the destination) and answers
    // its request; archivePath holds the path that the request names. The
    // request points into archivePath and places.dest: both must outlive it.
    ExtractRequest LayDown(const EngineCase& engineCase, const CasePlaces& places, std::string& archivePath);

    // Runs a request; answers ExtractArchive's result.
    int Run(ExtractRequest& request) { return ExtractArchive(&request); }

    // Runs a request whose user confirms a cancel at progress report
    // `report` (0 = the first): in the report's answer, or, throughFlag, in
    // the cancel flag that the message pump reads. The progress log starts
    // empty and the flag is clear again afterwards.
    void RunCancelledAt(ExtractRequest& request, size_t report, bool throughFlag);

    // The texts of the message boxes shown so far, and their captions.
    std::vector<std::string> BoxTexts() const;
    std::vector<std::string> BoxCaptions() const;

    // A file's bytes on the machine, and whether it exists.
    std::string FileAt(const char* windowsPath) const { return ReadHostFile(Host(windowsPath)); }
    bool Exists(const char* windowsPath) const { return HostExists(Host(windowsPath)); }

    // TRUE when the file can be opened for reading and writing with nobody
    // else sharing it: the engine holds nothing open on it.
    static bool OpensExclusively(const char* windowsPath);

    ProgressLog log;
    HWND window = nullptr;

private:
    std::vector<std::string> BoxField(const std::string& field) const;
};

// Writes past `limit` bytes into any file fail with EFBIG while it lives:
// a disk that fills up under the member being written.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A selection list built from names, owned by the test.
class Selection {
public:
    explicit Selection(const std::vector<std::string>& names);
    ~Selection();
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;
    SelectionEntry* First() const { return first_; }

private:
    SelectionEntry* first_ = nullptr;
};

#endif  // TESTS_UNZIP_ENGINE_FIXTURE_H
