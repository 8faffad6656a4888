// Builds DEFLATE streams bit by bit for the decoder tests: fields go in
// least significant bit first, Huffman codes most significant bit first.
#ifndef TESTS_INFLATE_DEFLATE_WRITER_H
#define TESTS_INFLATE_DEFLATE_WRITER_H

#include <array>
#include <cstdint>
#include <vector>

#include "inflate_harness.h"

class BitWriter {
public:
    BitWriter& Bits(uint32_t value, unsigned count);
    BitWriter& Code(uint32_t code, unsigned length);
    BitWriter& Align();
    // A block header: the last-block flag and the block type.
    BitWriter& Header(bool last, unsigned type) { return Bits(last ? 1 : 0, 1).Bits(type, 2); }
    // A stored block with its length and (unless given) the length's complement.
    BitWriter& Stored(bool last, const Bytes& data);
    BitWriter& StoredWithCheck(bool last, const Bytes& data, uint16_t check);

    // Fixed-block symbols.
    BitWriter& FixedSymbol(unsigned symbol);
    BitWriter& FixedMatch(unsigned length, unsigned distance);
    BitWriter& FixedDistanceCode(unsigned code) { return Code(code, 5); }

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    unsigned bitPosition_ = 0;
};

// The canonical Huffman codes of a set of code lengths.
std::vector<uint32_t> CanonicalCodes(const std::vector<unsigned>& lengths);

// The length or distance symbol of a value, with its extra bits.
struct SymbolWithExtra {
    unsigned symbol;
    unsigned extra;
    unsigned extraBits;
};
SymbolWithExtra LengthSymbol(unsigned length);
SymbolWithExtra DistanceSymbol(unsigned distance);

// One symbol of the code-length alphabet with its repeat bits.
struct CodeLengthSymbol {
    unsigned symbol;
    unsigned extra = 0;
};

// A complete code-length code: symbols 0 to 12 in 4 bits, 13 to 18 in 5.
std::array<unsigned, 19> DefaultCodeLengthLengths();

// Code lengths sent one symbol each.
std::vector<CodeLengthSymbol> Plainly(const std::vector<unsigned>& lengths);

// A dynamic block header: the three counts, the code-length code's lengths in
// their stored order, and the code-length symbols.
void WriteDynamicHeader(BitWriter& writer, bool last, unsigned lengthCodes, unsigned distanceCodes,
                        const std::array<unsigned, 19>& codeLengthLengths,
                        const std::vector<CodeLengthSymbol>& sequence);

// A whole dynamic block with the default code-length code: literal/length
// and distance lengths, then the data as literal/length symbols and matches.
struct DynamicSymbol {
    unsigned symbol;         // literal/length symbol
    unsigned lengthExtra = 0;
    int distanceSymbol = -1; // for a length symbol
    unsigned distanceExtra = 0;
};
void WriteDynamicBlock(BitWriter& writer, bool last, const std::vector<unsigned>& lengthLengths,
                       const std::vector<unsigned>& distanceLengths, const std::vector<DynamicSymbol>& data);

#endif  // TESTS_INFLATE_DEFLATE_WRITER_H
