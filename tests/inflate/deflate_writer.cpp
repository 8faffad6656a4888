// The decoder tests' DEFLATE bit writer and its RFC 1951 tables.
#include "deflate_writer.h"

#include <stdexcept>

namespace {

// Turns block headers, symbols and matches into a packed DEFLATE bit stream. All output goes
// through BitWriter::Bits, which fills bytes from the low bit up; Code feeds it single bits to get
// Huffman codes in with their high bit first. A block may end inside a byte and the next one
// carries on there, so calls must be made in stream order. Callers write the end-of-block symbol
// 256 themselves, in fixed and dynamic blocks alike. Few values are checked, which lets tests
// build malformed streams too.
const unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Entry i belongs to symbol 257 + i. The last has no extra bits because length 258 has a symbol of
// its own.
const unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const unsigned kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const unsigned kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

BitWriter& BitWriter::Bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        // Position 0 means that the last byte is full or that there is none yet. Bits(5, 3) on an
        // empty writer leaves the byte 0b101 and position 3.
        if (bitPosition_ == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<uint8_t>(((value >> i) & 1) << bitPosition_);
        bitPosition_ = (bitPosition_ + 1) & 7;
    }
    return *this;
}

BitWriter& BitWriter::Code(uint32_t code, unsigned length) {
    // Code(0b110, 3) writes 1, 1, 0, which reads as 0b011 in an empty byte.
    for (unsigned i = length; i > 0; --i) Bits((code >> (i - 1)) & 1, 1);
    return *this;
}

BitWriter& BitWriter::Align() {
    while (bitPosition_ != 0) Bits(0, 1);
    return *this;
}

BitWriter& BitWriter::Stored(bool last, const Bytes& data) {
    // The complement is cut to 16 bits: 5 bytes of data give 0xFFFA.
    return StoredWithCheck(last, data, static_cast<uint16_t>(~data.size()));
}

BitWriter& BitWriter::StoredWithCheck(bool last, const Bytes& data, uint16_t check) {
    // Padding comes after the three header bits, since the length field starts on a byte boundary.
    // The size field has 16 bits, so data must stay within 65535 bytes; check is written as given,
    // right or wrong.
    Header(last, 0).Align();
    Bits(static_cast<uint32_t>(data.size()), 16).Bits(check, 16);
    for (uint8_t b : data) Bits(b, 8);
    return *this;
}

BitWriter& BitWriter::FixedSymbol(unsigned symbol) {
    // Code lengths are 8, 9, 7 and 8 bits. Symbol 144 becomes 0x190 in 9 bits, 256 becomes seven
    // zeros, 280 becomes 0xC0.
    if (symbol < 144) return Code(0x30 + symbol, 8);
    if (symbol < 256) return Code(0x190 + symbol - 144, 9);
    if (symbol < 280) return Code(symbol - 256, 7);
    return Code(0xC0 + symbol - 280, 8);
}

BitWriter& BitWriter::FixedMatch(unsigned length, unsigned distance) {
    // Length 20 is symbol 269 with extra 1 in 2 bits, distance 10 is symbol 6 with extra 1 in 2
    // bits.
    SymbolWithExtra l = LengthSymbol(length);
    SymbolWithExtra d = DistanceSymbol(distance);
    FixedSymbol(l.symbol).Bits(l.extra, l.extraBits);
    return FixedDistanceCode(d.symbol).Bits(d.extra, d.extraBits);
}

SymbolWithExtra LengthSymbol(unsigned length) {
    // Searching from the top finds the largest base that fits: 258 gives symbol 285, while 257
    // gives 284 with extra 30. Values below 3 throw.
    for (int i = 28; i >= 0; --i)
        if (length >= kLengthBase[i]) return {257 + static_cast<unsigned>(i), length - kLengthBase[i], kLengthExtra[i]};
    throw std::invalid_argument("length");
}

SymbolWithExtra DistanceSymbol(unsigned distance) {
    for (int i = 29; i >= 0; --i)
        if (distance >= kDistanceBase[i]) return {static_cast<unsigned>(i), distance - kDistanceBase[i], kDistanceExtra[i]};
    throw std::invalid_argument("distance");
}

