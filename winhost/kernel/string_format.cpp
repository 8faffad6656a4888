// wvsprintfA and wsprintfA: Windows' own small formatter. It knows
// %[-][#][0][width][.precision][l|h]type with the types c, d, i, u, x, X, s
// and %%, no floating point, and writes at most 1024 bytes, the null included.
// Wide-character conversions (%S, %ls, %lc) are not known here.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "win32.h"

namespace {

constexpr size_t kOutputLimit = 1024;  // bytes written at most, the null included

// The output under construction; every append is bounded by the limit.
struct Output {
    LPSTR buffer;
    size_t length = 0;

    bool Full() const { return length >= kOutputLimit - 1; }
    void Put(char c) {
        if (!Full()) buffer[length++] = c;
    }
    void Repeat(char c, size_t count) {
        for (size_t i = 0; i < count && !Full(); ++i) Put(c);
    }
    void Append(const char* text, size_t count) {
        for (size_t i = 0; i < count && !Full(); ++i) Put(text[i]);
    }
};

struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    bool alternate = false;
    size_t width = 0;
    bool hasPrecision = false;
    size_t precision = 0;
};

// Puts text padded to the conversion's width.
void PutField(Output& out, const Conversion& spec, const char* prefix, const char* text, size_t length,
              char pad) {
    size_t prefixLength = std::strlen(prefix);
    size_t used = prefixLength + length;
    size_t padding = spec.width > used ? spec.width - used : 0;
    if (!spec.leftAlign && pad == ' ') out.Repeat(' ', padding);
    out.Append(prefix, prefixLength);
    if (!spec.leftAlign && pad == '0') out.Repeat('0', padding);
    out.Append(text, length);
    if (spec.leftAlign) out.Repeat(' ', padding);
}

void PutNumber(Output& out, const Conversion& spec, char type, int64_t value) {
    bool negative = false;
    uint64_t magnitude = 0;
    if ((type == 'd' || type == 'i') && value < 0) {
        negative = true;
        magnitude = static_cast<uint64_t>(-value);
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    const char* digits = type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned base = (type == 'x' || type == 'X') ? 16 : 10;

    std::array<char, 32> reversed{};
    size_t count = 0;
    do {
        reversed[count++] = digits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);

    // The precision of a number is its least count of digits.
    std::array<char, 32 + kOutputLimit> text{};
    size_t length = 0;
    size_t wanted = spec.hasPrecision ? std::min(spec.precision, kOutputLimit) : 0;
    while (length + count < wanted) text[length++] = '0';
    while (count > 0) text[length++] = reversed[--count];

    const char* prefix = "";
    if (negative) prefix = "-";
    else if (spec.alternate && type == 'x') prefix = "0x";
    else if (spec.alternate && type == 'X') prefix = "0X";
    PutField(out, spec, prefix, text.data(), length, spec.zeroPad && !spec.leftAlign ? '0' : ' ');
}

}  // namespace

// Answers the number of characters stored in output, the null excluded.
int wvsprintfA(LPSTR output, LPCSTR format, va_list arguments) {
    if (output == nullptr) return 0;
    Output out{output};
    if (format == nullptr) {
        output[0] = '\0';
        return 0;
    }
    for (const char* at = format; *at != '\0' && !out.Full(); ++at) {
        if (*at != '%') {
            out.Put(*at);
            continue;
        }
        const char* start = at++;
        Conversion spec;
        for (;; ++at) {
            if (*at == '-') spec.leftAlign = true;
            else if (*at == '0') spec.zeroPad = true;
            else if (*at == '#') spec.alternate = true;
            else break;
        }
        for (; *at >= '0' && *at <= '9'; ++at) spec.width = std::min<size_t>(spec.width * 10 + (*at - '0'), kOutputLimit);
        if (*at == '.') {
            spec.hasPrecision = true;
            for (++at; *at >= '0' && *at <= '9'; ++at) {
                spec.precision = std::min<size_t>(spec.precision * 10 + (*at - '0'), kOutputLimit);
            }
        }
        // LONG is as wide as int; a short arrives as an int and is cut back.
        bool isShort = *at == 'h';
        if (*at == 'l' || *at == 'h') ++at;
        char type = *at;
        switch (type) {
            case 'd':
            case 'i': {
                int value = va_arg(arguments, int);
                PutNumber(out, spec, type, isShort ? static_cast<short>(value) : value);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                unsigned value = va_arg(arguments, unsigned);
                PutNumber(out, spec, type, isShort ? static_cast<unsigned short>(value) : value);
                break;
            }
            case 'c': {
                char character = static_cast<char>(va_arg(arguments, int));
                PutField(out, spec, "", &character, 1, ' ');
                break;
            }
            case 's': {
                const char* text = va_arg(arguments, const char*);
                if (text == nullptr) text = "(null)";
                size_t length = 0;
                while (text[length] != '\0' && (!spec.hasPrecision || length < spec.precision)) ++length;
                PutField(out, spec, "", text, length, ' ');
                break;
            }
            case '\0':
                // A lone '%' at the end: copied as it stands.
                out.Append(start, static_cast<size_t>(at - start));
                --at;
                break;
            default:
                // '%%' gives '%'; another unknown type gives itself.
                out.Put(type);
                break;
        }
    }
    output[out.length] = '\0';
    return static_cast<int>(out.length);
}

// Answers the number of characters stored in output, the null excluded.
int wsprintfA(LPSTR output, LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int stored = wvsprintfA(output, format, arguments);
    va_end(arguments);
    return stored;
}
