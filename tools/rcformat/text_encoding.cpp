// Code-page text to UTF-16LE through iconv, and little-endian appends.
#include "text_encoding.h"

#include <iconv.h>

#include <array>

namespace rcformat {

// An unknown code page returns before out is cleared. When the text itself is refused, out keeps
// what was converted up to that point.
bool ToUtf16(const std::string& text, unsigned codePage, std::u16string& out) {
    std::string from = codePage == 65001 ? "UTF-8" : "CP" + std::to_string(codePage);
    iconv_t converter = iconv_open("UTF-16LE", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    bool ok = true;
    while (inLeft > 0) {
        std::array<char, 512> chunk{};
        char* put = chunk.data();
        size_t outLeft = chunk.size();
        // iconv advances in and inLeft itself, so each round resumes where the last stopped, with
        // up to 256 UTF-16 units per chunk.
        size_t status = iconv(converter, &in, &inLeft, &put, &outLeft);
        size_t produced = chunk.size() - outLeft;
        for (size_t at = 0; at + 2 <= produced; at += 2) {
            out.push_back(static_cast<char16_t>(static_cast<uint8_t>(chunk[at]) |
                                                (static_cast<uint8_t>(chunk[at + 1]) << 8)));
        }
        // A full chunk also reports -1, so the status alone is no failure. Only a round that
        // produced nothing is; bad input after good text therefore fails one round later.
        if (status == static_cast<size_t>(-1) && put == chunk.data()) {
            ok = false;
            break;
        }
    }
    iconv_close(converter);
    return ok;
}

// Low byte first: 0x1234 is appended as 34 12.
void PutWord(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutDword(Bytes& out, uint32_t value) {
    PutWord(out, static_cast<uint16_t>(value));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

void PutUtf16(Bytes& out, const std::u16string& text, bool terminate) {
    for (char16_t c : text) PutWord(out, static_cast<uint16_t>(c));
    if (terminate) PutWord(out, 0);
}

// Pads with zeros: six bytes aligned to four become eight, and eight stay eight. The alignment
// must not be 0.
void AlignTo(Bytes& out, size_t alignment) {
    while (out.size() % alignment != 0) out.push_back(0);
}

// Overwrites in place and never grows out, so both bytes at this offset must already exist.
void SetWord(Bytes& out, size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void SetDword(Bytes& out, size_t at, uint32_t value) {
    SetWord(out, at, static_cast<uint16_t>(value));
    SetWord(out, at + 2, static_cast<uint16_t>(value >> 16));
}

}  // namespace rcformat
