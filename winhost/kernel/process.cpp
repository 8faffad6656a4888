// WinExec: starts a host program named by a Windows command line. The
// program is an ELF file or a "#!" script (an "MZ" image cannot run here);
// it gets the machine through WINHOST_MACHINE, the command line itself
// through WINHOST_COMMAND_LINE, the current Windows folder as its working
// folder, and its arguments split by the C run-time's rules.
// WinExec waits only until it has been executed, and leaves nothing to reap.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "command_line.h"
#include "detached_start.h"
#include "machine.h"
#include "paths.h"
#include "transcript.h"

extern char** environ;

namespace winhost {
namespace {

constexpr UINT kStarted = 33;
constexpr size_t kHeaderBytes = 256;
constexpr size_t kCopyChunk = 65536;

enum class ProgramKind { Elf, Script, Other };

// The program part of a command line and the text after it.
void SplitCommandLine(const std::string& line, std::string& program, std::string& rest) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) at = line.size();
    if (at < line.size() && line[at] == '"') {
        size_t close = line.find('"', at + 1);
        if (close == std::string::npos) close = line.size();
        program = line.substr(at + 1, close - at - 1);
        at = close + 1;
    } else {
        size_t end = line.find_first_of(" \t", at);
        if (end == std::string::npos) end = line.size();
        program = line.substr(at, end - at);
        at = end;
    }
    rest = at < line.size() ? line.substr(at) : "";
}

bool HasFolder(const std::string& name) { return name.find_first_of("\\/:") != std::string::npos; }

bool HasExtension(const std::string& name) {
    size_t separator = name.find_last_of("\\/:");
    size_t dot = name.find_last_of('.');
    return dot != std::string::npos && (separator == std::string::npos || dot > separator);
}

std::string WindowsFolderOfHost(const std::string& hostFolder) {
    std::string windows;
    return HostToWindowsPath(hostFolder, windows) ? windows : "";
}

std::string ProgramFolderHost() {
    std::array<char, 4096> path{};
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return "";
    std::string host(path.data(), static_cast<size_t>(length));
    return host.substr(0, host.find_last_of('/'));
}

// Finds the program file. Answers ERROR_SUCCESS with its host path, else
// ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND.
DWORD FindProgram(std::string name, std::string& host) {
    if (!HasExtension(name)) name += ".EXE";
    std::vector<std::string> candidates;
    if (HasFolder(name)) {
        candidates.push_back(name);
    } else {
        // The program's folder, the current folder, the system folder, the
        // Windows folder.
        for (const std::string& folder : {WindowsFolderOfHost(ProgramFolderHost()), CurrentFolder(),
                                          WindowsFolderOfHost(SystemFolderHost()), WindowsFolderOfHost(WindowsFolderHost())}) {
            if (folder.empty()) continue;
            candidates.push_back(folder + (folder.back() == '\\' ? "" : "\\") + name);
        }
    }
    DWORD error = ERROR_FILE_NOT_FOUND;
    for (const std::string& candidate : candidates) {
        ResolvedPath resolved;
        DWORD status = ResolvePath(candidate.c_str(), resolved);
        if (status == ERROR_SUCCESS && resolved.exists && !resolved.isDirectory) {
            host = resolved.host;
            return ERROR_SUCCESS;
        }
        if (status == ERROR_PATH_NOT_FOUND || status == ERROR_INVALID_DRIVE) error = ERROR_PATH_NOT_FOUND;
    }
    return candidates.size() == 1 ? error : ERROR_FILE_NOT_FOUND;
}

// Reads the start of the file to tell what it is; for a script, the
// interpreter and its one optional argument from the "#!" line.
ProgramKind Classify(const std::string& host, std::vector<std::string>& interpreter, DWORD& error) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
        return ProgramKind::Other;
    }
    std::array<char, kHeaderBytes> header{};
    ssize_t got = read(fd, header.data(), header.size());
    close(fd);
    std::string start(header.data(), got > 0 ? static_cast<size_t>(got) : 0);
    error = ERROR_BAD_FORMAT;
    if (start.compare(0, 4, "\x7f" "ELF") == 0) return ProgramKind::Elf;
    if (start.compare(0, 2, "#!") != 0) return ProgramKind::Other;
    std::string line = start.substr(2, start.find('\n') == std::string::npos ? std::string::npos : start.find('\n') - 2);
    size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string::npos) return ProgramKind::Other;
    size_t end = line.find_first_of(" \t\r", begin);
    interpreter.push_back(line.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end != std::string::npos) {
        size_t argument = line.find_first_not_of(" \t\r", end);
        size_t last = line.find_last_not_of(" \t\r");
        if (argument != std::string::npos) interpreter.push_back(line.substr(argument, last - argument + 1));
    }
    return ProgramKind::Script;
}

