// The machine that winhost runs: a host folder with machine.ini (drive map,
// Windows version, code pages, screen), registry.reg and the drives' folders.
// Loaded once per process on first use, created with defaults when missing.
// Internal to winhost: the system never sees these names.
#ifndef WINHOST_INTERNAL_MACHINE_H
#define WINHOST_INTERNAL_MACHINE_H

#include <map>
#include <set>
#include <string>

namespace winhost {

struct MachineConfig {
    std::string root;                     // host folder of the machine, no trailing '/'
    std::map<char, std::string> drives;   // 'C' -> absolute host folder, no trailing '/' (but "/" for the host root)
    unsigned majorVersion = 4;
    unsigned minorVersion = 0;
    unsigned buildNumber = 1381;
    unsigned platformId = 2;
    std::string csdVersion;
    unsigned ansiCodePage = 1252;
    unsigned oemCodePage = 437;
    int screenWidth = 1024;
    int screenHeight = 768;
    std::set<std::string> hiddenExports;  // "shell32.dll!shgetmalloc", lower case
};

// The machine of this process. The first call reads WINHOST_MACHINE (or the
// per-user default folder) and creates the machine with defaults when it is
// missing. A machine that cannot be used (a machine.ini that cannot be read
// or holds a fault, no drive C, a machine folder that is no folder or cannot
// be written) ends the process: the problem goes to standard error and the
// exit code is kMachineUnusableExitCode.
constexpr int kMachineUnusableExitCode = 1;
const MachineConfig& Machine();

// Host paths of the machine's fixed files.
std::string MachineFile(const char* relative);  // root + "/" + relative
std::string RegistryFile();                     // root/registry.reg
std::string WindowsFolderHost();                // drive C's WINDOWS folder
std::string SystemFolderHost();                 // drive C's WINDOWS/SYSTEM folder

// The per-user default machine folder used when WINHOST_MACHINE is unset.
std::string DefaultMachineFolder();

// Forgets the loaded machine and every per-process state that derives from
// it, so that the next call loads the machine named by WINHOST_MACHINE anew.
// Each winhost module that keeps process state registers a reset hook.
void ResetProcessState();
void RegisterResetHook(void (*hook)());

bool IsExportHidden(const char* module, const char* exportName);

}  // namespace winhost

#endif
