// Text from the program as a terminal or the standard error stream shows it:
// control characters escaped, so that no text can move the cursor, retitle
// or clear the terminal. Internal to winhost.
#ifndef WINHOST_INTERNAL_TERMINAL_TEXT_H
#define WINHOST_INTERNAL_TERMINAL_TEXT_H

#include <string>

namespace winhost {

// How line breaks are shown: kept on a stream that shows lines, escaped
// where the caller lays the lines out itself.
enum class LineBreaks { Keep, Escape };

// ANSI text as UTF-8 for a terminal. C0 controls and DEL are shown in caret
// notation ("^[" for ESC, "^?" for DEL), C1 controls as "\x9b"; with
// LineBreaks::Keep a line feed, a tab and the CR of a CR LF pair stay
// (a CR LF becomes a line feed).
std::string TerminalText(const std::string& ansi, LineBreaks lineBreaks);

}  // namespace winhost

#endif
