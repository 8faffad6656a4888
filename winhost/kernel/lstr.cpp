// The lstr family: lengths, copies, concatenation and the case-blind compare
// of null-terminated ANSI strings. Like Windows, each copy trusts the caller's
// buffer size except lstrcpynA, which is bounded by its count.
#include <cstring>

#include "codepage.h"
#include "win32.h"

// Answers -1, 0 or 1 as string1 sorts before, equal to or after string2.
// Single-byte characters compare by their upper-case bytes in the ANSI code
// page and double-byte characters by their bytes. Windows orders linguistically;
// the system relies only on equality and a plain, stable order, which this
// gives. A null string sorts before every other string.
int lstrcmpiA(LPCSTR string1, LPCSTR string2) {
    if (string1 == nullptr || string2 == nullptr) {
        if (string1 == string2) return 0;
        return string1 == nullptr ? -1 : 1;
    }
    for (size_t at = 0;; ++at) {
        unsigned char a = static_cast<unsigned char>(string1[at]);
        unsigned char b = static_cast<unsigned char>(string2[at]);
        if (winhost::IsAnsiLeadByte(a) && a == b && string1[at + 1] != '\0') {
            unsigned char trailA = static_cast<unsigned char>(string1[at + 1]);
            unsigned char trailB = static_cast<unsigned char>(string2[at + 1]);
            if (trailA != trailB) return trailA < trailB ? -1 : 1;
            ++at;
            continue;
        }
        unsigned char upperA = winhost::IsAnsiLeadByte(a) ? a : winhost::AnsiUpper(a);
        unsigned char upperB = winhost::IsAnsiLeadByte(b) ? b : winhost::AnsiUpper(b);
        if (upperA != upperB) return upperA < upperB ? -1 : 1;
        if (a == '\0') return 0;
    }
}

// Answers the length in bytes; 0 for a null pointer.
int lstrlenA(LPCSTR string) {
    if (string == nullptr) return 0;
    return static_cast<int>(std::strlen(string));
}

// Answers destination, or null when either pointer is null.
LPSTR lstrcpyA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    std::memmove(destination, source, std::strlen(source) + 1);
    return destination;
}

// Copies at most maxLength - 1 bytes and always terminates the copy; a
// maxLength of 0 or less writes nothing. Answers destination, or null when
// either pointer is null.
LPSTR lstrcpynA(LPSTR destination, LPCSTR source, int maxLength) {
    if (destination == nullptr || source == nullptr) return nullptr;
    if (maxLength <= 0) return destination;
    size_t limit = static_cast<size_t>(maxLength) - 1;
    // The source need not be terminated within the count: strnlen reads no
    // further than it.
    size_t length = strnlen(source, limit);
    std::memmove(destination, source, length);
    destination[length] = '\0';
    return destination;
}

// Answers destination, or null when either pointer is null.
LPSTR lstrcatA(LPSTR destination, LPCSTR source) {
    if (destination == nullptr || source == nullptr) return nullptr;
    std::memmove(destination + std::strlen(destination), source, std::strlen(source) + 1);
    return destination;
}
