// The decoder's bit buffer, filled one byte at a time through FetchByte when
// a step needs more bits than it holds. Past the end of the member's data it
// takes zero bits and counts them, so that a code that ends exactly at the
// end of the data still decodes, and a stream that goes on past it is seen.
#ifndef KOVALT_UNZIP_INFLATE_BITS_H
#define KOVALT_UNZIP_INFLATE_BITS_H

#include "engine_state.h"
#include "inflate_tables.h"
#include "input_stage.h"

// Makes sure the bit buffer holds at least n bits (n at most 16).
inline void NeedBits(UINT n) {
    while (engine.bitCount < n) {
        WORD cell = 0;
        if (FetchByte(&cell) != 0)
            engine.bitBuffer |= static_cast<uint64_t>(cell) << engine.bitCount;
        else
            engine.paddingBits += 8;
        engine.bitCount += 8;
    }
}

inline UINT PeekBits(UINT n) { return static_cast<UINT>(engine.bitBuffer) & kBitMasks[n]; }

inline void DropBits(UINT n) {
    engine.bitBuffer >>= n;
    engine.bitCount -= n;
}

inline UINT TakeBits(UINT n) {
    NeedBits(n);
    UINT value = PeekBits(n);
    DropBits(n);
    return value;
}

// True once the decoder has used bits beyond the end of the member's data.
inline bool PastEndOfData() { return engine.bitCount < engine.paddingBits; }

#endif  // KOVALT_UNZIP_INFLATE_BITS_H
