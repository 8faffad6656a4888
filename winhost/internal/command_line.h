// Windows command lines: the tail that WinMain receives, the C run-time's
// way of splitting arguments, and the quoting that survives that split.
// Internal to winhost.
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

}  // namespace winhost

#endif
