// MultiByteToWideChar and WideCharToMultiByte: text between UTF-16 and a
// code page (the machine's ANSI or OEM one, UTF-8, or another Windows code
// page by number). UTF-8 is decoded and encoded here; the other code pages go
// through iconv one character at a time, so that each character the target
// lacks can be told apart.
#include <iconv.h>

#include <cstring>
#include <string>

#include "machine.h"
#include "win32.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kDefaultChar = '?';  // the default character of every code page the machine may have
constexpr size_t kLongestCharacter = 4;

// The iconv name of a code page, "" when iconv knows no such code page.
std::string CodePageName(UINT codePage) {
    if (codePage == CP_ACP) codePage = winhost::Machine().ansiCodePage;
    if (codePage == CP_OEMCP) codePage = winhost::Machine().oemCodePage;
    std::string name = codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
    iconv_t probe = iconv_open("UTF-32LE", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) return "";
    iconv_close(probe);
    return name;
}

// One iconv converter for the length of a call.
struct Converter {
    iconv_t handle;
    Converter(const std::string& to, const std::string& from) : handle(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (handle != reinterpret_cast<iconv_t>(-1)) iconv_close(handle);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
};

// Decodes one UTF-8 sequence at text; answers its length in bytes (at least
// 1) and sets valid to false for a byte that starts no well-formed sequence
// (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(const unsigned char* text, size_t left, char32_t& character, bool& valid) {
    valid = false;
    character = kReplacement;
    unsigned char lead = text[0];
    if (lead < 0x80) {
        character = lead;
        valid = true;
        return 1;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4) return 1;
    char32_t value = lead & (0x7F >> length);
    for (size_t at = 1; at < length; ++at) {
        if (at >= left || (text[at] & 0xC0) != 0x80) return at;
        value = (value << 6) | (text[at] & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kSmallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return length;
    character = value;
    valid = true;
    return length;
}

std::string EncodeUtf8(char32_t c) {
    std::string bytes;
    if (c < 0x80) {
        bytes.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return bytes;
}

void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
        return;
    }
    c -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

// Converts one character of a code page to Unicode through iconv; answers the
// bytes it took, 0 when the bytes at text are no character of it.
size_t DecodeCodePage(Converter& converter, const char* text, size_t left, char32_t& character) {
    for (size_t length = 1; length <= left && length <= 2; ++length) {
        iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(text);
        size_t inLeft = length;
        char32_t value = 0;
        char* out = reinterpret_cast<char*>(&value);
        size_t outLeft = sizeof(value);
        if (iconv(converter.handle, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) && inLeft == 0 &&
            outLeft == 0) {
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
            character = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<char32_t>(bytes[3]) << 24);
            return length;
        }
    }
    return 0;
}

// The bytes of one character in a code page, "" when it has none for it.
std::string EncodeCodePage(Converter& converter, char32_t c) {
    unsigned char source[4] = {static_cast<unsigned char>(c), static_cast<unsigned char>(c >> 8),
                               static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 24)};
    iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
    char* in = reinterpret_cast<char*>(source);
    size_t inLeft = sizeof(source);
    char target[kLongestCharacter] = {};
    char* out = target;
    size_t outLeft = sizeof(target);
    if (iconv(converter.handle, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return "";
    return std::string(target, sizeof(target) - outLeft);
}

int Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

}  // namespace

// Answers the UTF-16 units written (or, with cchWideChar 0, needed),
// counting the terminating null when cbMultiByte is -1; 0 on failure with
// the reason in GetLastError. A byte sequence that is no character becomes
// U+FFFD, or fails the call with MB_ERR_INVALID_CHARS.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    if (lpMultiByteStr == nullptr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (lpWideCharStr == nullptr && cchWideChar != 0) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD allowed = CodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : MB_PRECOMPOSED | MB_ERR_INVALID_CHARS;
    if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
    std::string name = CodePageName(CodePage);
    if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);

    size_t length = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(lpMultiByteStr);
    Converter converter("UTF-32LE", name);
    std::u16string wide;
    for (size_t at = 0; at < length;) {
        char32_t character = kReplacement;
        size_t step = 1;
        bool valid = true;
        if (name == "UTF-8") {
            step = DecodeUtf8(bytes + at, length - at, character, valid);
        } else if (bytes[at] < 0x80) {
            character = bytes[at];
        } else {
            step = DecodeCodePage(converter, lpMultiByteStr + at, length - at, character);
            valid = step != 0;
            if (!valid) step = 1;
        }
        if (!valid && (dwFlags & MB_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
        AppendUtf16(wide, valid ? character : kReplacement);
        at += step;
    }
    if (cchWideChar == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<size_t>(cchWideChar)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

// Answers the bytes written (or, with cbMultiByte 0, needed), counting the
// terminating null when cchWideChar is -1; 0 on failure with the reason in
// GetLastError. A character the code page lacks becomes lpDefaultChar's
// first byte, else the code page's default character '?', and sets
// *lpUsedDefaultChar; for UTF-8 both must be null and an unpaired surrogate
// becomes U+FFFD (or fails the call with WC_ERR_INVALID_CHARS).
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (lpWideCharStr == nullptr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (lpMultiByteStr == nullptr && cbMultiByte != 0) ||
        static_cast<const void*>(lpMultiByteStr) == static_cast<const void*>(lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    bool utf8 = CodePage == CP_UTF8;
    if (utf8 && (lpDefaultChar != nullptr || lpUsedDefaultChar != nullptr)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD allowed = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    if ((dwFlags & ~allowed) != 0) return Fail(ERROR_INVALID_FLAGS);
    std::string name = CodePageName(CodePage);
    if (name.empty()) return Fail(ERROR_INVALID_PARAMETER);

    size_t length = 0;
    if (cchWideChar == -1) {
        while (lpWideCharStr[length] != 0) ++length;
        ++length;
    } else {
        length = static_cast<size_t>(cchWideChar);
    }
    std::string defaultChar(1, lpDefaultChar != nullptr && *lpDefaultChar != '\0' ? *lpDefaultChar : kDefaultChar);
    Converter converter(name, "UTF-32LE");
    bool usedDefault = false;
    std::string text;
    for (size_t at = 0; at < length; ++at) {
        char32_t c = lpWideCharStr[at];
        bool paired = c >= 0xD800 && c <= 0xDBFF && at + 1 < length && lpWideCharStr[at + 1] >= 0xDC00 &&
                      lpWideCharStr[at + 1] <= 0xDFFF;
        if (paired) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lpWideCharStr[at + 1] - 0xDC00);
            ++at;
        }
        bool lone = !paired && c >= 0xD800 && c <= 0xDFFF;
        if (utf8) {
            if (lone && (dwFlags & WC_ERR_INVALID_CHARS) != 0) return Fail(ERROR_NO_UNICODE_TRANSLATION);
            text += EncodeUtf8(lone ? kReplacement : c);
            continue;
        }
        std::string bytes = c < 0x80 ? std::string(1, static_cast<char>(c)) : lone ? "" : EncodeCodePage(converter, c);
        if (bytes.empty()) {
            bytes = defaultChar;
            usedDefault = true;
        }
        text += bytes;
    }
    if (lpUsedDefaultChar != nullptr) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(text.size());
    if (text.size() > static_cast<size_t>(cbMultiByte)) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(lpMultiByteStr, text.data(), text.size());
    return static_cast<int>(text.size());
}
