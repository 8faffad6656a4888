// Stepping through ANSI text and converting it between the machine's code
// pages: CharNextA, CharPrevA, IsDBCSLeadByte, OemToCharA, CharToOemA and
// CharUpperA. The code pages themselves are codepage.cpp's business.
#include <cstring>
#include <string>

#include "codepage.h"
#include "machine.h"
#include "win32.h"

namespace {

// Converts source into destination, which may be the same buffer. The result
// is cut to the source's length (at a character boundary of the target code
// page) because callers size the destination by the source: a character that
// needs two bytes in the target must not run past the buffer.
BOOL ConvertWithinSourceLength(LPCSTR source, LPSTR destination, std::string (*convert)(const std::string&),
                               bool targetIsDoubleByte) {
    if (source == nullptr || destination == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every code page the machine may use keeps ASCII as it is, as the
    // conversions do themselves; most names are ASCII and skip them.
    size_t sourceLength = std::strlen(source);
    if (winhost::IsAscii(source, sourceLength)) {
        std::memmove(destination, source, sourceLength + 1);
        return TRUE;
    }
    std::string text(source, sourceLength);
    std::string converted = convert(text);
    size_t length = 0;
    while (length < converted.size()) {
        size_t step = 1;
        if (targetIsDoubleByte && winhost::IsAnsiLeadByte(static_cast<unsigned char>(converted[length]))) step = 2;
        if (length + step > text.size()) break;
        length += step;
    }
    std::memcpy(destination, converted.data(), length);
    destination[length] = '\0';
    return TRUE;
}

}  // namespace

// Answers the next character's position; at the terminating null it stays
// there. A lead byte followed by the null is a character of one byte.
LPSTR CharNextA(LPCSTR current) {
    if (current == nullptr) return nullptr;
    if (*current == '\0') return const_cast<LPSTR>(current);
    if (winhost::IsAnsiLeadByte(static_cast<unsigned char>(*current)) && current[1] != '\0') {
        return const_cast<LPSTR>(current + 2);
    }
    return const_cast<LPSTR>(current + 1);
}

// Answers the position of the character before current, or start when
// current is at (or before) start. In a double-byte code page the string is
// walked from start, since a trail byte cannot be told from a lead byte by
// looking backwards.
LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
    if (start == nullptr || current == nullptr || current <= start) return const_cast<LPSTR>(start);
    LPCSTR position = start;
    for (;;) {
        LPCSTR next = CharNextA(position);
        if (next >= current || next == position) return const_cast<LPSTR>(position);
        position = next;
    }
}

BOOL IsDBCSLeadByte(BYTE testChar) { return winhost::IsAnsiLeadByte(testChar) ? TRUE : FALSE; }

// Both answer TRUE, or FALSE for a null pointer. Source and destination may
// be the same buffer.
BOOL OemToCharA(LPCSTR source, LPSTR destination) {
    return ConvertWithinSourceLength(source, destination, winhost::OemToAnsi, true);
}

BOOL CharToOemA(LPCSTR source, LPSTR destination) {
    // The OEM code page's lead bytes are known only when it is the ANSI one.
    const winhost::MachineConfig& machine = winhost::Machine();
    return ConvertWithinSourceLength(source, destination, winhost::AnsiToOem, machine.oemCodePage == machine.ansiCodePage);
}

// Upper-cases a string in place and answers it. A "pointer" with nothing
// above its low word carries a single character there instead; the converted
// character comes back the same way. Double-byte characters are left alone.
LPSTR CharUpperA(LPSTR string) {
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(string);
    if ((value >> 16) == 0) {  // all upper bits: HIWORD alone would misread 64-bit pointers
        unsigned char character = static_cast<unsigned char>(LOBYTE(value));
        return reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(winhost::AnsiUpper(character)));
    }
    for (LPSTR at = string; *at != '\0';) {
        unsigned char c = static_cast<unsigned char>(*at);
        if (winhost::IsAnsiLeadByte(c) && at[1] != '\0') {
            at += 2;
            continue;
        }
        *at = static_cast<char>(winhost::AnsiUpper(c));
        ++at;
    }
    return string;
}
