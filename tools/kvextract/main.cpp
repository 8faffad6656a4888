// kvextract: the setup's extraction engine on the command line, for people
// and for tests. It fills an extraction request from its options, gives the
// engine a hidden progress window of its own, and maps the outcome to its
// exit status. The engine's messages come to it in message boxes that its
// window owns: it reads each one as the box waits, says it as a line of its
// own (host paths, the system's reason) and ends the box. What it needs of
// the host is in host.h; the rest is Win32.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "archive_names.h"
#include "extract.h"
#include "host.h"
#include "resource.h"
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
    "its CRC checked, but nothing is written (test mode). Paths are host paths.\n"
    "DEST is created when it is missing (the folder it is in must exist).\n"
    "Members go flat into DEST under their base names unless --keep-folders.\n"
    "A member that would be written through a symbolic link inside DEST (its file\n"
    "or a folder on its path) is refused, and the extraction fails.\n"
    "Names the archive flags as UTF-8 are read as UTF-8, others as OEM text (code\n"
    "page 437 unless the machine says otherwise).\n"
    "\n"
    "  --password-file FILE  the archive password is FILE's first line (without a\n"
    "                        password, the setup's built-in one is used)\n"
    "  --no-crc-check        a member whose CRC differs from the archive's passes\n"
    "                        without a word, as the setup runs (by default such a\n"
    "                        member fails the extraction)\n"
    "  --keep-folders        keep the stored folder paths below DEST (the folders\n"
    "                        must exist; paths that would leave DEST are refused)\n"
    "  --skip-empty          skip members of 0 bytes\n"
    "  --offset N            start reading the archive at byte N\n"
    "  --select NAME         extract only this member (as stored, '/' between\n"
    "                        folders, any case); repeatable; a NAME the archive\n"
    "                        does not hold is an error; test mode tests every member\n"
    "  -h, --help            this text\n"
    "  --version             the version\n"
    "\n"
    "Messages go to standard error, each line starting with \"kvextract: \"; so\n"
    "does the progress (the current file and a bar) when standard error is a\n"
    "terminal. Test mode ends with \"N members OK\" on standard output.\n"
    "Ctrl-C cancels: the member being written is removed, earlier ones stay.\n"
    "\n"
    "Exit status: 0 success, 1 usage, 2 the extraction failed (or a --select NAME\n"
    "matched nothing), 3 it was cancelled.\n";

constexpr char kWindowClass[] = "KvextractProgress";
constexpr int kBarWidth = 30;
constexpr int kMessageTextId = 0xFFFF;  // the text of a message box
constexpr int kTextSize = 1024;

// The engine's messages whose argument is a path, and those that fail on a
// file (a system reason belongs to them).
constexpr UINT kPathMessages[] = {IDS_CANNOT_CREATE_OUTPUT, IDS_CANNOT_OPEN_INPUT, IDS_BAD_CRC, IDS_DISK_FULL,
                                  IDS_READ_ERROR};

volatile std::sig_atomic_t interrupted = 0;

struct Progress {
    bool terminal = false;
    DWORD totalUnits = 1;  // the archive's size in progress units
    std::string fileName;
    DWORD units = 0;
    bool drawn = false;  // a progress line waits for its line break
    size_t started = 0;  // the members the engine started
    // The base names the engine started, in its OEM form, kept only when a
    // --select needs them: an archive of many small members would otherwise
    // pay for a copy of every name.
    bool keepMembers = false;
    std::vector<std::string> members;
} progress;

// The paths the engine names in its messages, in its forms and in the
// user's.
struct Paths {
    std::string archiveHost;
    std::string archiveWindows;  // as the request gives it
    std::string destHost;
    std::string destWindows;
} paths;

DWORD failedCallError = 0;  // GetLastError when the engine's box opened

void OnInterrupt(int) { interrupted = 1; }

// OEM text (a stored name) in the ANSI code page.
std::string AnsiFromOem(const std::string& oem) {
    std::vector<char> ansi(oem.size() + 1);
    OemToCharA(oem.c_str(), ansi.data());
    return ansi.data();
}

std::string OemFromAnsi(const std::string& ansi) {
    std::vector<char> oem(ansi.size() + 1);
    CharToOemA(ansi.c_str(), oem.data());
    return oem.data();
}

