// Decoding a Huffman block's literals and matches into the window. While the
// input buffer holds enough bytes the decoder runs from it directly with a
// 64-bit bit buffer and takes whole codes per refill, looking them up in the
// block's fast tables and in its decode tables only for codes the fast
// tables mark slow; near the end of a block of input it goes one step at a
// time through FetchByte, so that the archive is read, and progress
// reported, exactly when a step needs bytes.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine_state.h"
#include "inflate.h"
#include "inflate_bits.h"
#include "inflate_fast_code.h"
#include "output_buffer.h"

static_assert(std::endian::native == std::endian::little, "the bit buffer is refilled with little-endian loads");

namespace {

// Bytes the fast path needs in the input buffer for one refill. A refill
// leaves at least 56 bits in the bit buffer: more than the longest code
// (15 bits), and more than a whole match takes (a length code, its extra
// bits, a distance code and its extra bits: 48).
constexpr UINT kFastInputMargin = 8;

constexpr int kFastNeedsInput = -1;

// Copies length bytes forward from source to destination, so that a source
// less than the length before the destination repeats the last bytes; a
// source after the destination is copied forward as it stands. The copy
// moves 8-byte chunks; the last chunk may run up to 7 bytes past the copy,
// into history that later matches may still read, so those bytes are kept
// and put back. Neither end runs beyond the window's 32768 bytes, and the
// window has 8 bytes of slack past them for the last chunk.
inline void CopyForward(BYTE* destination, const BYTE* source, UINT length) {
    size_t distance = static_cast<size_t>(destination - source);
    // A distance of a whole window copies every byte onto itself.
    if (length == 0 || distance == 0) return;
    BYTE* end = destination + length;
    BYTE kept[8];
    std::memcpy(kept, end, 8);
    if (distance == 1) {
        uint64_t run = *source * uint64_t{0x0101010101010101};
        do {
            std::memcpy(destination, &run, 8);
            destination += 8;
        } while (destination < end);
    } else {
        if (distance < 8) {
            // Once a whole period of at least 8 bytes is written, the pattern
            // can be copied from that far back in chunks.
            size_t period = distance;
            while (period < 8) period += distance;
            UINT head = static_cast<UINT>(std::min<size_t>(length, period));
            for (UINT i = 0; i < head; ++i) destination[i] = source[i];
            destination += head;
            source = destination - period;
        }
        while (destination < end) {
            std::memcpy(destination, source, 8);
            destination += 8;
            source += 8;
        }
    }
    std::memcpy(end, kept, 8);
}

// Notes a match that reaches back before the member's first byte: the
// window has not been filled by this member yet and the source lies beyond
// what it wrote.
inline void NoteReach(UINT distance, UINT position) {
    if (distance > position && !engine.windowWrapped) engine.farReference = TRUE;
}

// Copies a match into the window from windowPos - distance (modulo the
// window), in pieces that never cross the end of the window, flushing the
// window whenever it fills.
void CopyMatch(UINT length, UINT distance) {
    BYTE* window = engine.window;
    UINT destination = engine.windowPos;
    NoteReach(distance, destination);
    UINT source = (destination - distance) & (kWindowSize - 1);
    while (length > 0) {
        UINT piece = std::min(length, kWindowSize - std::max(source, destination));
        if (destination - source >= piece)
            std::memmove(window + destination, window + source, piece);
        else
            CopyForward(window + destination, window + source, piece);
        destination += piece;
        source += piece;
        length -= piece;
        if (destination == kWindowSize) {
            FlushWindow(kWindowSize);
            destination = 0;
        }
        if (source == kWindowSize) source = 0;
    }
    engine.windowPos = destination;
}

// Follows link entries into their sub-tables, dropping the bits each link
// used; answers the final entry, or null for an invalid code. The bits were
// all in the buffer already: a refill leaves enough for a whole code.
inline const DecodeEntry* FollowLinks(const DecodeEntry* entry, uint64_t& bits, UINT& count) {
    while (entry->op > kOpLink) {
        if (entry->op == kOpInvalid) return nullptr;
        bits >>= entry->bits;
        count -= entry->bits;
        entry = &entry->subtable[bits & kBitMasks[entry->op - kOpLink]];
    }
    return entry;
}

// Resolves a code the fast table marks slow by walking the decode tables
// from their primary table. Answers the final entry, with its code's bits
// dropped, or null for an invalid code or an empty table.
inline const DecodeEntry* WalkDecodeTables(const DecodeEntry* table, uint32_t mask, uint64_t& bits, UINT& count) {
    if (table == nullptr) return nullptr;
    const DecodeEntry* entry = FollowLinks(&table[bits & mask], bits, count);
    if (entry == nullptr) return nullptr;
    bits >>= entry->bits;
    count -= entry->bits;
    return entry;
}

// The value of a length or distance whose code and extra bits are the low
// bits of `code`, as a fast entry describes them.
inline UINT FastBaseAndExtra(FastEntry entry, uint64_t code) {
    uint64_t used = code & ((uint64_t{1} << FastConsumed(entry)) - 1);
    return FastValue(entry) + static_cast<UINT>(used >> FastCodeLength(entry));
}

// Stores one literal, flushing the window when it fills.
inline void PutLiteral(BYTE* window, UINT& position, BYTE value) {
    window[position++] = value;
    if (position == kWindowSize) {
        FlushWindow(kWindowSize);
        position = 0;
    }
}

// Decodes from the input buffer while it holds at least kFastInputMargin
// bytes. Answers 0 at the end of block, 1 on an invalid code, or
// kFastNeedsInput when the input buffer runs low.
int DecodeFast(const FastCode& fast, const DecodeEntry* lengthTable, const DecodeEntry* distanceTable,
               UINT lengthWidth, UINT distanceWidth) {
    uint64_t bits = engine.bitBuffer;
    UINT count = engine.bitCount;
    const BYTE* input = engine.inputCursor;
    UINT available = engine.inputCount;
    BYTE* window = engine.window;
    UINT position = engine.windowPos;
    const FastEntry* lengths = fast.lengths.data();
    const FastEntry* distances = fast.distances.data();
    constexpr uint64_t kLengthMask = (1u << kFastLengthBits) - 1;
    constexpr uint64_t kDistanceMask = (1u << kFastDistanceBits) - 1;
    int result = kFastNeedsInput;

    while (available >= kFastInputMargin) {
        // The bytes loaded beyond the count are the stream's next bytes, so
        // the next refill or FetchByte puts the same bits in the same place.
        // A refill leaves 56 to 63 bits.
        uint64_t word;
        std::memcpy(&word, input, 8);
        bits |= word << count;
        UINT taken = (63 - count) >> 3;
        input += taken;
        available -= taken;
        count |= 56;

        FastEntry entry = lengths[bits & kLengthMask];
        if (FastIsLiteral(entry)) {
            // Up to three literals per refill: each takes at most the fast
            // width, and 56 bits hold three of them.
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            PutLiteral(window, position, static_cast<BYTE>(FastValue(entry)));
            entry = lengths[bits & kLengthMask];
            if (!FastIsLiteral(entry)) continue;
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            PutLiteral(window, position, static_cast<BYTE>(FastValue(entry)));
            entry = lengths[bits & kLengthMask];
            if (!FastIsLiteral(entry)) continue;
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            PutLiteral(window, position, static_cast<BYTE>(FastValue(entry)));
            continue;
        }

        UINT length;
        if ((entry & (kFastSlow | kFastEndOfBlock)) == 0) {
            // A length: its code and extra bits leave in one shift.
            uint64_t code = bits;
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            length = FastBaseAndExtra(entry, code);
        } else if (entry & kFastEndOfBlock) {
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            result = kInflateOk;
            break;
        } else {
            const DecodeEntry* slow = WalkDecodeTables(lengthTable, kBitMasks[lengthWidth], bits, count);
            if (slow == nullptr) {
                result = kInflateBadData;
                break;
            }
            if (slow->op == kOpLiteral) {
                PutLiteral(window, position, static_cast<BYTE>(slow->value));
                continue;
            }
            if (slow->op == kOpEndOfBlock) {
                result = kInflateOk;
                break;
            }
            length = slow->value + (static_cast<UINT>(bits) & kBitMasks[slow->op]);
            bits >>= slow->op;
            count -= slow->op;
        }

        UINT distance;
        entry = distances[bits & kDistanceMask];
        if ((entry & kFastSlow) == 0) {
            uint64_t code = bits;
            bits >>= FastConsumed(entry);
            count -= FastConsumed(entry);
            distance = FastBaseAndExtra(entry, code);
        } else {
            const DecodeEntry* slow = WalkDecodeTables(distanceTable, kBitMasks[distanceWidth], bits, count);
            if (slow == nullptr) {
                result = kInflateBadData;
                break;
            }
            distance = slow->value + (static_cast<UINT>(bits) & kBitMasks[slow->op]);
            bits >>= slow->op;
            count -= slow->op;
        }

        if (distance > position) NoteReach(distance, position);
        // A match whose source and destination each lie in one piece of
        // the window is copied here; a source that has wrapped to the far
        // end of the window lies ahead of the destination, which a forward
        // copy reads before it writes there.
        if (position + length <= kWindowSize && (distance <= position || position + length <= distance)) {
            UINT source = (position - distance) & (kWindowSize - 1);
            CopyForward(window + position, window + source, length);
            position += length;
            if (position == kWindowSize) {
                FlushWindow(kWindowSize);
                position = 0;
            }
        } else {
            engine.windowPos = position;
            CopyMatch(length, distance);
            position = engine.windowPos;
        }
    }
    engine.bitBuffer = bits;
    engine.bitCount = count;
    engine.inputCursor = input;
    engine.inputCount = available;
    engine.windowPos = position;
    return result;
}

// Looks up one code one step at a time. Answers the final entry, or null for
// an invalid code, a look-up in an empty table, or a code that runs past the
// end of the member's data.
const DecodeEntry* LookUpSlowly(const DecodeEntry* table, UINT width) {
    if (table == nullptr) return nullptr;
    NeedBits(width);
    const DecodeEntry* entry = &table[PeekBits(width)];
    while (entry->op > kOpLink) {
        if (entry->op == kOpInvalid) return nullptr;
        DropBits(entry->bits);
        UINT subWidth = entry->op - kOpLink;
        NeedBits(subWidth);
        entry = &entry->subtable[PeekBits(subWidth)];
    }
    DropBits(entry->bits);
    return PastEndOfData() ? nullptr : entry;
}

// Decodes one literal, match or end of block one step at a time. Answers 0
// at the end of block, 1 on an invalid code, kFastNeedsInput to go on.
int DecodeSlowly(const DecodeEntry* lengthTable, const DecodeEntry* distanceTable, UINT lengthWidth,
                 UINT distanceWidth) {
    const DecodeEntry* entry = LookUpSlowly(lengthTable, lengthWidth);
    if (entry == nullptr) return kInflateBadData;
    if (entry->op == kOpLiteral) {
        engine.window[engine.windowPos++] = static_cast<BYTE>(entry->value);
        if (engine.windowPos == kWindowSize) {
            FlushWindow(kWindowSize);
            engine.windowPos = 0;
        }
        return kFastNeedsInput;
    }
    if (entry->op == kOpEndOfBlock) return kInflateOk;
    UINT length = entry->value + TakeBits(entry->op);
    entry = LookUpSlowly(distanceTable, distanceWidth);
    if (entry == nullptr) return kInflateBadData;
    UINT distance = entry->value + TakeBits(entry->op);
    if (PastEndOfData()) return kInflateBadData;
    CopyMatch(length, distance);
    return kFastNeedsInput;
}

}  // namespace

int DecodeBlockDataWith(const FastCode& fast, const DecodeEntry* lengthTable, const DecodeEntry* distanceTable,
                        UINT lengthWidth, UINT distanceWidth) {
    if (lengthTable == nullptr) return kInflateBadData;
    for (;;) {
        int result = kFastNeedsInput;
        if (fast.usable && engine.inputCount >= kFastInputMargin && engine.paddingBits == 0)
            result = DecodeFast(fast, lengthTable, distanceTable, lengthWidth, distanceWidth);
        if (result != kFastNeedsInput) return result;
        result = DecodeSlowly(lengthTable, distanceTable, lengthWidth, distanceWidth);
        if (result != kFastNeedsInput) return result;
    }
}

int DecodeBlockData(const DecodeEntry* lengthTable, const DecodeEntry* distanceTable, UINT lengthWidth,
                    UINT distanceWidth) {
    static thread_local constinit FastCode blockFastCode = {};
    DeriveFastCode(lengthTable, lengthWidth, distanceTable, distanceWidth, &blockFastCode);
    return DecodeBlockDataWith(blockFastCode, lengthTable, distanceTable, lengthWidth, distanceWidth);
}
