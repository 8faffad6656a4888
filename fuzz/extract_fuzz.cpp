// Fuzz target of the extraction engine: each input is an archive (after one
// byte of request options), extracted once in test mode and once into a
// folder of a temporary machine, whose files are removed after each input.
// Nothing may crash, leak or hang, whatever the archive holds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "extract.h"
#include "setup/setup_state.h"
#include "win32.h"
#include "winhost_testing.h"

namespace {

constexpr char kArchive[] = "C:\\fuzz.zip";
constexpr char kDest[] = "C:\\out";
// The transcript and other per-process records are dropped now and then.
constexpr int kRunsPerProcessReset = 500;

int runs = 0;

void StartProcess() {
    winhost::testing::ResetProcess();
    // A user who answers every box with its default button.
    winhost::testing::ScriptUser({});
    SetupState.instance = GetModuleHandleA(nullptr);
    _mkdir(kDest);
}

void RemoveFolderTree(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            RemoveFolderTree(path);
        } else {
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

bool WriteArchive(const uint8_t* data, size_t size) {
    HFILE file = _lcreat(kArchive, 0);
    if (file == HFILE_ERROR) return false;
    UINT written = size == 0 ? 0 : _lwrite(file, reinterpret_cast<LPCSTR>(data), static_cast<UINT>(size));
    _lclose(file);
    return written == size;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* machine = getenv("WINHOST_MACHINE");
    if (machine == nullptr || *machine == '\0') {
        static char folder[] = "/tmp/extract-fuzz-XXXXXX";
        if (mkdtemp(folder) != nullptr) setenv("WINHOST_MACHINE", folder, 1);
    }
    StartProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (++runs % kRunsPerProcessReset == 0) StartProcess();
    uint8_t options = data[0];
    if (!WriteArchive(data + 1, size - 1)) return 0;

    for (bool testMode : {true, false}) {
        ExtractRequest request = {};
        request.archivePath = kArchive;
        request.destFolder = testMode ? nullptr : kDest;
        request.crcCheck = (options & 1) != 0 ? 1 : 0;
        request.keepFolders = (options & 2) != 0;
        request.skipEmptyFiles = (options & 4) != 0;
        request.hasPassword = (options & 8) != 0;
        request.password = "fuzz";
        request.startOffset = (options & 16) != 0 ? 4 : 0;
        ExtractArchive(&request);
    }
    RemoveFolderTree(kDest);
    // Nothing of the request may stay open: the archive opens exclusively.
    HFILE file = _lopen(kArchive, OF_READWRITE | OF_SHARE_EXCLUSIVE);
    if (file == HFILE_ERROR) __builtin_trap();
    _lclose(file);
    return 0;
}