// The system's text for an error, without its closing full stop and line
// break, as it ends a line of ours.
std::string SystemReason(DWORD error) {
    char text[256] = {};
    if (FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                       sizeof(text), nullptr) == 0)
        return "error " + std::to_string(static_cast<unsigned long>(error));
    std::string reason = text;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

// One line on standard error, after the progress line if there is one.
void Say(const std::string& text) {
    if (progress.drawn) std::fputc('\n', stderr);
    progress.drawn = false;
    std::fprintf(stderr, "kvextract: %s\n", text.c_str());
    std::fflush(stderr);
}

void DrawProgress() {
    if (!progress.terminal) return;
    DWORD shown = progress.units > progress.totalUnits ? progress.totalUnits : progress.units;
    int filled = static_cast<int>(static_cast<unsigned long long>(shown) * kBarWidth / progress.totalUnits);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    progress.drawn = true;
    std::string name = progress.fileName.substr(0, 40);
    std::fprintf(stderr, "\r[%s] %3lu%% %-40s", bar.c_str(),
                 static_cast<unsigned long>(static_cast<unsigned long long>(shown) * 100 / progress.totalUnits),
                 name.c_str());
    std::fflush(stderr);
}

// A path that the engine named, as the terminal shows it and as the user
// named it: DEST and ARCHIVE as given, a member's part below DEST with the
// host's separator between its folders. The member's part is in the
// archive's OEM form.
std::string HostPathOf(const std::string& named, UINT messageId) {
    if (messageId == IDS_READ_ERROR && named == paths.archiveWindows) return paths.archiveHost;
    std::string archiveOem = OemFromAnsi(paths.archiveWindows);
    if (named.compare(0, archiveOem.size(), archiveOem) == 0)  // and ".ZIP" when the engine added it
        return paths.archiveHost + ShownText(AnsiFromOem(named.substr(archiveOem.size())));
    std::string dest = paths.destWindows;
    if (!dest.empty() && dest.back() != '\\' && dest.back() != '/') dest += '\\';
    bool belowDest = !paths.destWindows.empty() && named.compare(0, dest.size(), dest) == 0;
    std::string member = AnsiFromOem(belowDest ? named.substr(dest.size()) : named);
    // Below DEST the member's folders are the host's; a name the engine
    // refused elsewhere is shown as the archive stores it.
    for (char& c : member) {
        if (c == '\\' || (belowDest && c == '/')) c = HostSeparator();
    }
    if (!belowDest) return ShownText(member);
    std::string host = paths.destHost;
    if (host.empty() || (host.back() != '/' && host.back() != HostSeparator())) host += HostSeparator();
    return host + ShownText(member);
}

// An engine message as the terminal shows it, with its path named as the
// user named it and the system's reason after a failed file call.
std::string Restated(const std::string& text) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (UINT id : kPathMessages) {
        char format[kTextSize] = {};
        if (LoadStringA(instance, id, format, kTextSize) == 0) continue;
        std::string pattern = format;
        size_t argument = pattern.find("%s");
        if (argument == std::string::npos || text.compare(0, argument, pattern, 0, argument) != 0) continue;
        std::string after = pattern.substr(argument + 2, pattern.find('%', argument + 2) - argument - 2);
        size_t end = after.empty() ? text.size() : text.find(after, argument);
        if (end == std::string::npos) continue;
        std::string restated = ShownText(text.substr(0, argument)) +
                               HostPathOf(text.substr(argument, end - argument), id) + ShownText(text.substr(end));
        bool fileCall = id != IDS_BAD_CRC;
        if (fileCall && failedCallError != ERROR_SUCCESS) {
            if (!restated.empty() && restated.back() == '.') restated.pop_back();
            restated += ": " + SystemReason(failedCallError);
        }
        return restated;
    }
    return ShownText(text);
}

// The engine's box: said as a line and ended as OK ends it.
void SayBox(HWND box) {
    // A box is said once: a second notice may come after it has gone.
    if (GetDlgItem(box, kMessageTextId) == nullptr) return;
    char text[kTextSize] = {};
    GetDlgItemTextA(box, kMessageTextId, text, kTextSize);
    Say(Restated(text));
    EndDialog(box, IDOK);
}

