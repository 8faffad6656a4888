// Deriving the fast tables from a block's decode tables. Each primary entry
// is repeated across the wider fast table; a link is followed once into its
// sub-table for every index that holds enough bits to resolve it there.
#include "inflate_fast_code.h"

#include <algorithm>

namespace {

// The fast entry for a resolved decode entry whose code is codeLength bits.
FastEntry Pack(const DecodeEntry& entry, UINT codeLength) {
    FastEntry code = static_cast<FastEntry>(codeLength) << 8;
    if (entry.op == kOpLiteral) return kFastLiteral | (static_cast<FastEntry>(entry.value) << 16) | code | codeLength;
    if (entry.op == kOpEndOfBlock) return kFastEndOfBlock | code | codeLength;
    if (entry.op < kOpEndOfBlock) return (static_cast<FastEntry>(entry.value) << 16) | code | (codeLength + entry.op);
    return kFastSlow;
}

void DeriveTable(const DecodeEntry* table, UINT width, FastEntry* fast, UINT fastBits) {
    const UINT size = 1u << fastBits;
    if (table == nullptr) {
        std::fill(fast, fast + size, kFastSlow);
        return;
    }
    const UINT spare = fastBits - width;
    for (UINT p = 0; p < (1u << width); ++p) {
        const DecodeEntry& entry = table[p];
        if (!IsLink(entry)) {
            FastEntry packed = Pack(entry, entry.bits);
            for (UINT index = p; index < size; index += 1u << width) fast[index] = packed;
            continue;
        }
        // The index's bits above the primary width pick the sub-table entry;
        // a sub-table entry that needs more bits than that stays slow.
        const UINT subMask = kBitMasks[std::min<UINT>(entry.op - kOpLink, spare)];
        for (UINT k = 0; k < (1u << spare); ++k) {
            const DecodeEntry& sub = entry.subtable[k & subMask];
            bool resolved = !IsLink(sub) && sub.bits <= spare;
            fast[p | (k << width)] = resolved ? Pack(sub, width + sub.bits) : kFastSlow;
        }
    }
}

}  // namespace

void DeriveFastCode(const DecodeEntry* lengthTable, UINT lengthWidth, const DecodeEntry* distanceTable,
                    UINT distanceWidth, FastCode* fast) {
    fast->usable = lengthTable != nullptr && lengthWidth <= kFastLengthBits && distanceWidth <= kFastDistanceBits;
    if (!fast->usable) return;
    DeriveTable(lengthTable, lengthWidth, fast->lengths.data(), kFastLengthBits);
    DeriveTable(distanceTable, distanceWidth, fast->distances.data(), kFastDistanceBits);
}
