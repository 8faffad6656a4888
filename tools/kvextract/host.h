// What kvextract needs of the host it runs on, kept apart so that the rest
// of the program is plain Win32: the machine it runs on, host paths as
// Windows paths, and text between the command line, the ANSI code page and
// the terminal.
#ifndef TOOLS_KVEXTRACT_HOST_H
#define TOOLS_KVEXTRACT_HOST_H

#include <string>

// Before the first Win32 call: message boxes become lines on standard
// error, and the machine is the caller's or one of kvextract's own.
void PrepareHost();

// A host path as the Windows path that reaches it ("" when none does).
std::string WindowsPathOf(const std::string& hostPath);

// A name from the command line in the ANSI code page.
std::string AnsiFromCommandLine(const std::string& text);

// ANSI text as the terminal shows it, its control characters escaped.
std::string ShownText(const std::string& ansi);

bool StandardErrorIsTerminal();

// The separator between a path's folders as the user writes it here.
char HostSeparator();

#endif
