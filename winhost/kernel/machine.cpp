// Loading and creating the machine folder. machine.ini is a plain INI file:
//
//   [machine]  version=4.0.1381  platform=2  csd=  ansi_codepage=1252
//              oem_codepage=437  screen=1024x768
//   [drives]   C=drive_c  Z=/  D=/host/folder   (relative folders are inside the machine)
//   [exports]  hide=Shell32.dll!SHGetMalloc,Shell32.dll!SHBrowseForFolderA
//
// A new machine is built whole in a folder beside its place and renamed into
// it, so that a run killed while making it leaves no half machine and two
// first runs at once end up on the same one. A machine that cannot be used
// stops the program at once with a message that names what is wrong.
#include "machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

namespace winhost {
namespace {

std::unique_ptr<MachineConfig> loaded;

std::vector<void (*)()>& ResetHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trim(const std::string& text) {
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return "";
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

std::string ErrnoText(int error) { return std::strerror(error); }

// Makes path and the folders above it. Answers "" or what went wrong.
std::string MakeFolders(const std::string& path) {
    std::string partial = !path.empty() && path[0] == '/' ? "" : ".";
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return partial + ": " + ErrnoText(errno);
    }
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + ": " + ErrnoText(errno);
    if (!S_ISDIR(info.st_mode)) return path + ": not a folder";
    return "";
}

// A new file with content, on the disk before it is named anywhere else.
bool WriteNewFile(const std::string& path, const std::string& content) {
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) return false;
    size_t done = 0;
    while (done < content.size()) {
        ssize_t wrote = write(file, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
    }
    bool whole = done == content.size() && fsync(file) == 0;
    return close(file) == 0 && whole;
}

// Flushes a folder's entries to the disk. Some file systems cannot, and the
// rename they hold has happened either way, so a failure is not reported.
void SyncFolder(const std::string& folder) {
    int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
}

bool IsEmptyFolder(const std::string& folder) {
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) return false;
    bool empty = true;
    while (struct dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    closedir(listing);
    return empty;
}

const char kDefaultMachineIni[] =
    "; The machine that winhost runs. Relative drive folders lie inside this folder.\r\n"
    "[machine]\r\n"
    "version=4.0.1381\r\n"
    "platform=2\r\n"
    "csd=\r\n"
    "ansi_codepage=1252\r\n"
    "oem_codepage=437\r\n"
    "screen=1024x768\r\n"
    "\r\n"
    "[drives]\r\n"
    "C=drive_c\r\n"
    "Z=/\r\n"
    "\r\n"
    "[exports]\r\n"
    "hide=\r\n";

const char kDefaultRegistry[] =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
    "\"ProgramFilesDir\"=\"C:\\\\Program Files\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID]\r\n"
    "\r\n";

const char kDefaultWinIni[] =
    "[windows]\r\n"
    "\r\n"
    "[extensions]\r\n";

// Fills the new folder made beside the machine's place with the default
// machine. Answers false when a file or folder could not be made.
bool FillDefaultMachine(const std::string& folder) {
    const char* const folders[] = {"/drive_c", "/drive_c/WINDOWS", "/drive_c/WINDOWS/SYSTEM",
                                   "/drive_c/Program Files"};
    for (const char* relative : folders) {
        if (mkdir((folder + relative).c_str(), 0777) != 0) return false;
    }
    if (!WriteNewFile(folder + "/machine.ini", kDefaultMachineIni)) return false;
    if (!WriteNewFile(folder + "/registry.reg", kDefaultRegistry)) return false;
    if (!WriteNewFile(folder + "/drive_c/WINDOWS/WIN.INI", kDefaultWinIni)) return false;
    for (const char* relative : folders) SyncFolder(folder + relative);
    return true;
}

// Puts a default machine at folder, which is missing or an empty folder:
// built beside it under a name of its own and renamed into place. When
// another run has put its machine there first, that one stays and is used.
// Answers "" or what went wrong.
std::string CreateMachine(const std::string& folder) {
    size_t slash = folder.rfind('/');
    std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    std::string problem = MakeFolders(parent);
    if (!problem.empty()) return folder + ": cannot be created: " + problem;

    std::string pattern = (parent == "/" ? "" : parent) + "/." + name + ".new-XXXXXX";
    std::vector<char> aside(pattern.begin(), pattern.end());
    aside.push_back('\0');
    if (mkdtemp(aside.data()) == nullptr) return folder + ": cannot be created: " + ErrnoText(errno);
    std::string made = aside.data();
    mode_t mask = umask(0);
    umask(mask);
    chmod(made.c_str(), 0777 & ~mask);

    std::error_code ignored;
    if (!FillDefaultMachine(made)) {
        int error = errno;
        std::filesystem::remove_all(made, ignored);
        return folder + ": cannot be created: " + ErrnoText(error);
    }
    if (rename(made.c_str(), folder.c_str()) != 0) {
        int error = errno;
        std::filesystem::remove_all(made, ignored);
        // A concurrent first run was quicker: its machine is as good as ours.
        if (error == ENOTEMPTY || error == EEXIST) return "";
        return folder + ": cannot be created: " + ErrnoText(error);
    }
    SyncFolder(parent);
    return "";
}

bool ParseUnsigned(const std::string& text, unsigned& number) {
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFul) return false;
    number = static_cast<unsigned>(value);
    return true;
}

bool ParseVersion(const std::string& text, MachineConfig& config) {
    std::array<unsigned, 3> parts = {0, 0, 0};
    size_t count = 0, start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (count == parts.size() || !ParseUnsigned(part, parts[count])) return false;
        ++count;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    if (count < 2) return false;
    config.majorVersion = parts[0];
    config.minorVersion = parts[1];
    config.buildNumber = parts[2];
    return true;
}

bool ParseScreen(const std::string& text, MachineConfig& config) {
    size_t cross = text.find('x');
    unsigned width = 0, height = 0;
    if (cross == std::string::npos || !ParseUnsigned(text.substr(0, cross), width) ||
        !ParseUnsigned(text.substr(cross + 1), height) || width == 0 || height == 0 || width > 32767 ||
        height > 32767) {
        return false;
    }
    config.screenWidth = static_cast<int>(width);
    config.screenHeight = static_cast<int>(height);
    return true;
}

// Takes one setting into config. Answers "" or what is wrong with it.
std::string ParseLine(const std::string& section, const std::string& key, const std::string& value,
                      MachineConfig& config) {
    bool good = true;
    if (section == "machine") {
        if (key == "version") good = ParseVersion(value, config);
        else if (key == "platform") good = ParseUnsigned(value, config.platformId);
        else if (key == "csd") config.csdVersion = value;
        else if (key == "ansi_codepage") good = ParseUnsigned(value, config.ansiCodePage);
        else if (key == "oem_codepage") good = ParseUnsigned(value, config.oemCodePage);
        else if (key == "screen") good = ParseScreen(value, config);
        if (!good) return key + "=" + value + " is not a value " + key + " can take";
    } else if (section == "drives") {
        if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) {
            return "drive " + key + " is not one letter";
        }
        std::string folder = value;
        if (folder.empty()) return "drive " + key + " names no folder";
        if (folder[0] != '/') folder = config.root + "/" + folder;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        config.drives[static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])))] = folder;
    } else if (section == "exports" && key == "hide") {
        std::stringstream names(value);
        std::string name;
        while (std::getline(names, name, ',')) {
            name = Lower(Trim(name));
            if (!name.empty()) config.hiddenExports.insert(name);
        }
    }
    return "";
}