// The progress window: it shows what the engine reports, answers a
// progress report with 1 once the user has pressed Ctrl-C, and speaks for
// the engine's message boxes. A box disables its owner first: the error of
// the call that failed is still the last one then.
LRESULT CALLBACK ProgressWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case PDM_SETFILENAME:
        ++progress.started;
        if (progress.keepMembers) progress.members.push_back(reinterpret_cast<const char*>(lParam));
        // Only a terminal shows the name.
        if (progress.terminal) progress.fileName = ShownText(AnsiFromOem(reinterpret_cast<const char*>(lParam)));
        DrawProgress();
        SetLastError(ERROR_SUCCESS);
        return 0;
    case PDM_PROGRESS:
        progress.units = static_cast<DWORD>(wParam);
        DrawProgress();
        SetLastError(ERROR_SUCCESS);
        if (interrupted) SetupState.cancelRequested = 1;
        return SetupState.cancelRequested;
    case WM_ENABLE:
        if (wParam == FALSE) failedCallError = GetLastError();
        return 0;
    case WM_ENTERIDLE:
        if (wParam == MSGF_DIALOGBOX) SayBox(reinterpret_cast<HWND>(lParam));
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool ReadPassword(const std::string& file, std::string& password) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

int UsageError(const std::string& problem) {
    std::fprintf(stderr, "kvextract: %s (see kvextract --help)\n", problem.c_str());
    return kExitUsage;
}

struct Options {
    std::string archive;
    std::string dest;
    bool hasDest = false;
    std::string passwordFile;
    bool crcCheck = true;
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
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitSuccess;
        } else if (arg == "--version") {
            std::printf("kvextract %s\n", KOVALT_VERSION);
            return kExitSuccess;
        } else if (arg == "--password-file") {
            if (!value(options.passwordFile)) return UsageError("--password-file needs a file");
        } else if (arg == "--crc-check") {
            options.crcCheck = true;  // the default; still taken for scripts that name it
        } else if (arg == "--no-crc-check") {
            options.crcCheck = false;
        } else if (arg == "--keep-folders") {
            options.keepFolders = true;
        } else if (arg == "--skip-empty") {
            options.skipEmpty = true;
        } else if (arg == "--offset") {
            if (!value(text)) return UsageError("--offset needs a number");
            char* end = nullptr;
            long offset = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || offset < 0 || offset > 0x7FFFFFFFL)
                return UsageError("bad --offset " + text);
            options.offset = offset;
        } else if (arg == "--select") {
            if (!value(text)) return UsageError("--select needs a name");
            options.selection.push_back(text);
        } else if (arg == "--") {
            for (++i; i < argc; ++i) operands.push_back(argv[i]);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.empty()) return UsageError("no ARCHIVE given");
    if (operands.size() > 2) return UsageError("too many operands: " + operands[2]);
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
        std::string oem = OemFromAnsi(AnsiFromCommandLine(name));
        auto* entry = static_cast<SelectionEntry*>(std::calloc(1, sizeof(SelectionEntry) + oem.size()));
        std::memcpy(entry->name, oem.c_str(), oem.size() + 1);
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

// The --select names that no member of the archive answers to, matched as
// the engine matches them. When the central directory cannot be read, a
// name counts as found if a member of its base name was extracted.
std::vector<std::string> UnmatchedNames(const std::vector<std::string>& selected, const std::string& archiveName,
                                        const std::vector<std::string>& extracted) {
    std::vector<std::string> stored;
    bool listed = ReadArchiveNames(archiveName, stored);
    for (std::string& name : stored) {
        for (char& c : name) {
            if (c == '\\') c = '/';
        }
    }
    std::vector<std::string> unmatched;
    for (const std::string& name : selected) {
        std::string oem = OemFromAnsi(AnsiFromCommandLine(name));
        bool found = false;
        for (const std::string& member : stored) found = found || lstrcmpiA(member.c_str(), oem.c_str()) == 0;
        if (!listed) {
            std::string base = oem.substr(oem.find_last_of('/') == std::string::npos ? 0 : oem.find_last_of('/') + 1);
            for (const std::string& member : extracted) found = found || lstrcmpiA(member.c_str(), base.c_str()) == 0;
        }
        if (!found) unmatched.push_back(name);
    }
    return unmatched;
}

