// Text between the machine's code pages and the host's UTF-8, through iconv.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_CODEPAGE_H
#define WINHOST_INTERNAL_CODEPAGE_H

#include <cstddef>
#include <string>

namespace winhost {

// Windows' ANSI and OEM code pages and UTF-8 all hold ASCII as it is: text
// of ASCII alone needs no conversion between them.
bool IsAscii(const char* text, size_t length);

// ANSI (the machine's ANSI code page) to UTF-8 and back. A character that the
// target cannot hold becomes '?'.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// Between the OEM and ANSI code pages of the machine.
std::string OemToAnsi(const std::string& oem);
std::string AnsiToOem(const std::string& ansi);

// The two below for bytes past ASCII, where the machine's code page decides.
bool IsAnsiLeadByteBeyondAscii(unsigned char byte);
unsigned char AnsiUpperBeyondAscii(unsigned char byte);

// True when byte is a lead byte of a double-byte character in the machine's
// ANSI code page. No code page has a lead byte below 0x81: names of plain
// ASCII, which are most names, never need the machine's code page, and are
// walked a character at a time.
inline bool IsAnsiLeadByte(unsigned char byte) { return byte >= 0x81 && IsAnsiLeadByteBeyondAscii(byte); }

// Upper case of a single-byte character of the ANSI code page (the byte
// itself where it has none, and for every byte of a double-byte code page
// but the ASCII letters). Below 0x80 every ANSI code page is ASCII.
inline unsigned char AnsiUpper(unsigned char byte) {
    if (byte >= 0x80) return AnsiUpperBeyondAscii(byte);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
}

// Compares two ANSI strings without regard to case, as lstrcmpiA does for
// equality: double-byte characters compare exactly.
bool AnsiEqualNoCase(const std::string& left, const std::string& right);

}  // namespace winhost

#endif
