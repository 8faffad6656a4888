// The decoder's fast look-up tables: one 32-bit entry per index of a wider
// primary table, derived from a block's decode tables, so that nearly every
// code resolves in one look-up and a length or distance takes its code and
// its extra bits in one shift. They only ever repeat what the decode tables
// say: any code they cannot resolve alone (longer than their width, or
// invalid) is marked slow, and the decoder then walks the decode tables.
#ifndef KOVALT_UNZIP_INFLATE_FAST_CODE_H
#define KOVALT_UNZIP_INFLATE_FAST_CODE_H

#include <array>
#include <cstdint>

#include "inflate_tables.h"

// Index widths of the fast tables: every literal/length code of up to 11 bits
// and every distance code of up to 8 bits resolves in one look-up.
constexpr UINT kFastLengthBits = 11;
constexpr UINT kFastDistanceBits = 8;

// A fast entry, packed into 32 bits:
//   bits 0 to 5   the input bits it consumes: the code and, for a length or
//                 a distance, its extra bits;
//   bits 8 to 11  the code's own length, where the extra bits begin;
//   bit 12        end of block;
//   bit 13        slow: walk the decode tables for this code;
//   bits 16 to 30 the literal byte, or the length or distance base;
//   bit 31        literal.
using FastEntry = uint32_t;

constexpr FastEntry kFastEndOfBlock = 1u << 12;
constexpr FastEntry kFastSlow = 1u << 13;
constexpr FastEntry kFastLiteral = 1u << 31;

inline UINT FastConsumed(FastEntry entry) { return entry & 0x3F; }
inline UINT FastCodeLength(FastEntry entry) { return (entry >> 8) & 0xF; }
inline UINT FastValue(FastEntry entry) { return (entry >> 16) & 0x7FFF; }
inline bool FastIsLiteral(FastEntry entry) { return (entry & kFastLiteral) != 0; }

// The fast tables of one block's two codes. An empty distance code, or a
// code whose decode tables are wider than the fast width, has no fast table
// (usable false); the decoder then walks the decode tables throughout.
struct FastCode {
    std::array<FastEntry, 1u << kFastLengthBits> lengths;
    std::array<FastEntry, 1u << kFastDistanceBits> distances;
    bool usable;
};

// Fills *fast from a block's decode tables and their primary widths.
void DeriveFastCode(const DecodeEntry* lengthTable, UINT lengthWidth, const DecodeEntry* distanceTable,
                    UINT distanceWidth, FastCode* fast);

#endif  // KOVALT_UNZIP_INFLATE_FAST_CODE_H
