// Text between the machine's code pages and the host's UTF-8, through iconv.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_CODEPAGE_H
#define WINHOST_INTERNAL_CODEPAGE_H

#include <string>

namespace winhost {

// ANSI (the machine's ANSI code page) to UTF-8 and back. A character that the
// target cannot hold becomes '?'.
std::string AnsiToUtf8(const std::string& ansi);
std::string Utf8ToAnsi(const std::string& utf8);

// Between the OEM and ANSI code pages of the machine.
std::string OemToAnsi(const std::string& oem);
std::string AnsiToOem(const std::string& ansi);

// True when byte is a lead byte of a double-byte character in the machine's
// ANSI code page.
bool IsAnsiLeadByte(unsigned char byte);

// Upper case of a single-byte character of the ANSI code page (the byte
// itself where it has none, and for every byte of a double-byte code page
// but the ASCII letters).
unsigned char AnsiUpper(unsigned char byte);

// Compares two ANSI strings without regard to case, as lstrcmpiA does for
// equality: double-byte characters compare exactly.
bool AnsiEqualNoCase(const std::string& left, const std::string& right);

}  // namespace winhost

#endif
