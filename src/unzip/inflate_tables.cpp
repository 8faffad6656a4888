// Building the inflate decoder's tables from code lengths. A primary table of
// 2^W entries resolves every code of up to W bits in one look-up; longer
// codes continue in sub-tables reached through link entries. Codes are
// canonical Huffman codes, used bit-reversed as they arrive in the stream.
// Tables come from the global heap like the engine's other memory, so that
// running out of it is the same condition everywhere.
#include "inflate_tables.h"

#include <algorithm>
#include <cstdio>

const std::array<WORD, 31> kLengthBases = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                           35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
const std::array<BYTE, 31> kLengthExtraBits = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,  2,
                                               3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kOpInvalid, kOpInvalid};
const std::array<WORD, 30> kDistanceBases = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                             193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const std::array<BYTE, 30> kDistanceExtraBits = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
const std::array<BYTE, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};

namespace {

using LengthCounts = std::array<UINT, kMaxCodeLength + 1>;

// Tables released at the end of a block wait here, by width, for the next
// block of the request: a request asks the heap for each size of table once,
// not once per block. The head entry of a waiting table links to the next
// waiting table's head. Each thread that decodes keeps its own.
thread_local constinit std::array<DecodeEntry*, kMaxCodeLength + 1> spareTables{};

// Opens a table of 2^width entries, every one invalid until a code fills it,
// and appends it to the chain whose last table is *tail. The head entry
// before the table keeps its width. Answers null when memory runs out.
DecodeEntry* OpenTable(UINT width, DecodeEntry** tail) {
    size_t entries = (size_t{1} << width) + 1;
    DecodeEntry* block = spareTables[width];
    if (block != nullptr) spareTables[width] = block->subtable;
    else block = static_cast<DecodeEntry*>(GlobalAlloc(GMEM_FIXED, entries * sizeof(DecodeEntry)));
    if (block == nullptr) return nullptr;
    block[0] = DecodeEntry{0, static_cast<BYTE>(width), 0, nullptr};
    std::fill(block + 1, block + entries, DecodeEntry{kOpInvalid, 0, 0, nullptr});
    DecodeEntry* table = block + 1;
    if (*tail != nullptr) (*tail - 1)->subtable = table;
    *tail = table;
    return table;
}

UINT ReverseBits(UINT code, UINT length) {
    UINT reversed = 0;
    for (UINT i = 0; i < length; ++i) {
        reversed = (reversed << 1) | (code & 1);
        code >>= 1;
    }
    return reversed;
}

// The width of a sub-table at offset `offset` opened for a code of length
// `length`, the shortest under its prefix: just wide enough for the codes
// under the prefix to fill it, and no wider than `limit` (the smaller of the
// primary width and what is left of the longest code).
UINT SubTableWidth(UINT length, UINT offset, UINT limit, const LengthCounts& unplaced) {
    UINT width = length - offset;
    long free = (1L << width) - static_cast<long>(unplaced[length]);
    if (free <= 0) return width;
    while (width + 1 < limit) {
        ++width;
        free <<= 1;
        if (free <= static_cast<long>(unplaced[offset + width])) return width;
        free -= static_cast<long>(unplaced[offset + width]);
    }
    return limit;
}

}  // namespace