// Reads a whole file into text. Answers 0 or the host's error number.
int ReadWholeFile(const std::string& path, std::string& text) {
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return errno;
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t got = read(file, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            close(file);
            return error;
        }
        if (got == 0) break;
        text.append(buffer.data(), static_cast<size_t>(got));
    }
    close(file);
    return 0;
}

// Reads machine.ini into config. Settings of no known name are kept out of
// the way, so hand edits stay possible; a line that is no setting, a value
// that cannot be read and a missing drive C are faults. Answers "" or what
// is wrong, naming the file.
std::string ReadMachineIni(MachineConfig& config) {
    std::string path = config.root + "/machine.ini";
    std::string text;
    if (int error = ReadWholeFile(path, text); error != 0) return path + ": cannot be read: " + ErrnoText(error);
    if (Trim(text).empty()) return path + ": is empty";
    std::stringstream lines(text);
    std::string line, section;
    for (int number = 1; std::getline(lines, line); ++number) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        std::string problem;
        size_t equals = line.find('=');
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
        } else if (equals == std::string::npos || equals == 0 || line[0] == '[') {
            problem = "is neither a [section] nor a name=value setting";
        } else {
            problem = ParseLine(section, Lower(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)), config);
        }
        if (!problem.empty()) return path + ": line " + std::to_string(number) + ": " + problem;
    }
    auto driveC = config.drives.find('C');
    if (driveC == config.drives.end()) return path + ": names no drive C in [drives]";
    struct stat info {};
    if (stat(driveC->second.c_str(), &info) != 0) return driveC->second + ": drive C: " + ErrnoText(errno);
    if (!S_ISDIR(info.st_mode)) return driveC->second + ": drive C: not a folder";
    return "";
}

