// The terminal user's key decoder. A terminal sends Alt+letter as ESC and
// the letter in one burst, so an ESC with a key right behind it is Alt; an
// ESC alone is Escape. Characters beyond ASCII come as several bytes in the
// terminal's encoding (the locale's), which iconv turns into UTF-8 and the
// code page conversions into the ANSI code page; a character that code page
// cannot hold is refused rather than typed as '?'.
#include "terminal_keys.h"

#include <curses.h>
#include <iconv.h>
#include <langinfo.h>

#include <array>
#include <cerrno>
#include <chrono>

#include "codepage.h"

namespace winhost {
namespace {

// How long the rest of a key's bytes may take once its first byte is in:
// they come in one burst, and ncurses has already waited ESCDELAY for it.
constexpr int kBurstWait = 30;
// The longest character of any terminal encoding, in bytes.
constexpr size_t kLongestCharacter = 8;

enum class Decoded { Whole, Partial, Invalid };

// The bytes as one character in UTF-8, or whether more bytes are needed.
Decoded ToUtf8(const std::string& bytes, std::string& utf8) {
    // UTF-8 goes through iconv too: an invalid sequence is refused here.
    const char* codeset = nl_langinfo(CODESET);
    iconv_t converter = iconv_open("UTF-8", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1)) return Decoded::Invalid;
    std::array<char, 32> out{};
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    size_t status = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    int error = errno;
    iconv_close(converter);
    if (status == static_cast<size_t>(-1)) return error == EINVAL ? Decoded::Partial : Decoded::Invalid;
    utf8.assign(out.data(), out.size() - outLeft);
    return Decoded::Whole;
}

TerminalKey CharacterKey(int first) {
    TerminalKey key;
    std::string bytes(1, static_cast<char>(first));
    std::string utf8;
    Decoded decoded = ToUtf8(bytes, utf8);
    timeout(kBurstWait);
    while (decoded == Decoded::Partial && bytes.size() < kLongestCharacter) {
        int next = getch();
        if (next == ERR || next > 0xFF) break;
        bytes += static_cast<char>(next);
        decoded = ToUtf8(bytes, utf8);
    }
    if (decoded != Decoded::Whole) {
        key.kind = TerminalKey::Kind::Refused;
        key.typed = AnsiToUtf8(bytes);
        return key;
    }
    std::string ansi = Utf8ToAnsi(utf8);
    // The conversion answers '?' for what it cannot hold: only a round trip
    // tells a real '?' from a lost character.
    if (ansi.empty() || AnsiToUtf8(ansi) != utf8) {
        key.kind = TerminalKey::Kind::Refused;
        key.typed = utf8;
        return key;
    }
    key.kind = TerminalKey::Kind::Character;
    key.ansi = ansi;
    key.typed = utf8;
    return key;
}

}  // namespace

TerminalKey ReadTerminalKey(int waitMs) {
    TerminalKey key;
    timeout(waitMs);
    auto start = std::chrono::steady_clock::now();
    int first = getch();
    if (first == ERR) {
        // A read answers ERR before its time only when the input is gone.
        auto waited = std::chrono::steady_clock::now() - start;
        if (waitMs < 0 || waited < std::chrono::milliseconds(waitMs / 2)) key.kind = TerminalKey::Kind::Closed;
        return key;
    }
    if (first == kKeyEscape) {
        timeout(0);
        int next = getch();
        if (next == ERR || next == kKeyEscape) {
            if (next == kKeyEscape) ungetch(next);
            key.kind = TerminalKey::Kind::Key;
            key.code = kKeyEscape;
            return key;
        }
        key.kind = TerminalKey::Kind::Alt;
        key.code = next;
        return key;
    }
    if (first >= 0x80 && first <= 0xFF) return CharacterKey(first);
    key.kind = TerminalKey::Kind::Key;
    key.code = first;
    return key;
}

}  // namespace winhost
