// kvextract: the setup's extraction engine on the command line, for people
// and for tests. It fills an extraction request from its options, gives the
// engine a hidden progress window of its own, and maps the outcome to its
// exit status. The same program on winhost (host paths) and on Windows
// (Windows paths); platform.h says what differs.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "extract.h"
#include "platform.h"
#include "setup/setup_state.h"
#include "ui/progress_window.h"
#include "win32.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;
constexpr int kExitCancelled = 3;

constexpr const char* kUsage =
    "usage: kvextract [options] ARCHIVE [DEST]\n"
    "\n"
    "Extracts the ZIP archive ARCHIVE into the folder DEST with the setup's own\n"
    "extraction engine. Without DEST every member is read, decrypted, decoded and\n"
    "its CRC computed, but nothing is written (test mode). Paths are host paths\n"
    "(on winhost) or Windows paths (on Windows).\n"
    "Members go flat into DEST under their base names unless --keep-folders.\n"
    "A member that would be written through a symbolic link inside DEST (its file\n"
    "or a folder on its path) is refused, and the extraction fails.\n"
    "\n"
    "  --password-file FILE  the archive password is FILE's first line (without a\n"
    "                        password, the setup's built-in one is used)\n"
    "  --crc-check           a member whose CRC differs from the archive's fails\n"
    "  --keep-folders        keep the stored folder paths below DEST (the folders\n"
    "                        must exist; paths that would leave DEST are refused)\n"
    "  --skip-empty          skip members of 0 bytes\n"
    "  --offset N            start reading the archive at byte N\n"
    "  --select NAME         extract only this member (as stored, '/' between\n"
    "                        folders, any case); repeatable; ignored in test mode\n"
    "  --help                this text\n"
    "\n"
    "The engine's messages go to standard error as their text; so does the\n"
    "progress (the current file and a bar) when standard error is a terminal.\n"
    "Ctrl-C cancels: the member being written is removed, earlier ones stay.\n"
    "\n"
    "Exit status: 0 success, 1 usage, 2 the extraction failed, 3 it was cancelled.\n";

constexpr char kWindowClass[] = "KvextractProgress";
constexpr int kBarWidth = 30;

volatile std::sig_atomic_t interrupted = 0;

struct Progress {
    bool terminal = false;
    DWORD totalUnits = 1;  // the archive's size in progress units
    std::string fileName;
    DWORD units = 0;
} progress;

void DrawProgress() {
    if (!progress.terminal) return;
    DWORD shown = progress.units > progress.totalUnits ? progress.totalUnits : progress.units;
    int filled = static_cast<int>(static_cast<unsigned long long>(shown) * kBarWidth / progress.totalUnits);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    std::string name = progress.fileName.substr(0, 40);
    std::fprintf(stderr, "\r[%s] %3lu%% %-40s", bar.c_str(),
                 static_cast<unsigned long>(static_cast<unsigned long long>(shown) * 100 / progress.totalUnits),
                 name.c_str());
    std::fflush(stderr);
}

void EndProgressLine() {
    if (progress.terminal && !progress.fileName.empty()) std::fprintf(stderr, "\n");
}

// The progress window: it shows what the engine reports and answers a
// progress report with 1 once the user has pressed Ctrl-C.
LRESULT CALLBACK ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PDM_SETFILENAME:
        progress.fileName = kvextract::ShownName(reinterpret_cast<const char*>(lParam));
        DrawProgress();
        return 0;
    case PDM_PROGRESS:
        progress.units = static_cast<DWORD>(wParam);
        DrawProgress();
        if (interrupted) SetupState.cancelRequested = 1;
        return SetupState.cancelRequested;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