// Loads the machine at folder, creating it first when it is missing (or an
// empty folder). Answers null with problem set when it cannot be used.
std::unique_ptr<MachineConfig> LoadMachine(const std::string& folder, std::string& problem) {
    auto config = std::make_unique<MachineConfig>();
    config->root = folder;
    while (config->root.size() > 1 && config->root.back() == '/') config->root.pop_back();

    struct stat info {};
    bool missing = stat(config->root.c_str(), &info) != 0;
    if (missing && errno != ENOENT) {
        problem = config->root + ": " + ErrnoText(errno);
        return nullptr;
    }
    if (!missing && !S_ISDIR(info.st_mode)) {
        problem = config->root + ": not a folder";
        return nullptr;
    }
    if (missing || IsEmptyFolder(config->root)) {
        problem = CreateMachine(config->root);
        if (!problem.empty()) return nullptr;
    }
    if (access(config->root.c_str(), R_OK | W_OK | X_OK) != 0) {
        problem = config->root + ": the machine folder cannot be written: " + ErrnoText(errno);
        return nullptr;
    }
    problem = ReadMachineIni(*config);
    if (!problem.empty()) return nullptr;
    return config;
}

}  // namespace

std::string DefaultMachineFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (dataHome != nullptr && dataHome[0] == '/') {
        base = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "/tmp") + "/.local/share";
    }
    return base + "/winhost/machine";
}

// The first load of the machine is the start of every winhost process. A
// write beyond the host's file-size limit must fail as on a full disk, for
// the program to report it, rather than end the process: SIGXFSZ is ignored
// from here on, and such a write answers EFBIG.
const MachineConfig& Machine() {
    if (!loaded) {
        std::signal(SIGXFSZ, SIG_IGN);
        const char* named = std::getenv("WINHOST_MACHINE");
        std::string problem;
        loaded = LoadMachine(named != nullptr && named[0] != '\0' ? std::string(named) : DefaultMachineFolder(),
                             problem);
        if (!loaded) {
            std::fprintf(stderr, "winhost: %s\n", problem.c_str());
            std::exit(kMachineUnusableExitCode);
        }
    }
    return *loaded;
}

std::string MachineFile(const char* relative) { return Machine().root + "/" + relative; }

std::string RegistryFile() { return MachineFile("registry.reg"); }

std::string WindowsFolderHost() { return Machine().drives.at('C') + "/WINDOWS"; }

std::string SystemFolderHost() { return WindowsFolderHost() + "/SYSTEM"; }

void RegisterResetHook(void (*hook)()) { ResetHooks().push_back(hook); }

void ResetProcessState() {
    for (auto hook : ResetHooks()) hook();
    loaded.reset();
}

bool IsExportHidden(const char* module, const char* exportName) {
    std::string key = Lower(std::string(module) + "!" + exportName);
    return Machine().hiddenExports.count(key) != 0;
}

}  // namespace winhost
