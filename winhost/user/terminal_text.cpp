// Control characters escaped for terminals: the console user's lines on the
// standard error stream and the terminal user's drawing both pass through
// here, so that a member name cannot send the terminal commands.
#include "terminal_text.h"

#include <cstdio>

#include "codepage.h"

namespace winhost {
namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kCaretFlip = 0x40;  // ESC (0x1B) ^ 0x40 = '[', DEL ^ 0x40 = '?'
// U+0080..U+009F in UTF-8: 0xC2 followed by 0x80..0x9F.
constexpr unsigned char kC1Lead = 0xC2;
constexpr unsigned char kC1First = 0x80;
constexpr unsigned char kC1Last = 0x9F;

}  // namespace

std::string TerminalText(const std::string& ansi, LineBreaks lineBreaks) {
    std::string utf8 = AnsiToUtf8(ansi);
    bool keep = lineBreaks == LineBreaks::Keep;
    std::string shown;
    shown.reserve(utf8.size());
    for (size_t at = 0; at < utf8.size(); ++at) {
        auto c = static_cast<unsigned char>(utf8[at]);
        if (keep && (c == '\n' || c == '\t')) {
            shown += static_cast<char>(c);
        } else if (keep && c == '\r' && at + 1 < utf8.size() && utf8[at + 1] == '\n') {
            continue;
        } else if (c < 0x20 || c == kDelete) {
            shown += '^';
            shown += static_cast<char>(c ^ kCaretFlip);
        } else if (c == kC1Lead && at + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[at + 1]) >= kC1First &&
                   static_cast<unsigned char>(utf8[at + 1]) <= kC1Last) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(utf8[at + 1]));
            shown += escape;
            ++at;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace winhost
