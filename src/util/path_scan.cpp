// Scans over path strings in the ANSI code page. Each steps with CharNextA,
// so the trail byte of a double-byte character (0x5C in code page 932) is
// never taken for a separator or for the byte searched.
#include "util.h"

char* FindSeparator(const char* text) {
    const char* at = text;
    while (*at != '\0' && !IsSeparator(static_cast<unsigned char>(*at))) at = CharNextA(at);
    return const_cast<char*>(at);
}

char* FindChar(const char* text, unsigned char byte) {
    const char* at = text;
    while (*at != '\0' && static_cast<unsigned char>(*at) != byte) at = CharNextA(at);
    return const_cast<char*>(at);
}

char* FindLastSeparator(const char* text) {
    const char* last = nullptr;
    for (const char* at = text; *at != '\0'; at = CharNextA(at)) {
        if (IsSeparator(static_cast<unsigned char>(*at))) last = at;
    }
    return const_cast<char*>(last);
}

char* FindLastChar(const char* text, unsigned char byte) {
    const char* last = nullptr;
    for (const char* at = text; *at != '\0'; at = CharNextA(at)) {
        if (static_cast<unsigned char>(*at) == byte) last = at;
    }
    return const_cast<char*>(last);
}

char* LastChar(const char* text) {
    const char* last = text;
    for (const char* at = text; *at != '\0'; at = CharNextA(at)) last = at;
    return const_cast<char*>(last);
}

int IsDriveLetter(int character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ? 1 : 0;
}

int IsSeparator(int character) { return character == '\\' || character == '/' ? 1 : 0; }

void AppendBackslash(char* path) {
    char* last = LastChar(path);
    if (IsSeparator(static_cast<unsigned char>(*last))) return;
    int length = lstrlenA(path);
    path[length] = '\\';
    path[length + 1] = '\0';
}
