// Windows command lines: the tail that WinMain receives, the C run-time's
// way of splitting arguments, the quoting that survives that split, and
// host paths handed to a program in a form it can open. Internal to winhost.
#ifndef WINHOST_INTERNAL_COMMAND_LINE_H
#define WINHOST_INTERNAL_COMMAND_LINE_H

#include <string>
#include <vector>

namespace winhost {

// The command line without the program's own name: a name that begins with
// a quote runs to the closing quote, any other to the first character at or
// below a space; the characters at or below a space after it are skipped.
// Answers a pointer into commandLine.
const char* CommandLineTail(const char* commandLine);

// Splits argument text (without the program name) as the C run-time does:
// white space separates arguments outside quotes; 2n backslashes before a
// quote give n backslashes and the quote opens or closes quoting, 2n+1 give
// n backslashes and a literal quote; "" inside quotes is a literal quote.
std::vector<std::string> SplitArguments(const std::string& text);

// One argument quoted so that SplitArguments gives it back unchanged.
std::string QuoteArgument(const std::string& argument);

// An absolute host path as the program can name it in the ANSI code page,
// backslashes between its components and no drive ("/tmp/a b/x.zip" gives
// \tmp\a b\x.zip). A component that the code page cannot hold is
// given as its 8.3 alias when it exists, as Windows hands such names to
// programs that do not take Unicode; else as the code page shows it.
std::string AnsiHostPath(const std::string& hostPath);

}  // namespace winhost

#endif
