// The inflate decoder's Huffman decode tables: their entries, the constant
// tables of the DEFLATE alphabets, and the builder that turns a set of code
// lengths into a primary table with sub-tables.
#ifndef KOVALT_UNZIP_INFLATE_TABLES_H
#define KOVALT_UNZIP_INFLATE_TABLES_H

#include <array>
#include <cstdint>

#include "win32.h"

// What an entry is, by its op: 0 to 13 a length or distance base followed by
// op extra bits; kOpEndOfBlock; kOpLiteral (a literal byte, or a code-length
// symbol); kOpLink + j a link to a sub-table indexed by the next j bits;
// kOpInvalid a code that no valid stream uses.
constexpr BYTE kOpEndOfBlock = 15;
constexpr BYTE kOpLiteral = 16;
constexpr BYTE kOpLink = 16;
constexpr BYTE kOpInvalid = 99;

struct DecodeEntry {
    BYTE op;
    BYTE bits;  // input bits this entry accounts for at its own level
    WORD value;
    DecodeEntry* subtable;  // link entries only
};

constexpr UINT kMaxCodeLength = 16;

// True for a link entry: one that leads to a sub-table.
inline bool IsLink(const DecodeEntry& entry) { return entry.op > kOpLink && entry.op <= kOpLink + kMaxCodeLength; }

// The tables of one code: the primary table, or null for an empty code. Each
// table is one allocation whose first entry links to the next table of the
// chain; the pointer is to the entry after it.
using DecodeTable = DecodeEntry*;

constexpr UINT kLengthSymbols = 288;  // 286 and 287 only in fixed blocks
constexpr UINT kDistanceSymbols = 30;
constexpr UINT kCodeLengthSymbols = 19;

// Primary widths asked for each code.
constexpr UINT kDynamicLengthWidth = 9;
constexpr UINT kDynamicDistanceWidth = 6;
constexpr UINT kCodeLengthWidth = 7;
constexpr UINT kFixedLengthWidth = 7;
constexpr UINT kFixedDistanceWidth = 5;

// Bases and extra bits of length symbols 257 to 287 and distance symbols 0
// to 29. Symbols 286 and 287 carry kOpInvalid so that both decode as invalid.
extern const std::array<WORD, 31> kLengthBases;
extern const std::array<BYTE, 31> kLengthExtraBits;
extern const std::array<WORD, 30> kDistanceBases;
extern const std::array<BYTE, 30> kDistanceExtraBits;
extern const std::array<BYTE, kCodeLengthSymbols> kCodeLengthOrder;

// The masks 2^k - 1 for k = 0 to 16.
inline constexpr std::array<uint32_t, 17> kBitMasks = [] {
    std::array<uint32_t, 17> masks{};
    for (UINT k = 0; k <= 16; ++k) masks[k] = (1u << k) - 1;
    return masks;
}();

// Builds the tables for n code lengths whose first s values are plain
// symbols; the values from s on take their bases and extra-bit counts from
// the arrays. *width comes in as the primary width asked for and goes out as
// the width used. Answers 0 for a complete code, an empty one (no table,
// width 0) or an incomplete one whose longest length is 1; 1 for any other
// incomplete code (the table is built, the missing codes marked invalid, and
// the caller frees it); 2 for an over-subscribed code (no table); 3 when
// memory runs out (nothing left allocated).
int BuildDecodeTable(const UINT* lengths, UINT n, UINT s, const WORD* bases, const BYTE* extraBits,
                     DecodeTable* table, UINT* width);

// Releases every table of a code; an empty code is allowed. The tables are
// kept for the codes of later blocks until ReleaseSpareDecodeTables.
void FreeDecodeTable(DecodeTable table);

// Gives the kept tables back to the heap; called when a request ends.
void ReleaseSpareDecodeTables();

// Frees a code's tables as control leaves the block that built them, on
// every path, an abandoned request included.
class DecodeTableGuard {
public:
    explicit DecodeTableGuard(DecodeTable table) : table_(table) {}
    ~DecodeTableGuard() { FreeDecodeTable(table_); }
    DecodeTableGuard(const DecodeTableGuard&) = delete;
    DecodeTableGuard& operator=(const DecodeTableGuard&) = delete;

private:
    DecodeTable table_;
};

#endif  // KOVALT_UNZIP_INFLATE_TABLES_H
