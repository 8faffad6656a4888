// wsprintfA: each conversion, flags, widths and the 1024-byte limit.
#include <array>
#include <string>

#include <gtest/gtest.h>

#include "win32.h"

namespace {

using Format = int (*)(char* buffer);

// A variable argument list cannot be kept in a table, so each case holds a captureless lambda,
// which converts to a plain function pointer and makes its own call.
struct FormatCase {
    const char* expected;
    Format format;
};

TEST(StringFormat, ConversionsFlagsAndWidthsAreFormattedAsWindowsDoes) {
    // Some results worth tracing: %hu keeps the low 16 bits, so 70000 - 65536 = 4464, and %hd
    // reads 65535 as -1. %05d pads after the sign, giving -0042. The smallest LONG is written as
    // -2147483647 - 1 because 2147483648 does not fit an int.
    const FormatCase cases[] = {
        {"-42", [](char* b) { return wsprintfA(b, "%d", -42); }},
        {"7", [](char* b) { return wsprintfA(b, "%i", 7); }},
        {"4294967295", [](char* b) { return wsprintfA(b, "%u", 0xFFFFFFFFu); }},
        {"-2147483648", [](char* b) { return wsprintfA(b, "%ld", static_cast<LONG>(-2147483647 - 1)); }},
        {"3000000000", [](char* b) { return wsprintfA(b, "%lu", static_cast<DWORD>(3000000000u)); }},
        {"beef", [](char* b) { return wsprintfA(b, "%x", 0xBEEFu); }},
        {"BEEF", [](char* b) { return wsprintfA(b, "%X", 0xBEEFu); }},
        {"deadbeef", [](char* b) { return wsprintfA(b, "%lx", static_cast<DWORD>(0xDEADBEEF)); }},
        {"DEADBEEF", [](char* b) { return wsprintfA(b, "%lX", static_cast<DWORD>(0xDEADBEEF)); }},
        {"00001234", [](char* b) { return wsprintfA(b, "%08lx", static_cast<DWORD>(0x1234)); }},
        {"0xff 0XFF", [](char* b) { return wsprintfA(b, "%#x %#X", 255u, 255u); }},
        {"   42|42   |-0042", [](char* b) { return wsprintfA(b, "%5d|%-5d|%05d", 42, 42, -42); }},
        {"007", [](char* b) { return wsprintfA(b, "%.3d", 7); }},
        {"4464 -1", [](char* b) { return wsprintfA(b, "%hu %hd", 70000u, 65535); }},
        {"A  B", [](char* b) { return wsprintfA(b, "%c%3c", 'A', 'B'); }},
        {"abc|ab|  abc|abc  |", [](char* b) { return wsprintfA(b, "%s|%.2s|%5s|%-5s|", "abc", "abc", "abc", "abc"); }},
        {"(null)", [](char* b) { return wsprintfA(b, "%s", static_cast<const char*>(nullptr)); }},
        {"100% done", [](char* b) { return wsprintfA(b, "100%% done"); }},
        {"C:\\KOVALT\\setup.kv: 2 of 7", [](char* b) { return wsprintfA(b, "%s\\%s: %u of %d", "C:\\KOVALT", "setup.kv", 2u, 7); }},
    };
    for (const FormatCase& test : cases) {
        std::array<char, 1100> buffer{};
        int stored = test.format(buffer.data());
        EXPECT_STREQ(buffer.data(), test.expected);
        // The return value counts the characters stored, without the terminating null.
        EXPECT_EQ(stored, static_cast<int>(std::string(test.expected).size())) << test.expected;
    }
}

TEST(StringFormat, OutputStopsAtTheBufferLimit) {
    // At most 1024 bytes are written, the null included, however long the
    // argument or the field width.
    const Format formats[] = {
        [](char* b) { return wsprintfA(b, "%s", std::string(2000, 'k').c_str()); },
        [](char* b) { return wsprintfA(b, "%2000d", 5); },
        [](char* b) { return wsprintfA(b, "%s%s", std::string(1000, 'k').c_str(), std::string(1000, 'k').c_str()); },
    };
    for (Format format : formats) {
        // Larger than the 2000 characters each format would give unshortened, so output that ran
        // past the limit would still land inside the array and be seen by the checks.
        std::array<char, 2100> buffer{};
        // The filler shows which bytes were touched: 1023 characters and the null take indexes 0
        // to 1023, so index 1024 must still hold '#'.
        buffer.fill('#');
        EXPECT_EQ(format(buffer.data()), 1023);
        EXPECT_EQ(buffer[1023], '\0');
        EXPECT_EQ(buffer[1024], '#');
        EXPECT_EQ(std::string(buffer.data()).size(), 1023u);
    }
}

TEST(StringFormat, VaListFormTakesTheSameArguments) {
    // wvsprintfA needs a va_list, which only a function with variable arguments can start, hence
    // the variadic lambda.
    auto format = [](char* buffer, const char* pattern, ...) {
        va_list arguments;
        va_start(arguments, pattern);
        int stored = wvsprintfA(buffer, pattern, arguments);
        va_end(arguments);
        return stored;
    };
    std::array<char, 64> buffer{};
    // Three characters of "crc", the equals sign and eight hex digits make 12.
    EXPECT_EQ(format(buffer.data(), "%s=%08lX", "crc", static_cast<DWORD>(0xCBF43926)), 12);
    EXPECT_STREQ(buffer.data(), "crc=CBF43926");
}

}  // namespace
