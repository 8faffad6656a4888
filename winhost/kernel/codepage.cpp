// Conversions between the machine's ANSI and OEM code pages and the host's
// UTF-8, through iconv. Code pages are named to iconv as "CP<number>"; the
// double-byte lead-byte ranges are known here for the code pages Windows has.
#include "codepage.h"

#include <iconv.h>
#include <locale.h>

#include <array>
#include <cerrno>
#include <cwctype>
#include <map>
#include <string>

#include "machine.h"

namespace winhost {

bool IsAscii(const char* text, size_t length) {
    for (size_t at = 0; at < length; ++at) {
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    }
    return true;
}

namespace {

std::string IconvName(unsigned codePage) { return "CP" + std::to_string(codePage); }

bool IsAscii(const std::string& text) { return winhost::IsAscii(text.data(), text.size()); }

// One converter per pair of code pages for the life of the process: opening
// one loads iconv's conversion module, far dearer than a conversion.
struct Converters {
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~Converters() {
        for (auto& [pair, converter] : open) {
            if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
        }
    }
};

iconv_t Converter(const std::string& from, const std::string& to) {
    static Converters converters;
    auto found = converters.open.find({from, to});
    if (found != converters.open.end()) return found->second;
    iconv_t converter = iconv_open(to.c_str(), from.c_str());
    converters.open[{from, to}] = converter;
    return converter;
}

// Converts text one character at a time where iconv refuses one, so that a
// character the target cannot hold becomes '?' and the rest goes through.
// ASCII text never comes here: it is the same in every code page.
std::string Convert(const std::string& text, const std::string& from, const std::string& to) {
    iconv_t converter = Converter(from, to);
    if (converter == reinterpret_cast<iconv_t>(-1)) return text;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string result;
    std::array<char, 256> chunk{};
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* out = chunk.data();
        size_t outLeft = chunk.size();
        size_t status = iconv(converter, &in, &inLeft, &out, &outLeft);
        result.append(chunk.data(), chunk.size() - outLeft);
        if (status == static_cast<size_t>(-1) && errno != E2BIG) {
            // An unconvertible or incomplete sequence: show '?' and step over
            // one input character (a whole UTF-8 sequence when that is the source).
            result.push_back('?');
            size_t step = 1;
            if (from == "UTF-8") {
                while (step < inLeft && (static_cast<unsigned char>(in[step]) & 0xC0) == 0x80) ++step;
            } else if (IsAnsiLeadByte(static_cast<unsigned char>(*in)) && inLeft > 1) {
                step = 2;
            }
            in += step;
            inLeft -= step;
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return result;
}

struct UpperTable {
    unsigned codePage = 0;
    std::array<unsigned char, 256> upper{};
};

UpperTable upperTable;

// Upper case of a character in Unicode. The process's own locale is "C",
// which knows only ASCII letters, so a UTF-8 locale is asked instead.
wint_t ToUpperWide(wint_t wide) {
    static locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (unicode == static_cast<locale_t>(nullptr)) return std::towupper(wide);
    return towupper_l(wide, unicode);
}

void BuildUpperTable(unsigned codePage) {
    upperTable.codePage = codePage;
    for (int byte = 0; byte < 256; ++byte) upperTable.upper[byte] = static_cast<unsigned char>(byte);
    for (int byte = 'a'; byte <= 'z'; ++byte) upperTable.upper[byte] = static_cast<unsigned char>(byte - 32);
    bool doubleByte = false;
    for (int byte = 0x80; byte < 256; ++byte) doubleByte |= IsAnsiLeadByte(static_cast<unsigned char>(byte));
    if (doubleByte) return;
    iconv_t toWide = iconv_open("WCHAR_T", IconvName(codePage).c_str());
    iconv_t fromWide = iconv_open(IconvName(codePage).c_str(), "WCHAR_T");
    if (toWide != reinterpret_cast<iconv_t>(-1) && fromWide != reinterpret_cast<iconv_t>(-1)) {
        for (int byte = 0x80; byte < 256; ++byte) {
            char source = static_cast<char>(byte);
            wchar_t wide = 0;
            char* in = &source;
            size_t inLeft = 1;
            char* out = reinterpret_cast<char*>(&wide);
            size_t outLeft = sizeof(wide);
            if (iconv(toWide, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) continue;
            wchar_t upper = static_cast<wchar_t>(ToUpperWide(static_cast<wint_t>(wide)));
            if (upper == wide) continue;
            char target = 0;
            in = reinterpret_cast<char*>(&upper);
            inLeft = sizeof(upper);
            out = &target;
            outLeft = 1;
            if (iconv(fromWide, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && outLeft == 0) {
                upperTable.upper[byte] = static_cast<unsigned char>(target);
            }
        }
    }
    if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
    if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
}

}  // namespace

// Most texts are ASCII: they pass before the machine's code pages are asked.
std::string AnsiToUtf8(const std::string& ansi) {
    if (IsAscii(ansi)) return ansi;
    return Convert(ansi, IconvName(Machine().ansiCodePage), "UTF-8");
}

std::string Utf8ToAnsi(const std::string& utf8) {
    if (IsAscii(utf8)) return utf8;
    return Convert(utf8, "UTF-8", IconvName(Machine().ansiCodePage));
}

std::string OemToAnsi(const std::string& oem) {
    if (IsAscii(oem)) return oem;
    return Convert(oem, IconvName(Machine().oemCodePage), IconvName(Machine().ansiCodePage));
}

std::string AnsiToOem(const std::string& ansi) {
    if (IsAscii(ansi)) return ansi;
    return Convert(ansi, IconvName(Machine().ansiCodePage), IconvName(Machine().oemCodePage));
}

bool IsAnsiLeadByteBeyondAscii(unsigned char byte) {
    if (byte < 0x81) return false;
    switch (Machine().ansiCodePage) {
        case 932:  // Japanese (Shift JIS)
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:  // Simplified Chinese
        case 949:  // Korean
        case 950:  // Traditional Chinese
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

unsigned char AnsiUpperBeyondAscii(unsigned char byte) {
    // The table holds only the ASCII letters' upper case below 0x80.
    if (byte < 0x80) return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - 32) : byte;
    unsigned codePage = Machine().ansiCodePage;
    if (upperTable.codePage != codePage) BuildUpperTable(codePage);
    return upperTable.upper[byte];
}

bool AnsiEqualNoCase(const std::string& left, const std::string& right) {
    if (left.size() != right.size()) return false;
    for (size_t at = 0; at < left.size(); ++at) {
        unsigned char a = static_cast<unsigned char>(left[at]);
        unsigned char b = static_cast<unsigned char>(right[at]);
        if (IsAnsiLeadByte(a)) {
            if (a != b || at + 1 >= left.size() || left[at + 1] != right[at + 1]) return false;
            ++at;
            continue;
        }
        if (AnsiUpper(a) != AnsiUpper(b)) return false;
    }
    return true;
}

}  // namespace winhost
