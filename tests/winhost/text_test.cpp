// Stepping through ANSI text in single- and double-byte code pages, the OEM
// conversions and the lstr family.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

class Text : public MachineTest {
protected:
    void UseAnsiCodePage(unsigned codePage) const {
        SetMachineSetting("machine", "ansi_codepage", std::to_string(codePage));
    }
};

// "C:\" then the Shift JIS character 0x95 0x5C, then "\x", then a half-width
// katakana (one byte, 0xB1) and 'y'.
const char kJapanesePath[] = "C:\\\x95\x5C\\x\xB1y";

std::vector<int> CharacterStarts(const char* text) {
    std::vector<int> starts;
    for (const char* at = text; *at != '\0'; at = CharNextA(at)) starts.push_back(static_cast<int>(at - text));
    return starts;
}

struct SteppingCase {
    unsigned codePage;
    std::vector<int> starts;
};

TEST_F(Text, CharNextAndCharPrevStepOverDoubleByteCharactersWhole) {
    const SteppingCase cases[] = {
        {932, {0, 1, 2, 3, 5, 6, 7, 8}},      // 0x95 0x5C is one character; its trail byte is no backslash
        {1252, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // every byte is a character
    };
    for (const SteppingCase& test : cases) {
        UseAnsiCodePage(test.codePage);
        EXPECT_EQ(CharacterStarts(kJapanesePath), test.starts) << test.codePage;

        // Backwards from the terminating null, CharPrevA visits the same starts.
        std::vector<int> backwards;
        const char* end = kJapanesePath + std::strlen(kJapanesePath);
        for (const char* at = end; at != kJapanesePath;) {
            at = CharPrevA(kJapanesePath, at);
            backwards.insert(backwards.begin(), static_cast<int>(at - kJapanesePath));
        }
        EXPECT_EQ(backwards, test.starts) << test.codePage;
    }
}

TEST_F(Text, CharNextStaysAtTheNullAndCharPrevAtTheStart) {
    UseAnsiCodePage(932);
    const char text[] = "a\x95";  // a lead byte cut off by the null
    EXPECT_EQ(CharNextA(text + 1), text + 2);
    EXPECT_EQ(CharNextA(text + 2), text + 2);
    EXPECT_EQ(CharPrevA(text, text), text);
}

TEST_F(Text, IsDBCSLeadByteFollowsTheAnsiCodePage) {
    struct Case {
        unsigned codePage;
        BYTE byte;
        BOOL lead;
    };
    const Case cases[] = {
        {1252, 0x81, FALSE}, {1252, 0x95, FALSE}, {1252, 0xE0, FALSE}, {932, 0x81, TRUE}, {932, 0x9F, TRUE},
        {932, 0xE0, TRUE},   {932, 0xFC, TRUE},   {932, 0x5C, FALSE},  {932, 0xA1, FALSE}, {932, 0xDF, FALSE},
        {932, 0x41, FALSE},
    };
    for (const Case& test : cases) {
        UseAnsiCodePage(test.codePage);
        EXPECT_EQ(IsDBCSLeadByte(test.byte), test.lead) << test.codePage << " " << int(test.byte);
    }
}

TEST_F(Text, OemAndAnsiConvertBothWaysInPlace) {
    struct Case {
        const char* oem;
        const char* ansi;
    };
    const Case cases[] = {
        {"\x81", "\xFC"},                          // u with diaeresis
        {"M\x81ller \x84\x9A\xE1", "M\xFCller \xE4\xDC\xDF"},  // ä Ü ß
        {"plain.txt", "plain.txt"},
    };
    for (const Case& test : cases) {
        std::array<char, 64> buffer{};
        std::strcpy(buffer.data(), test.oem);
        ASSERT_TRUE(OemToCharA(buffer.data(), buffer.data()));
        EXPECT_STREQ(buffer.data(), test.ansi);
        ASSERT_TRUE(CharToOemA(buffer.data(), buffer.data()));
        EXPECT_STREQ(buffer.data(), test.oem);

        std::array<char, 64> other{};
        ASSERT_TRUE(OemToCharA(test.oem, other.data()));
        EXPECT_STREQ(other.data(), test.ansi);
    }
}

TEST_F(Text, OemToCharNeverWritesPastTheSourceLength) {
    // OEM 437's alpha needs two bytes in 932: the result stops short instead
    // of running past a destination sized like the source.
    UseAnsiCodePage(932);
    char buffer[] = "ab\xE0";
    ASSERT_TRUE(OemToCharA(buffer, buffer));
    EXPECT_STREQ(buffer, "ab");
}

TEST_F(Text, LstrcmpiComparesWithoutRegardToCase) {
    struct Case {
        unsigned codePage;
        const char* left;
        const char* right;
        int order;
    };
    const Case cases[] = {
        {1252, "kovalt", "KOVALT", 0},
        {1252, "\xE9t\xE9", "\xC9T\xC9", 0},          // été, ÉTÉ
        {1252, "M\xFCller", "M\xDCLLER", 0},          // Müller
        {1252, "\xE0", "a", 1},                       // an accent is a different letter
        {1252, "abc", "ABD", -1},
        {1252, "Zeta", "alpha", 1},
        {1252, "", "a", -1},
        {1252, "ab", "a", 1},
        {932, "\x83\x61", "\x83\x41", 1},             // trail bytes are not letters
        {932, "\x95\x5Cx", "\x95\x5CX", 0},
    };
    for (const Case& test : cases) {
        UseAnsiCodePage(test.codePage);
        EXPECT_EQ(lstrcmpiA(test.left, test.right), test.order) << test.left << " / " << test.right;
        EXPECT_EQ(lstrcmpiA(test.right, test.left), -test.order) << test.right << " / " << test.left;
    }
}

TEST_F(Text, LstrcpynCopiesAtMostOneLessThanItsCountAndTerminates) {
    struct Case {
        const char* source;
        int maxLength;
        std::string expected;  // the buffer's first eight bytes afterwards
    };
    const Case cases[] = {
        {"abcdef", 4, std::string("abc\0#####", 8)},
        {"abc", 8, std::string("abc\0####", 8)},
        {"abc", 1, std::string("\0#######", 8)},
        {"abc", 0, std::string("########", 8)},
    };
    for (const Case& test : cases) {
        std::array<char, 8> buffer{};
        buffer.fill('#');
        EXPECT_EQ(lstrcpynA(buffer.data(), test.source, test.maxLength), buffer.data());
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), test.expected) << test.source << " " << test.maxLength;
    }
}

TEST_F(Text, LstrCallsCopyConcatenateAndMeasure) {
    std::array<char, 32> buffer{};
    EXPECT_EQ(lstrcpyA(buffer.data(), "C:\\KOVALT"), buffer.data());
    EXPECT_EQ(lstrcatA(buffer.data(), "\\setup.kv"), buffer.data());
    EXPECT_STREQ(buffer.data(), "C:\\KOVALT\\setup.kv");
    EXPECT_EQ(lstrlenA(buffer.data()), 18);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}

TEST_F(Text, CharUpperConvertsStringsInPlaceAndSingleCharacters) {
    char latin[] = "stra\xDF" "e \xE9t\xE9 42";
    EXPECT_EQ(CharUpperA(latin), latin);
    EXPECT_STREQ(latin, "STRA\xDF" "E \xC9T\xC9 42");  // ß has no one-letter capital
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(0xE9)))), 0xC9u);

    UseAnsiCodePage(932);
    char japanese[] = "\x83\x61x\x95\x5Cy";
    CharUpperA(japanese);
    EXPECT_STREQ(japanese, "\x83\x61X\x95\x5CY");
}

}  // namespace