HWND CreateProgressWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ProgressWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    return CreateWindowA(kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// The archive's size in progress units (1 when it cannot be read).
DWORD ArchiveUnits(const std::string& archiveName) {
    HFILE file = _lopen(archiveName.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR) return 1;
    LONG size = _llseek(file, 0, FILE_END);
    _lclose(file);
    return size > 0 ? static_cast<DWORD>((static_cast<unsigned long long>(size) + kProgressUnit - 1) / kProgressUnit) : 1;
}

// Creates DEST when it is missing; answers 0 when it is a folder now, else
// the exit status after saying why.
int PrepareDestination(const Options& options) {
    DWORD attributes = GetFileAttributesA(paths.destWindows.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
        Say(options.dest + ": not a folder");
        return kExitFailed;
    }
    if (_mkdir(paths.destWindows.c_str()) == 0) return 0;
    Say("cannot create the folder " + options.dest + ": " + SystemReason(GetLastError()));
    return kExitFailed;
}

// The archive's name as the engine opens it: ".ZIP" is added to a name
// without any '.'.
std::string EngineArchiveName(const std::string& archivePath) {
    return archivePath.find('.') == std::string::npos ? archivePath + ".ZIP" : archivePath;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int status = ParseOptions(argc, argv, options);
    if (status >= 0) return status;
    PrepareHost();

    std::string password;
    if (!options.passwordFile.empty() && !ReadPassword(options.passwordFile, password)) {
        Say("cannot read the password file " + options.passwordFile);
        return kExitUsage;
    }

    paths.archiveHost = options.archive;
    paths.archiveWindows = WindowsPathOf(options.archive);
    paths.destHost = options.dest;
    paths.destWindows = options.hasDest ? WindowsPathOf(options.dest) : "";
    std::string archiveName = EngineArchiveName(paths.archiveWindows);
    DWORD archiveAttributes = GetFileAttributesA(archiveName.c_str());
    if (archiveAttributes != INVALID_FILE_ATTRIBUTES && (archiveAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Say(options.archive + " is a folder, not an archive");
        return kExitFailed;
    }
    // DEST is made only for an archive that is there to extract.
    if (options.hasDest && archiveAttributes != INVALID_FILE_ATTRIBUTES) {
        status = PrepareDestination(options);
        if (status != 0) return status;
    }

    progress.totalUnits = ArchiveUnits(archiveName);
    progress.terminal = StandardErrorIsTerminal();
    progress.keepMembers = !options.selection.empty();
    std::signal(SIGINT, OnInterrupt);

    SetupState.instance = GetModuleHandleA(nullptr);
    HWND window = CreateProgressWindow();
    SelectionEntry* selection = BuildSelection(options.selection);

    ExtractRequest request = {};
    request.crcCheck = options.crcCheck ? 1 : 0;
    request.archivePath = paths.archiveWindows.c_str();
    request.destFolder = options.hasDest ? paths.destWindows.c_str() : nullptr;
    request.selection = selection;
    request.keepFolders = options.keepFolders ? 1 : 0;
    request.startOffset = options.offset;
    request.progressWindow = window;
    request.skipEmptyFiles = options.skipEmpty ? 1 : 0;
    request.hasPassword = options.passwordFile.empty() ? 0 : 1;
    request.password = password.c_str();
    SetLastError(ERROR_SUCCESS);
    ExtractArchive(&request);

    if (request.result == 0) {
        progress.units = progress.totalUnits;
        DrawProgress();
    }
    if (progress.drawn) std::fputc('\n', stderr);
    FreeSelection(selection);
    DestroyWindow(window);
    if (request.result == EXTRACT_CANCELLED) return kExitCancelled;

    status = request.result != 0 ? kExitFailed : kExitSuccess;
    if (!options.selection.empty()) {
        for (const std::string& name : UnmatchedNames(options.selection, archiveName, progress.members)) {
            Say(name + ": not found in the archive");
            status = kExitFailed;
        }
    }
    if (status == kExitSuccess && !options.hasDest)
        std::printf("%zu member%s OK\n", progress.started, progress.started == 1 ? "" : "s");
    return status;
}