std::vector<uint32_t> CanonicalCodes(const std::vector<unsigned>& lengths) {
    unsigned count[17] = {};
    for (unsigned length : lengths) ++count[length];
    // Unused symbols must not count, or they would shift the first code of length 1.
    count[0] = 0;
    uint32_t next[17] = {};
    uint32_t code = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        // Lengths {2, 1, 3, 3} give first codes 0, 2 and 6 for lengths 1 to 3, so the symbols get
        // 10, 0, 110 and 111.
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t v = 0; v < lengths.size(); ++v)
        if (lengths[v] != 0) codes[v] = next[lengths[v]]++;
    return codes;
}

std::array<unsigned, 19> DefaultCodeLengthLengths() {
    std::array<unsigned, 19> lengths{};
    // Complete because 13/16 + 6/32 = 1.
    for (unsigned s = 0; s < 19; ++s) lengths[s] = s < 13 ? 4 : 5;
    return lengths;
}

std::vector<CodeLengthSymbol> Plainly(const std::vector<unsigned>& lengths) {
    std::vector<CodeLengthSymbol> sequence;
    for (unsigned length : lengths) sequence.push_back({length});
    return sequence;
}

void WriteDynamicHeader(BitWriter& writer, bool last, unsigned lengthCodes, unsigned distanceCodes,
                        const std::array<unsigned, 19>& codeLengthLengths,
                        const std::vector<CodeLengthSymbol>& sequence) {
    unsigned stored = 19;
    while (stored > 4 && codeLengthLengths[kOrder[stored - 1]] == 0) --stored;
    // The counts are stored less their minimum, so at least 257 length codes and 1 distance code
    // are needed; 19 stored lengths are written as 15.
    writer.Header(last, 2).Bits(lengthCodes - 257, 5).Bits(distanceCodes - 1, 5).Bits(stored - 4, 4);
    for (unsigned i = 0; i < stored; ++i) writer.Bits(codeLengthLengths[kOrder[i]], 3);
    std::vector<unsigned> lengths(codeLengthLengths.begin(), codeLengthLengths.end());
    std::vector<uint32_t> codes = CanonicalCodes(lengths);
    for (const CodeLengthSymbol& s : sequence) {
        writer.Code(codes[s.symbol], lengths[s.symbol]);
        if (s.symbol == 16) writer.Bits(s.extra, 2);
        if (s.symbol == 17) writer.Bits(s.extra, 3);
        if (s.symbol == 18) writer.Bits(s.extra, 7);
    }
}

void WriteDynamicBlock(BitWriter& writer, bool last, const std::vector<unsigned>& lengthLengths,
                       const std::vector<unsigned>& distanceLengths, const std::vector<DynamicSymbol>& data) {
    // Both sets of lengths are sent as one sequence.
    std::vector<unsigned> all = lengthLengths;
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
    WriteDynamicHeader(writer, last, static_cast<unsigned>(lengthLengths.size()),
                       static_cast<unsigned>(distanceLengths.size()), DefaultCodeLengthLengths(), Plainly(all));
    std::vector<uint32_t> lengthCodes = CanonicalCodes(lengthLengths);
    std::vector<uint32_t> distanceCodes = CanonicalCodes(distanceLengths);
    for (const DynamicSymbol& s : data) {
        writer.Code(lengthCodes[s.symbol], lengthLengths[s.symbol]);
        // Literals and symbol 256 carry nothing more. A length symbol whose distanceSymbol is
        // negative is written without a distance.
        if (s.symbol > 256) {
            writer.Bits(s.lengthExtra, kLengthExtra[s.symbol - 257]);
            if (s.distanceSymbol >= 0) {
                unsigned d = static_cast<unsigned>(s.distanceSymbol);
                writer.Code(distanceCodes[d], distanceLengths[d]);
                writer.Bits(s.distanceExtra, kDistanceExtra[d]);
            }
        }
    }
}
