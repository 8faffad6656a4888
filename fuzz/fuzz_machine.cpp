// The fuzz targets' machine, their requests and the checks after each run.
#include "fuzz_machine.h"

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "setup/setup_state.h"
#include "win32.h"
#include "winhost_testing.h"

namespace fs = std::filesystem;

const char kFuzzArchive[] = "C:\\fuzz.zip";

namespace {

// Files that winhost itself may add to a machine at any time.
const char* const kMachineFiles[] = {"atoms.txt", "share.lock"};

std::string machineRoot;
// Every path on the machine before the first run, relative to its root.
std::set<std::string> known;

void ResetFuzzProcess() {
    winhost::testing::ResetProcess();
    // A user who answers every box with its default button.
    winhost::testing::ScriptUser({});
    SetupState.instance = GetModuleHandleA(nullptr);
}

std::set<std::string> MachinePaths() {
    std::set<std::string> paths;
    std::error_code error;
    for (fs::recursive_directory_iterator it(machineRoot, error), end; !error && it != end; it.increment(error))
        paths.insert(fs::relative(it->path(), machineRoot).string());
    return paths;
}

// TRUE when path (relative to the machine's root) lies inside folder (the
// same, relative; empty: no folder).
bool Inside(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// Removes what a run left in the destination folder; the engine creates
// no folders there, but a destination may hold some of its own.
void EmptyFolder(const std::string& hostFolder) {
    std::error_code error;
    for (fs::directory_iterator it(hostFolder, error), end; !error && it != end; it.increment(error))
        fs::remove_all(it->path(), error);
}

}  // namespace

void StartFuzzMachine() {
    const char* machine = getenv("WINHOST_MACHINE");
    if (machine == nullptr || *machine == '\0') {
        // A machine in memory: every input is a file written and read
        // several times over. A machine made here goes when the run ends.
        static char folder[] = "/dev/shm/extract-fuzz-XXXXXX";
        static char fallback[] = "/tmp/extract-fuzz-XXXXXX";
        static const char* made = mkdtemp(folder);
        if (made == nullptr) made = mkdtemp(fallback);
        if (made != nullptr) {
            setenv("WINHOST_MACHINE", made, 1);
            atexit([] {
                std::error_code ignored;
                fs::remove_all(made, ignored);
            });
        }
    }
    ResetFuzzProcess();
    machineRoot = winhost::testing::EnsureMachine();
}

bool WriteFuzzArchive(const uint8_t* data, size_t size) {
    HFILE file = _lcreat(kFuzzArchive, 0);
    if (file == HFILE_ERROR) return false;
    UINT written = size == 0 ? 0 : _lwrite(file, reinterpret_cast<LPCSTR>(data), static_cast<UINT>(size));
    _lclose(file);
    return written == size;
}

ExtractRequest FuzzRequest(uint8_t options, const char* destFolder) {
    ExtractRequest request = {};
    request.archivePath = kFuzzArchive;
    request.destFolder = destFolder;
    request.crcCheck = (options & 1) != 0 ? 1 : 0;
    request.keepFolders = (options & 2) != 0;
    request.skipEmptyFiles = (options & 4) != 0;
    request.hasPassword = (options & 8) != 0;
    request.password = "fuzz";
    request.startOffset = (options & 16) != 0 ? 4 : 0;
    return request;
}

void RunFuzzRequest(ExtractRequest& request, const char* allowedFolder) {
    std::string allowed;
    if (allowedFolder != nullptr) {
        fs::path host = winhost::testing::HostPath(allowedFolder);
        allowed = fs::relative(host, machineRoot).string();
    }
    if (known.empty()) {
        known = MachinePaths();
        for (const char* name : kMachineFiles) known.insert(name);
    }

    ExtractArchive(&request);

    // Nothing of the request may stay open: the archive opens exclusively.
    HFILE file = _lopen(kFuzzArchive, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) __builtin_trap();
    _lclose(file);
    // Whatever the archive holds, nothing is created outside the folder
    // the request may write to.
    for (const std::string& path : MachinePaths()) {
        if (known.count(path) != 0 || Inside(path, allowed)) continue;
        fprintf(stderr, "created outside the destination: %s\n", path.c_str());
        __builtin_trap();
    }
    if (!allowed.empty()) EmptyFolder(machineRoot + "/" + allowed);
    // What winhost keeps of a run (the transcript of its box, caches) goes
    // with it: the run then frees all it allocates, and the fuzzer's leak
    // check, which scans the whole heap after any run that does not, stays
    // out of the way.
    ResetFuzzProcess();
}
