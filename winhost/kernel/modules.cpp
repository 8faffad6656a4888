// Modules: the running program's own module and winhost's system modules,
// which LoadLibraryA, GetProcAddress and FreeLibrary reach by name. A system
// module is found by its file name without regard to case, with ".dll"
// implied and any folder ignored; the machine can hide one of its exports.
#include "modules.h"

#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "codepage.h"
#include "machine.h"
#include "paths.h"
#include "resource_table.h"
#include "shell32_exports.h"

namespace winhost {
namespace {

// The program's module sits where a Windows program's image is based; the
// system modules get handles of their own above it, one per registration.
constexpr ULONG_PTR kProgramBase = 0x00400000;
constexpr ULONG_PTR kSystemModuleBase = 0x10000000;
constexpr ULONG_PTR kSystemModuleStride = 0x00010000;

struct SystemModule {
    std::string fileName;  // as registered, e.g. "Shell32.dll"
    std::vector<ModuleExport> exports;
    int references = 0;
};

// Registrations outlive a process reset (they are the program's code);
// reference counts do not.
// Shell32.dll is known from the start, as on every Windows machine.
std::vector<SystemModule>& Modules() {
    static std::vector<SystemModule> modules = [] {
        size_t count = 0;
        const ModuleExport* exports = Shell32Exports(count);
        return std::vector<SystemModule>{SystemModule{kShell32Name, std::vector<ModuleExport>(exports, exports + count), 0}};
    }();
    return modules;
}

void ResetReferences() {
    for (SystemModule& module : Modules()) module.references = 0;
}

bool hookRegistered = false;

void EnsureResetHook() {
    if (hookRegistered) return;
    hookRegistered = true;
    RegisterResetHook(ResetReferences);
}

HMODULE HandleOf(size_t index) {
    return reinterpret_cast<HMODULE>(kSystemModuleBase + index * kSystemModuleStride);
}

// The index of the system module behind a handle, or -1.
long IndexOf(HMODULE handle) {
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
    if (value < kSystemModuleBase || (value - kSystemModuleBase) % kSystemModuleStride != 0) return -1;
    ULONG_PTR index = (value - kSystemModuleBase) / kSystemModuleStride;
    return index < Modules().size() ? static_cast<long>(index) : -1;
}

// The file name part of a module name, with ".dll" added when it has no
// extension (a trailing dot means "no extension, add none").
std::string ModuleFileName(const char* moduleName) {
    std::string name = moduleName;
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (!name.empty() && name.back() == '.') {
        name.pop_back();
    } else if (name.find('.') == std::string::npos) {
        name += ".dll";
    }
    return name;
}

long FindModule(const char* moduleName) {
    std::string name = ModuleFileName(moduleName);
    for (size_t index = 0; index < Modules().size(); ++index) {
        if (AnsiEqualNoCase(Modules()[index].fileName, name)) return static_cast<long>(index);
    }
    return -1;
}

bool IsProgramModule(HMODULE module) {
    return module == nullptr || module == reinterpret_cast<HMODULE>(kProgramBase);
}

// The running program's host path; "" when the host does not tell.
std::string ProgramHostPath() {
    std::array<char, 4096> path{};
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return "";
    return std::string(path.data(), static_cast<size_t>(length));
}

// True when a module name names the running program's own file.
bool IsProgramName(const char* moduleName) {
    std::string host = ProgramHostPath();
    if (host.empty()) return false;
    return AnsiEqualNoCase(ModuleFileName(moduleName), Utf8ToAnsi(host.substr(host.find_last_of('/') + 1)));
}

}  // namespace

void RegisterSystemModule(const char* fileName, std::initializer_list<ModuleExport> exports) {
    for (SystemModule& module : Modules()) {
        if (AnsiEqualNoCase(module.fileName, fileName)) {
            module.exports.insert(module.exports.end(), exports.begin(), exports.end());
            return;
        }
    }
    Modules().push_back(SystemModule{fileName, std::vector<ModuleExport>(exports), 0});
}

HINSTANCE ProgramInstance() { return reinterpret_cast<HINSTANCE>(kProgramBase); }

}  // namespace winhost

using winhost::Modules;

HMODULE LoadLibraryA(LPCSTR libFileName) {
    winhost::EnsureResetHook();
    if (libFileName == nullptr || libFileName[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (winhost::IsProgramName(libFileName)) return winhost::ProgramInstance();
    long index = winhost::FindModule(libFileName);
    if (index < 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++Modules()[static_cast<size_t>(index)].references;
    return winhost::HandleOf(static_cast<size_t>(index));
}

BOOL FreeLibrary(HMODULE libModule) {
    winhost::EnsureResetHook();
    if (winhost::IsProgramModule(libModule) && libModule != nullptr) return TRUE;
    long index = winhost::IndexOf(libModule);
    if (index < 0 || Modules()[static_cast<size_t>(index)].references == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --Modules()[static_cast<size_t>(index)].references;
    return TRUE;
}

// A name whose high word is zero is an ordinal. Export names are matched
// with their case, as Windows does.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    winhost::EnsureResetHook();
    if (winhost::IsProgramModule(module)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    long index = winhost::IndexOf(module);
    if (index < 0 || Modules()[static_cast<size_t>(index)].references == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const winhost::SystemModule& found = Modules()[static_cast<size_t>(index)];
    const winhost::ModuleExport* match = nullptr;
    if (IS_INTRESOURCE(procName)) {
        size_t ordinal = reinterpret_cast<ULONG_PTR>(procName);
        if (ordinal >= 1 && ordinal <= found.exports.size()) match = &found.exports[ordinal - 1];
    } else {
        for (const winhost::ModuleExport& entry : found.exports) {
            if (std::string(entry.name) == procName) {
                match = &entry;
                break;
            }
        }
    }
    if (match == nullptr || winhost::IsExportHidden(found.fileName.c_str(), match->name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return match->procedure;
}

// A null name, or the program's own file name, is the program itself;
// another name answers a system module only while it is loaded.
HMODULE GetModuleHandleA(LPCSTR moduleName) {
    winhost::EnsureResetHook();
    if (moduleName == nullptr || winhost::IsProgramName(moduleName)) return winhost::ProgramInstance();
    long index = winhost::FindModule(moduleName);
    if (index < 0 || Modules()[static_cast<size_t>(index)].references == 0) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return winhost::HandleOf(static_cast<size_t>(index));
}

// Answers the length copied without the terminating null. A buffer too
// small takes size - 1 characters and a null; the result is then size, with
// ERROR_INSUFFICIENT_BUFFER. A system module's file lies in the system folder.
DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    winhost::EnsureResetHook();
    std::string name;
    if (winhost::IsProgramModule(module)) {
        std::string host = winhost::ProgramHostPath();
        if (host.empty() || !winhost::HostToWindowsPath(host, name)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
    } else {
        long index = winhost::IndexOf(module);
        if (index < 0 || Modules()[static_cast<size_t>(index)].references == 0) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        std::string system;
        if (!winhost::HostToWindowsPath(winhost::SystemFolderHost(), system)) system = "C:\\WINDOWS\\SYSTEM";
        name = system + "\\" + Modules()[static_cast<size_t>(index)].fileName;
    }
    if (size == 0 || fileName == nullptr) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() >= size) {
        name.copy(fileName, size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    name.copy(fileName, name.size());
    fileName[name.size()] = '\0';
    return static_cast<DWORD>(name.size());
}
