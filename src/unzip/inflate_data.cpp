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

// Bytes the fast path needs in the input buffer for one step: a step
// refills the bit buffer at most twice, each refill loading 8 bytes and
// taking up to 7. A refill leaves at least 56 bits in the bit buffer: more
// than the longest code (15 bits), and more than a whole match takes (a
// length code, its extra bits, a distance code and its extra bits: 48).
constexpr UINT kFastInputMargin = 16;

// Room the fast path needs in the window for one step: up to three literals
// and the longest match. With it no store inside a step reaches the window's
// end, so only a match can fill the window, and only at a step's end.
constexpr UINT kFastWindowRoom = 3 + 258;

constexpr int kFastNeedsInput = -1;

// Copies length bytes forward from source to destination, so that a source
// less than the length before the destination repeats the last bytes; a
// source after the destination is copied forward as it stands. The copy
// moves chunks of 16 bytes, or of 8 where the source is less than 16 bytes
// back; the last chunk may run up to 15 bytes past the copy, into history
// that later matches may still read, so those bytes are kept and put back.
// Neither end runs beyond the window's 32768 bytes, and the window has 16
// bytes of slack past them for the last chunk.
inline void CopyForward(BYTE* destination, const BYTE* source, UINT length) {
    size_t distance = static_cast<size_t>(destination - source);
    // A distance of a whole window copies every byte onto itself.
    if (length == 0 || distance == 0) return;
    BYTE* end = destination + length;
    BYTE kept[16];
    std::memcpy(kept, end, 16);
    if (distance >= 16) {
        // Also a source after the destination: each chunk reads bytes that
        // no chunk before it has written.
        do {
            std::memcpy(destination, source, 16);
            destination += 16;
            source += 16;
        } while (destination < end);
    } else if (distance == 1) {
        uint64_t run = *source * uint64_t{0x0101010101010101};
        do {
            std::memcpy(destination, &run, 8);
            std::memcpy(destination + 8, &run, 8);
            destination += 16;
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
    std::memcpy(end, kept, 16);
}

// Notes a match that reaches back before the member's first byte: the
// window has not been filled by this member yet and the source lies beyond
// what it wrote. The fast path passes its own copy of windowWrapped.
inline void NoteReach(UINT distance, UINT position, bool wrapped) {
    if (distance > position && !wrapped) engine.farReference = TRUE;
}

// Copies a match into the window from windowPos - distance (modulo the
// window), in pieces that never cross the end of the window, flushing the
// window whenever it fills.
void CopyMatch(UINT length, UINT distance) {
    BYTE* window = engine.window;
    UINT destination = engine.windowPos;
    NoteReach(distance, destination, engine.windowWrapped != FALSE);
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

// The value of a length or distance as a fast entry describes it: `code`
// holds its code and extra bits in its low bits, `rest` the bits after them.
inline UINT FastBaseAndExtra(FastEntry entry, uint64_t code, uint64_t rest) {
    uint64_t used = code - (rest << FastConsumed(entry));
    return FastValue(entry) + static_cast<UINT>(used >> FastCodeLength(entry));
}

// Decodes from the input buffer while it holds at least kFastInputMargin
// bytes and the window has kFastWindowRoom bytes free. Answers 0 at the end
// of block, 1 on an invalid code, or kFastNeedsInput when the input buffer
// runs low or the window nears its end.
int DecodeFast(const FastCode& fast, const DecodeEntry* lengthTable, const DecodeEntry* distanceTable,
               UINT lengthWidth, UINT distanceWidth) {
    UINT available = engine.inputCount;
    UINT position = engine.windowPos;
    if (available < kFastInputMargin || position > kWindowSize - kFastWindowRoom) return kFastNeedsInput;
    uint64_t bits = engine.bitBuffer;
    UINT count = engine.bitCount;
    const BYTE* input = engine.inputCursor;
    BYTE* window = engine.window;
    bool wrapped = engine.windowWrapped != FALSE;
    const FastEntry* lengths = fast.lengths.data();
    const FastEntry* distances = fast.distances.data();
    constexpr uint64_t kLengthMask = (1u << kFastLengthBits) - 1;
    constexpr uint64_t kDistanceMask = (1u << kFastDistanceBits) - 1;
    int result = kFastNeedsInput;

    // The bytes loaded beyond the count are the stream's next bytes, so the
    // next refill or FetchByte puts the same bits in the same place. A
    // refill leaves 56 to 63 bits.
    auto refill = [&] {
        uint64_t word;
        std::memcpy(&word, input, 8);
        bits |= word << count;
        UINT taken = (63 - count) >> 3;
        input += taken;
        available -= taken;
        count |= 56;
    };
    auto consume = [&](UINT n) {
        bits >>= n;
        count -= n;
    };

    // Each step begins with its first code already looked up: the next
    // code's look-up is made before a match is copied, so that the two
    // overlap.
    refill();
    FastEntry entry = lengths[bits & kLengthMask];
    while (available >= kFastInputMargin && position <= kWindowSize - kFastWindowRoom) {
        if (FastIsLiteral(entry)) {
            // Up to three literals per refill: each takes at most the fast
            // width, and 56 bits hold three of them.
            consume(FastConsumed(entry));
            window[position++] = static_cast<BYTE>(FastValue(entry));
            entry = lengths[bits & kLengthMask];
            if (FastIsLiteral(entry)) {
                consume(FastConsumed(entry));
                window[position++] = static_cast<BYTE>(FastValue(entry));
                entry = lengths[bits & kLengthMask];
                if (FastIsLiteral(entry)) {
                    consume(FastConsumed(entry));
                    window[position++] = static_cast<BYTE>(FastValue(entry));
                    goto next;
                }
            }
            // The entry was looked up in bits already held; the refill
            // makes room for the whole match that may follow.
            refill();
        }

        UINT length;
        if ((entry & (kFastSlow | kFastEndOfBlock)) == 0) {
            // A length: its code and extra bits leave in one shift.
            uint64_t code = bits;
            consume(FastConsumed(entry));
            length = FastBaseAndExtra(entry, code, bits);
        } else if (entry & kFastEndOfBlock) {
            consume(FastConsumed(entry));
            result = kInflateOk;
            break;
        } else {
            const DecodeEntry* slow = WalkDecodeTables(lengthTable, kBitMasks[lengthWidth], bits, count);
            if (slow == nullptr) {
                result = kInflateBadData;
                break;
            }
            if (slow->op == kOpEndOfBlock) {
                result = kInflateOk;
                break;
            }
            if (slow->op == kOpLiteral) {
                window[position++] = static_cast<BYTE>(slow->value);
                goto next;
            }
            length = slow->value + (static_cast<UINT>(bits) & kBitMasks[slow->op]);
            consume(slow->op);
        }

        {
            UINT distance;
            FastEntry distanceEntry = distances[bits & kDistanceMask];
            if ((distanceEntry & kFastSlow) == 0) {
                uint64_t code = bits;
                consume(FastConsumed(distanceEntry));
                distance = FastBaseAndExtra(distanceEntry, code, bits);
            } else {
                const DecodeEntry* slow = WalkDecodeTables(distanceTable, kBitMasks[distanceWidth], bits, count);
                if (slow == nullptr) {
                    result = kInflateBadData;
                    break;
                }
                distance = slow->value + (static_cast<UINT>(bits) & kBitMasks[slow->op]);
                consume(slow->op);
            }

            refill();
            entry = lengths[bits & kLengthMask];

            NoteReach(distance, position, wrapped);
            // A match whose source lies in one piece of the window is copied
            // here; a source that has wrapped to the far end of the window
            // lies ahead of the destination, which a forward copy reads
            // before it writes there.
            if (distance <= position || position + length <= distance) {
                UINT source = (position - distance) & (kWindowSize - 1);
                CopyForward(window + position, window + source, length);
                position += length;
                if (position == kWindowSize) {
                    FlushWindow(kWindowSize);
                    position = 0;
                    wrapped = true;
                }
            } else {
                engine.windowPos = position;
                CopyMatch(length, distance);
                position = engine.windowPos;
                wrapped = engine.windowWrapped != FALSE;
            }
            continue;
        }

    next:
        refill();
        entry = lengths[bits & kLengthMask];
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
