// Command lines as Windows programs see them: the program name cut off for
// WinMain, arguments split and quoted by the C run-time's rules, host paths
// given in a form the program can open.
#include "command_line.h"

#include <sys/stat.h>

#include "codepage.h"
#include "paths.h"

namespace winhost {
namespace {

// Cuts, splits, quotes and translates text without keeping any state between calls.
// CommandLineTail returns a pointer into the caller's own buffer, while the other functions build
// new strings. QuoteArgument and SplitArguments must stay a matched pair, since an argument quoted
// by the one has to come back unchanged from the other. AnsiHostPath looks at the host's file
// system only for components that do not survive conversion to the ANSI code page.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* CommandLineTail(const char* commandLine) {
    // Unsigned bytes keep characters from 0x80 up above the blank in the comparisons below;
    // signed, they would end the program name early.
    const unsigned char* at = reinterpret_cast<const unsigned char*>(commandLine);
    if (*at == '"') {
        // A quoted name runs to the next quote whatever precedes it, so "C:\a b\" -x leaves -x: a
        // backslash escapes nothing here.
        ++at;
        while (*at != '\0' && *at != '"') at += (IsAnsiLeadByte(*at) && at[1] != '\0') ? 2 : 1;
        if (*at == '"') ++at;
    } else {
        while (*at > ' ') at += (IsAnsiLeadByte(*at) && at[1] != '\0') ? 2 : 1;
    }
    while (*at != '\0' && *at <= ' ') ++at;
    return reinterpret_cast<const char*>(at);
}

std::vector<std::string> SplitArguments(const std::string& text) {
    std::vector<std::string> arguments;
    size_t at = 0;
    while (true) {
        while (at < text.size() && IsBlank(text[at])) ++at;
        if (at >= text.size()) break;
        std::string argument;
        bool quoted = false;
        while (at < text.size() && (quoted || !IsBlank(text[at]))) {
            size_t backslashes = 0;
            while (at < text.size() && text[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < text.size() && text[at] == '"') {
                // Before a quote, each pair of backslashes yields one, and an odd one left over
                // makes the quote literal: three and a quote give \".
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument.push_back('"');
                    ++at;
                } else if (quoted && at + 1 < text.size() && text[at + 1] == '"') {
                    argument.push_back('"');
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument.append(backslashes, '\\');
                // After a run of backslashes nothing more is taken, because the loop must first
                // test whether a blank or the text's end follows.
                if (backslashes == 0) argument.push_back(text[at++]);
            }
        }
        arguments.push_back(argument);
    }
    return arguments;
}

std::string QuoteArgument(const std::string& argument) {
    // An empty argument still needs its quotes, or it would vanish when the line is split.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string AnsiHostPath(const std::string& hostPath) {
    std::string windows;
    std::string walked;  // the host folder of the next component
    size_t at = 0;
    while (at < hostPath.size()) {
        size_t slash = hostPath.find('/', at);
        if (slash == std::string::npos) slash = hostPath.size();
        std::string component = hostPath.substr(at, slash - at);
        at = slash + 1;
        if (component.empty()) continue;
        std::string ansi = Utf8ToAnsi(component);
        std::string folder = walked.empty() ? "/" : walked;
        walked += "/" + component;
        struct stat info {};
        // A changed round trip means the code page lost characters; only an entry that exists can
        // then be given an alias.
        if (AnsiToUtf8(ansi) != component && lstat(walked.c_str(), &info) == 0) {
            std::string alias = ShortAlias(folder, component);
            if (!alias.empty()) ansi = alias;
        }
        windows += "\\" + ansi;
    }
    return windows.empty() ? "\\" : windows;
}

}  // namespace winhost
