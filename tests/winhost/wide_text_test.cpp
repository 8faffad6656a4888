// MultiByteToWideChar and WideCharToMultiByte: UTF-8 and the machine's code
// pages to UTF-16 and back, the default character for what a code page
// lacks, and the documented failures.
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

class WideText : public MachineTest {
protected:
    // The whole result of a conversion of a NUL-terminated text, its NUL left
    // out; "<fail N>" with GetLastError when the call fails.
    static std::u16string ToWide(UINT codePage, const std::string& text, DWORD flags = 0) {
        WCHAR buffer[64] = {};
        SetLastError(0);
        int length = MultiByteToWideChar(codePage, flags, text.c_str(), -1, buffer, 64);
        if (length == 0) return u"<fail " + Number(GetLastError()) + u">";
        return std::u16string(buffer, static_cast<size_t>(length - 1));
    }

    static std::string FromWide(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr,
                                LPCSTR defaultChar = nullptr) {
        char buffer[64] = {};
        SetLastError(0);
        int length = WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer, 64, defaultChar, usedDefault);
        if (length == 0) return "<fail " + std::to_string(GetLastError()) + ">";
        return std::string(buffer, static_cast<size_t>(length - 1));
    }

    static std::u16string Number(DWORD value) {
        std::string digits = std::to_string(value);
        return std::u16string(digits.begin(), digits.end());
    }
};

struct ToWideCase {
    UINT codePage;
    std::string text;
    DWORD flags;
    std::u16string wide;
};

TEST_F(WideText, MultiByteToWideCharDecodesEachCodePage) {
    const ToWideCase cases[] = {
        {CP_UTF8, "na\xC3\xAFve.txt", 0, u"na\u00EFve.txt"},
        {CP_UTF8, "\xE6\x97\xA5\xF0\x9F\x98\x80", 0, u"\u65E5\xD83D\xDE00"},  // a character past U+FFFF is a pair
        {CP_UTF8, "a\xC3(b", 0, u"a\uFFFD(b"},                                // a sequence cut short
        {CP_UTF8, "\xC0\xAF", 0, u"\uFFFD"},                                  // an overlong '/' is no '/'
        {CP_UTF8, "\xED\xA0\x80", 0, u"\uFFFD"},                              // an encoded surrogate
        {CP_UTF8, "a\xC3(b", MB_ERR_INVALID_CHARS, u"<fail 1113>"},
        {CP_ACP, "na\xEFve \x80", 0, u"na\u00EFve \u20AC"},  // code page 1252
        {CP_OEMCP, "na\x8Bve", 0, u"na\u00EFve"},            // code page 437
        {1253, "\xC1", 0, u"\u0391"},
        {CP_UTF8, "a", 0x4, u"<fail 1004>"},  // only MB_ERR_INVALID_CHARS goes with UTF-8
        {12345, "a", 0, u"<fail 87>"},
    };
    for (const ToWideCase& test : cases) EXPECT_TRUE(ToWide(test.codePage, test.text, test.flags) == test.wide) << test.text;
}

struct FromWideCase {
    UINT codePage;
    std::u16string wide;
    std::string text;
    BOOL usedDefault;
};

TEST_F(WideText, WideCharToMultiByteEncodesAndFallsBackToTheDefaultCharacter) {
    const FromWideCase cases[] = {
        {CP_ACP, u"na\u00EFve", "na\xEFve", FALSE},
        {CP_ACP, u"\u65E5\u672C.txt", "??.txt", TRUE},  // 1252 has no CJK characters
        {CP_ACP, u"a\xD800", "a?", TRUE},                // an unpaired surrogate
        {CP_OEMCP, u"na\u00EFve", "na\x8Bve", FALSE},
        {CP_OEMCP, u"\u00E3", "?", TRUE},  // 437 has no a with tilde
    };
    for (const FromWideCase& test : cases) {
        BOOL used = 2;
        EXPECT_EQ(FromWide(test.codePage, test.wide, &used), test.text) << test.text;
        EXPECT_EQ(used, test.usedDefault) << test.text;
    }
    EXPECT_EQ(FromWide(CP_ACP, u"\u65E5.txt", nullptr, "_"), "_.txt");
    EXPECT_EQ(FromWide(CP_UTF8, u"\u65E5\xD83D\xDE00"), "\xE6\x97\xA5\xF0\x9F\x98\x80");
    EXPECT_EQ(FromWide(CP_UTF8, u"a\xDC00"), "a\xEF\xBF\xBD");
}

TEST_F(WideText, DoubleByteAnsiCodePage) {
    SetMachineSetting("machine", "ansi_codepage", "932");
    EXPECT_EQ(FromWide(CP_ACP, u"\u65E5\u672C"), "\x93\xFA\x96\x7B");
    EXPECT_TRUE(ToWide(CP_ACP, "\x93\xFA\x96\x7B\xB1") == u"\u65E5\u672C\uFF71");
}

TEST_F(WideText, SizesBuffersAndArguments) {
    const char* text = "caf\xC3\xA9";
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5);  // the NUL counts
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 3, nullptr, 0), 3);   // a length given: no NUL
    WCHAR small[4];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, 0, small, 4), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const WCHAR wide[] = u"caf\u00E9";
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr), 6);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 5);
    char narrow[3];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    BOOL used = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, 3, nullptr, &used), 0);  // UTF-8 has no default character
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