namespace {

bool ReadPassword(const std::string& file, std::string& password) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

int Usage(const char* problem) {
    if (problem != nullptr) std::fprintf(stderr, "kvextract: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kExitUsage;
}

struct Options {
    std::string archive;
    std::string dest;
    bool hasDest = false;
    std::string passwordFile;
    bool crcCheck = false;
    bool keepFolders = false;
    bool skipEmpty = false;
    long offset = 0;
    std::vector<std::string> selection;
};

// Answers -1 when the command line is good, else the exit status.
int ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        } else if (arg == "--password-file") {
            if (!value(options.passwordFile)) return Usage("--password-file needs a file");
        } else if (arg == "--crc-check") {
            options.crcCheck = true;
        } else if (arg == "--keep-folders") {
            options.keepFolders = true;
        } else if (arg == "--skip-empty") {
            options.skipEmpty = true;
        } else if (arg == "--offset") {
            if (!value(text)) return Usage("--offset needs a number");
            char* end = nullptr;
            long offset = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || offset < 0 || offset > 0x7FFFFFFFL) return Usage("bad --offset");
            options.offset = offset;
        } else if (arg == "--select") {
            if (!value(text)) return Usage("--select needs a name");
            options.selection.push_back(text);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) operands.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown option " + arg).c_str());
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.empty() || operands.size() > 2) return Usage(nullptr);
    options.archive = operands[0];
    if (operands.size() == 2) {
        options.dest = operands[1];
        options.hasDest = true;
    }
    return -1;
}

// The selection list, each node with room for its name in the archive's
// OEM code page.
SelectionEntry* BuildSelection(const std::vector<std::string>& names) {
    SelectionEntry* first = nullptr;
    SelectionEntry** link = &first;
    for (const std::string& name : names) {
        std::string ansi = kvextract::AnsiName(name);
        auto* entry = static_cast<SelectionEntry*>(std::calloc(1, sizeof(SelectionEntry) + ansi.size()));
        CharToOemA(ansi.c_str(), entry->name);
        *link = entry;
        link = &entry->next;
    }
    return first;
}

void FreeSelection(SelectionEntry* entry) {
    while (entry != nullptr) {
        SelectionEntry* next = entry->next;
        std::free(entry);
        entry = next;
    }
}

HWND CreateProgressWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProgressWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    return CreateWindowA(kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ParseOptions(argc, argv, options);
    if (status >= 0) return status;

    // Before the first platform call: the engine's boxes become lines on
    // standard error (and on winhost the machine is chosen).
    kvextract::PreparePlatform();

    std::string password;
    if (!options.passwordFile.empty() && !ReadPassword(options.passwordFile, password)) {
        std::fprintf(stderr, "kvextract: cannot read the password file %s\n", options.passwordFile.c_str());
        return kExitUsage;
    }

    long long archiveSize = kvextract::ArchiveSize(options.archive);
    if (archiveSize > 0) progress.totalUnits = static_cast<DWORD>((archiveSize + kMeterUnit - 1) / kMeterUnit);
    progress.terminal = kvextract::ErrorStreamIsTerminal();
    kvextract::CatchInterrupt(&interrupted);

    SetupState.instance = GetModuleHandleA(nullptr);
    HWND window = CreateProgressWindow();

    std::string archivePath = kvextract::EnginePath(options.archive);
    std::string destFolder = options.hasDest ? kvextract::EnginePath(options.dest) : "";
    SelectionEntry* selection = BuildSelection(options.selection);

    ExtractRequest request = {};
    request.crcCheck = options.crcCheck ? 1 : 0;
    request.archivePath = archivePath.c_str();
    request.destFolder = options.hasDest ? destFolder.c_str() : nullptr;
    request.selection = selection;
    request.keepFolders = options.keepFolders ? 1 : 0;
    request.startOffset = options.offset;
    request.progressWindow = window;
    request.skipEmptyFiles = options.skipEmpty ? 1 : 0;
    request.hasPassword = options.passwordFile.empty() ? 0 : 1;
    request.password = password.c_str();
    ExtractArchive(&request);

    EndProgressLine();
    FreeSelection(selection);
    DestroyWindow(window);
    if (request.result == EXTRACT_CANCELLED) return kExitCancelled;
    if (request.result != 0) return kExitFailed;
    return kExitSuccess;
}
