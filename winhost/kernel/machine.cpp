// Loading and creating the machine folder. machine.ini is a plain INI file:
//
//   [machine]  version=4.0.1381  platform=2  csd=  ansi_codepage=1252
//              oem_codepage=437  screen=1024x768
//   [drives]   C=drive_c  Z=/  D=/host/folder   (relative folders are inside the machine)
//   [exports]  hide=Shell32.dll!SHGetMalloc,Shell32.dll!SHBrowseForFolderA
#include "machine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

bool MakeFolders(const std::string& path) {
    std::string partial;
    std::stringstream parts(path);
    std::string part;
    if (!path.empty() && path[0] == '/') partial = "";
    while (std::getline(parts, part, '/')) {
        if (part.empty()) continue;
        partial += "/" + part;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void WriteIfMissing(const std::string& path, const std::string& content) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) return;
    std::ofstream out(path, std::ios::binary);
    out << content;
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

void ParseVersion(const std::string& text, MachineConfig& config) {
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u", &major, &minor, &build) >= 2) {
        config.majorVersion = major;
        config.minorVersion = minor;
        config.buildNumber = build;
    }
}

void ParseLine(const std::string& section, const std::string& key, const std::string& value,
               MachineConfig& config) {
    if (section == "machine") {
        if (key == "version") ParseVersion(value, config);
        else if (key == "platform") config.platformId = static_cast<unsigned>(std::atoi(value.c_str()));
        else if (key == "csd") config.csdVersion = value;
        else if (key == "ansi_codepage") config.ansiCodePage = static_cast<unsigned>(std::atoi(value.c_str()));
        else if (key == "oem_codepage") config.oemCodePage = static_cast<unsigned>(std::atoi(value.c_str()));
        else if (key == "screen") std::sscanf(value.c_str(), "%dx%d", &config.screenWidth, &config.screenHeight);
    } else if (section == "drives") {
        if (key.size() != 1 || !std::isalpha(static_cast<unsigned char>(key[0]))) return;
        std::string folder = value;
        if (folder.empty()) return;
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
}

std::unique_ptr<MachineConfig> LoadMachine(const std::string& folder) {
    auto config = std::make_unique<MachineConfig>();
    config->root = folder;
    while (config->root.size() > 1 && config->root.back() == '/') config->root.pop_back();
    CreateDefaultMachine(config->root);

    std::ifstream in(config->root + "/machine.ini", std::ios::binary);
    std::string line, section;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = Lower(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        ParseLine(section, Lower(Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)), *config);
    }
    if (config->drives.find('C') == config->drives.end()) config->drives['C'] = config->root + "/drive_c";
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

bool CreateDefaultMachine(const std::string& folder) {
    if (!MakeFolders(folder)) return false;
    WriteIfMissing(folder + "/machine.ini", kDefaultMachineIni);
    WriteIfMissing(folder + "/registry.reg", kDefaultRegistry);
    MakeFolders(folder + "/drive_c/WINDOWS/SYSTEM");
    MakeFolders(folder + "/drive_c/Program Files");
    WriteIfMissing(folder + "/drive_c/WINDOWS/WIN.INI", kDefaultWinIni);
    return true;
}

const MachineConfig& Machine() {
    if (!loaded) {
        const char* named = std::getenv("WINHOST_MACHINE");
        loaded = LoadMachine(named != nullptr && named[0] != '\0' ? std::string(named) : DefaultMachineFolder());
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
