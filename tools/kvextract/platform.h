// What kvextract does differently on winhost (host paths, a machine, UTF-8
// names) and on Windows (Windows paths, the ANSI code page, real message
// boxes): host_platform.cpp and windows_platform.cpp.
#ifndef TOOLS_KVEXTRACT_PLATFORM_H
#define TOOLS_KVEXTRACT_PLATFORM_H

#include <csignal>
#include <string>

namespace kvextract {

// Before any other call: the engine's message boxes become lines on the
// standard error stream (their text) and are answered with their default
// button; on winhost the machine is chosen too. The window that will own
// the engine's boxes is not made yet.
void PreparePlatform();

// A path of the command line as the engine's full Windows path (ANSI).
std::string EnginePath(const std::string& argument);

// A member name of the command line in the ANSI code page.
std::string AnsiName(const std::string& argument);

// A stored name (OEM code page) as the terminal shows it, its control
// characters escaped.
std::string ShownName(const char* oemName);

// The size of the archive named on the command line, or -1.
long long ArchiveSize(const std::string& argument);

// Whether the standard error stream is a terminal (a console on Windows).
bool ErrorStreamIsTerminal();

// Ctrl-C from now on sets the flag instead of ending the program.
void CatchInterrupt(volatile std::sig_atomic_t* interrupted);

}  // namespace kvextract

#endif