// A copy of an ELF file that lacks the host's execute bit, in an anonymous
// memory file that can be executed through its descriptor. Answers -1 on
// failure.
int ExecutableCopy(const std::string& host) {
    int source = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return -1;
    int copy = memfd_create("winexec", MFD_CLOEXEC);
    std::vector<char> chunk(kCopyChunk);
    bool ok = copy >= 0;
    while (ok) {
        ssize_t got = read(source, chunk.data(), chunk.size());
        if (got == 0) break;
        ok = got > 0 && write(copy, chunk.data(), static_cast<size_t>(got)) == got;
    }
    close(source);
    if (!ok && copy >= 0) {
        close(copy);
        return -1;
    }
    return copy;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& text : strings) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

UINT Fail(DWORD error) {
    SetLastError(error);
    return static_cast<UINT>(error);
}

// The host could not give a process or memory: WinExec answers 0.
UINT OutOfResources() {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

// Maps the errno of a failed exec to WinExec's result.
DWORD ExecError(int error) {
    switch (error) {
        case ENOEXEC: return ERROR_BAD_FORMAT;
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_ACCESS_DENIED;
    }
}

}  // namespace
}  // namespace winhost

// Answers 33 once the program has started, else ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND, ERROR_BAD_FORMAT (an "MZ" image or a file that is
// no program), ERROR_ACCESS_DENIED for an unreadable file, or 0 when the
// host runs out of processes or memory. The show command is not used.
namespace {

UINT StartProgram(LPCSTR cmdLine) {
    if (cmdLine == nullptr) return winhost::Fail(ERROR_INVALID_PARAMETER);
    std::string program, rest;
    winhost::SplitCommandLine(cmdLine, program, rest);
    if (program.empty()) return winhost::Fail(ERROR_FILE_NOT_FOUND);
    std::string host;
    DWORD status = winhost::FindProgram(program, host);
    if (status != ERROR_SUCCESS) return winhost::Fail(status);

    std::vector<std::string> arguments;
    winhost::ProgramKind kind = winhost::Classify(host, arguments, status);
    if (kind == winhost::ProgramKind::Other) return winhost::Fail(status);
    arguments.push_back(host);
    for (const std::string& argument : winhost::SplitArguments(rest)) arguments.push_back(winhost::AnsiToUtf8(argument));

    struct stat info {};
    int image = -1;
    if (kind == winhost::ProgramKind::Elf && stat(host.c_str(), &info) == 0 && (info.st_mode & 0111) == 0) {
        image = winhost::ExecutableCopy(host);
        if (image < 0) return winhost::OutOfResources();
    }

    // A winhost program started here takes its Windows command line whole
    // from WINHOST_COMMAND_LINE, as a Windows program would get it.
    std::vector<std::string> environment;
    const std::string machineVariable = "WINHOST_MACHINE=";
    const std::string commandLineVariable = "WINHOST_COMMAND_LINE=";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (std::strncmp(*entry, machineVariable.c_str(), machineVariable.size()) != 0 &&
            std::strncmp(*entry, commandLineVariable.c_str(), commandLineVariable.size()) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back(machineVariable + winhost::Machine().root);
    environment.push_back(commandLineVariable + cmdLine);
    winhost::ResolvedPath folder;
    std::string workingFolder = winhost::ResolvePath(winhost::CurrentFolder().c_str(), folder) == ERROR_SUCCESS && folder.exists
                                    ? folder.host
                                    : std::string("/");
    std::vector<char*> argv = winhost::Pointers(arguments);
    std::vector<char*> envp = winhost::Pointers(environment);

    int error = winhost::StartDetached(winhost::ProgramLaunch{workingFolder.c_str(), image, argv.data(), envp.data()});
    if (image >= 0) close(image);
    if (error < 0) return winhost::OutOfResources();
    if (error > 0) return winhost::Fail(winhost::ExecError(error));
    return winhost::kStarted;
}

}  // namespace

UINT WinExec(LPCSTR cmdLine, UINT cmdShow) {
    UINT result = StartProgram(cmdLine);
    if (cmdLine != nullptr) winhost::TranscriptExec(cmdLine, result);
    return result;
}