int BuildDecodeTable(const UINT* lengths, UINT n, UINT s, const WORD* bases, const BYTE* extraBits,
                     DecodeTable* table, UINT* width) {
    *table = nullptr;
    if (n > kLengthSymbols) return 2;
    LengthCounts count{};
    for (UINT v = 0; v < n; ++v) {
        if (lengths[v] > kMaxCodeLength) return 2;
        ++count[lengths[v]];
    }
    count[0] = 0;
    UINT shortest = 0;
    UINT longest = 0;
    for (UINT length = 1; length <= kMaxCodeLength; ++length) {
        if (count[length] == 0) continue;
        if (shortest == 0) shortest = length;
        longest = length;
    }
    if (longest == 0) {
        *width = 0;
        return 0;
    }
    UINT w = std::min(std::max(*width, shortest), longest);
    *width = w;

    // Count the code patterns still free from the shortest length on; a code
    // set that needs more than there are is refused before anything is
    // allocated. What is free at the longest length becomes dummy codes.
    long free = 1L << shortest;
    for (UINT length = shortest;; ++length) {
        free -= static_cast<long>(count[length]);
        if (free < 0) return 2;
        if (length == longest) break;
        free <<= 1;
    }
    UINT dummies = static_cast<UINT>(free);
    count[longest] += dummies;

    std::array<UINT, kMaxCodeLength + 2> nextCode{};
    UINT code = 0;
    for (UINT length = 1; length <= kMaxCodeLength; ++length) {
        code = (code + count[length - 1]) << 1;
        nextCode[length] = code;
    }
    LengthCounts unplaced = count;

    DecodeEntry* tail = nullptr;
    DecodeEntry* primary = OpenTable(w, &tail);
    bool outOfMemory = primary == nullptr;

    // Places one code: its entry fills every slot of its table whose index
    // agrees with the code's bits at that table's level.
    auto place = [&](DecodeEntry entry, UINT length) {
        UINT reversed = ReverseBits(nextCode[length]++, length);
        DecodeEntry* level = primary;
        UINT offset = 0;
        UINT levelWidth = w;
        while (length > offset + levelWidth) {
            DecodeEntry& link = level[(reversed >> offset) & kBitMasks[levelWidth]];
            if (!IsLink(link)) {
                UINT subOffset = offset + levelWidth;
                UINT subWidth = SubTableWidth(length, subOffset, std::min(w, longest - subOffset), unplaced);
                DecodeEntry* sub = OpenTable(subWidth, &tail);
                if (sub == nullptr) return false;
                link = DecodeEntry{static_cast<BYTE>(kOpLink + subWidth), static_cast<BYTE>(levelWidth), 0, sub};
            }
            offset += levelWidth;
            levelWidth = link.op - kOpLink;
            level = link.subtable;
        }
        entry.bits = static_cast<BYTE>(length - offset);
        UINT step = 1u << entry.bits;
        for (UINT index = (reversed >> offset) & kBitMasks[entry.bits]; index < (1u << levelWidth); index += step)
            level[index] = entry;
        --unplaced[length];
        return true;
    };

    // Codes are placed by length, and within a length by symbol, which is
    // the order their canonical values run in. One counting pass sorts the
    // symbols that way.
    std::array<UINT, kMaxCodeLength + 1> sortedStart{};
    for (UINT length = shortest + 1; length <= longest; ++length)
        sortedStart[length] = sortedStart[length - 1] + count[length - 1];
    std::array<WORD, kLengthSymbols> sorted;
    UINT coded = 0;
    for (UINT v = 0; v < n; ++v) {
        if (lengths[v] == 0) continue;
        sorted[sortedStart[lengths[v]]++] = static_cast<WORD>(v);
        ++coded;
    }
    for (UINT i = 0; i < coded && !outOfMemory; ++i) {
        UINT v = sorted[i];
        DecodeEntry entry{};
        if (v < s) {
            entry.op = v < 256 ? kOpLiteral : kOpEndOfBlock;
            entry.value = static_cast<WORD>(v);
        } else {
            entry.op = extraBits[v - s];
            entry.value = bases[v - s];
        }
        outOfMemory = !place(entry, lengths[v]);
    }
    for (UINT d = 0; d < dummies && !outOfMemory; ++d) outOfMemory = !place(DecodeEntry{kOpInvalid, 0, 0, nullptr}, longest);

    if (outOfMemory) {
        FreeDecodeTable(primary);
        std::fputs("\n*** inflate out of memory *** ", stderr);
        return 3;
    }
    *table = primary;
    return (dummies == 0 || longest == 1) ? 0 : 1;
}

void FreeDecodeTable(DecodeTable table) {
    DecodeEntry* block = table == nullptr ? nullptr : table - 1;
    while (block != nullptr) {
        DecodeEntry* next = block->subtable == nullptr ? nullptr : block->subtable - 1;
        block->subtable = spareTables[block->bits];
        spareTables[block->bits] = block;
        block = next;
    }
}

void ReleaseSpareDecodeTables() {
    for (DecodeEntry*& spare : spareTables) {
        while (spare != nullptr) {
            DecodeEntry* next = spare->subtable;
            GlobalFree(reinterpret_cast<HGLOBAL>(spare));
            spare = next;
        }
    }
}
