// The inflate decoder's member loop, block headers and the three block
// decoders. Each block's tables are built, used and released inside the
// block, on every path, an abandoned request included.
#include "inflate.h"

#include <algorithm>
#include <cstring>

#include "engine_state.h"
#include "inflate_bits.h"
#include "output_buffer.h"

namespace {

constexpr UINT kMaxLengthCodes = 286;
constexpr UINT kMaxDistanceCodes = 30;
constexpr UINT kStoredLengthBits = 16;

// Code lengths of the fixed block's codes.
constexpr std::array<UINT, kLengthSymbols> kFixedLengthLengths = [] {
    std::array<UINT, kLengthSymbols> lengths{};
    for (UINT v = 0; v < kLengthSymbols; ++v) lengths[v] = v < 144 ? 8 : v < 256 ? 9 : v < 280 ? 7 : 8;
    return lengths;
}();
constexpr std::array<UINT, kDistanceSymbols> kFixedDistanceLengths = [] {
    std::array<UINT, kDistanceSymbols> lengths{};
    lengths.fill(5);
    return lengths;
}();

void StoreInWindow(BYTE value) {
    engine.window[engine.windowPos++] = value;
    if (engine.windowPos == kWindowSize) {
        FlushWindow(kWindowSize);
        engine.windowPos = 0;
    }
}

// The three block decoders; each answers a block result 0 to 3.
int DecodeStoredBlock() {
    DropBits(engine.bitCount % 8);
    UINT length = TakeBits(kStoredLengthBits);
    UINT check = TakeBits(kStoredLengthBits);
    if (PastEndOfData() || check != (~length & 0xFFFF)) return kInflateBadData;

    // Bytes already in the bit buffer come first, then straight from the
    // input buffer, a piece at a time up to the end of the window.
    while (length > 0 && engine.bitCount >= 8) {
        if (engine.bitCount - 8 < engine.paddingBits) return kInflateBadData;
        BYTE value = static_cast<BYTE>(engine.bitBuffer);
        DropBits(8);
        StoreInWindow(value);
        --length;
    }
    if (length == 0) return kInflateOk;
    // The bit buffer is empty: what it held beyond its count are the bytes
    // about to be taken directly, so it starts again from zero.
    engine.bitBuffer = 0;
    while (length > 0) {
        if (engine.inputCount == 0 && RefillInput() == 0) return kInflateBadData;
        UINT piece = std::min({length, engine.inputCount, kWindowSize - engine.windowPos});
        std::memcpy(engine.window + engine.windowPos, engine.inputCursor, piece);
        engine.inputCursor += piece;
        engine.inputCount -= piece;
        engine.windowPos += piece;
        length -= piece;
        if (engine.windowPos == kWindowSize) {
            FlushWindow(kWindowSize);
            engine.windowPos = 0;
        }
    }
    return kInflateOk;
}

// The fixed code's decode tables and fast tables, built by the first fixed
// block a thread decodes in a request and kept until the request ends:
// every fixed block would build the same ones, and for a member of a few
// hundred bytes building them cost more than decoding it.
struct FixedCode {
    DecodeTable lengthTable;
    DecodeTable distanceTable;
    UINT lengthWidth;
    UINT distanceWidth;
    FastCode fast;
};

thread_local constinit FixedCode fixedCode = {};

// Builds the fixed code's tables unless they are built; answers the block
// result of building them.
int BuildFixedCode() {
    if (fixedCode.lengthTable != nullptr) return kInflateOk;
    DecodeTable lengthTable = nullptr;
    UINT lengthWidth = kFixedLengthWidth;
    int result = BuildDecodeTable(kFixedLengthLengths.data(), kLengthSymbols, 257, kLengthBases.data(),
                                  kLengthExtraBits.data(), &lengthTable, &lengthWidth);
    if (result != kInflateOk) {
        FreeDecodeTable(lengthTable);
        return result;
    }

    // 30 of the 32 five-bit codes: incomplete by design, the two left over
    // decode as invalid.
    DecodeTable distanceTable = nullptr;
    UINT distanceWidth = kFixedDistanceWidth;
    result = BuildDecodeTable(kFixedDistanceLengths.data(), kDistanceSymbols, 0, kDistanceBases.data(),
                              kDistanceExtraBits.data(), &distanceTable, &distanceWidth);
    if (result > kInflateBadData) {
        FreeDecodeTable(distanceTable);
        FreeDecodeTable(lengthTable);
        return result;
    }
    fixedCode.lengthTable = lengthTable;
    fixedCode.distanceTable = distanceTable;
    fixedCode.lengthWidth = lengthWidth;
    fixedCode.distanceWidth = distanceWidth;
    DeriveFastCode(lengthTable, lengthWidth, distanceTable, distanceWidth, &fixedCode.fast);
    return kInflateOk;
}

int DecodeFixedBlock() {
    int result = BuildFixedCode();
    if (result != kInflateOk) return result;
    return DecodeBlockDataWith(fixedCode.fast, fixedCode.lengthTable, fixedCode.distanceTable, fixedCode.lengthWidth,
                               fixedCode.distanceWidth);
}

// Reads the literal/length and distance code lengths of a dynamic block with
// the code-length code. Answers a block result.
int ReadCodeLengths(const DecodeEntry* codeLengthTable, UINT width, UINT* lengths, UINT total) {
    // A code-length code without any code has nothing to decode with.
    if (codeLengthTable == nullptr) return kInflateBadData;
    UINT previous = 0;
    UINT i = 0;
    while (i < total) {
        NeedBits(width);
        const DecodeEntry& entry = codeLengthTable[PeekBits(width)];
        // Only a single code of length 1 leaves a slot unassigned; a stream
        // that uses it is damaged.
        if (entry.op == kOpInvalid) return kInflateBadData;
        DropBits(entry.bits);
        UINT symbol = entry.value;
        if (symbol < 16) {
            if (PastEndOfData()) return kInflateBadData;
            lengths[i++] = symbol;
            previous = symbol;
            continue;
        }
        UINT repeat;
        UINT value = 0;
        if (symbol == 16) {
            repeat = 3 + TakeBits(2);
            value = previous;
        } else if (symbol == 17) {
            repeat = 3 + TakeBits(3);
            previous = 0;
        } else {
            repeat = 11 + TakeBits(7);
            previous = 0;
        }
        if (PastEndOfData() || repeat > total - i) return kInflateBadData;
        std::fill(lengths + i, lengths + i + repeat, value);
        i += repeat;
    }
    return kInflateOk;
}

int DecodeDynamicBlock() {
    UINT lengthCodes = TakeBits(5) + 257;
    UINT distanceCodes = TakeBits(5) + 1;
    UINT codeLengthCodes = TakeBits(4) + 4;
    if (PastEndOfData() || lengthCodes > kMaxLengthCodes || distanceCodes > kMaxDistanceCodes) return kInflateBadData;

    std::array<UINT, kCodeLengthSymbols> codeLengthLengths{};
    for (UINT i = 0; i < codeLengthCodes; ++i) codeLengthLengths[kCodeLengthOrder[i]] = TakeBits(3);
    if (PastEndOfData()) return kInflateBadData;

    std::array<UINT, kMaxLengthCodes + kMaxDistanceCodes> lengths{};
    {
        DecodeTable codeLengthTable = nullptr;
        UINT codeLengthWidth = kCodeLengthWidth;
        int result = BuildDecodeTable(codeLengthLengths.data(), kCodeLengthSymbols, kCodeLengthSymbols, nullptr,
                                      nullptr, &codeLengthTable, &codeLengthWidth);
        DecodeTableGuard codeLengthGuard(codeLengthTable);
        if (result != kInflateOk) return result;
        result = ReadCodeLengths(codeLengthTable, codeLengthWidth, lengths.data(), lengthCodes + distanceCodes);
        if (result != kInflateOk) return result;
    }

    DecodeTable lengthTable = nullptr;
    UINT lengthWidth = kDynamicLengthWidth;
    int result = BuildDecodeTable(lengths.data(), lengthCodes, 257, kLengthBases.data(), kLengthExtraBits.data(),
                                  &lengthTable, &lengthWidth);
    DecodeTableGuard lengthGuard(lengthTable);
    if (result != kInflateOk) return result;

    // An incomplete distance code is refused, except a single code of
    // length 1 and a block without any distance code.
    DecodeTable distanceTable = nullptr;
    UINT distanceWidth = kDynamicDistanceWidth;
    result = BuildDecodeTable(lengths.data() + lengthCodes, distanceCodes, 0, kDistanceBases.data(),
                              kDistanceExtraBits.data(), &distanceTable, &distanceWidth);
    DecodeTableGuard distanceGuard(distanceTable);
    if (result != kInflateOk) return result;

    return DecodeBlockData(lengthTable, distanceTable, lengthWidth, distanceWidth);
}

// Decodes one block header and its block; *lastBlock is set from the header.
// Answers a block result 0 to 3.
int DecodeBlock(int* lastBlock) {
    *lastBlock = static_cast<int>(TakeBits(1));
    UINT type = TakeBits(2);
    if (PastEndOfData()) return kInflateBadData;
    switch (type) {
    case 0:
        return DecodeStoredBlock();
    case 1:
        return DecodeFixedBlock();
    case 2:
        return DecodeDynamicBlock();
    default:
        return kInflateBadCode;
    }
}

}  // namespace

int InflateMember() {
    engine.windowPos = 0;
    engine.bitBuffer = 0;
    engine.bitCount = 0;
    engine.paddingBits = 0;
    engine.windowWrapped = FALSE;
    engine.farReference = FALSE;
    int lastBlock = 0;
    do {
        int result = DecodeBlock(&lastBlock);
        if (result != kInflateOk) return result;
    } while (!lastBlock);
    FlushWindow(engine.windowPos);
    return kInflateOk;
}

void ReleaseDecoderTables() {
    FreeDecodeTable(fixedCode.distanceTable);
    FreeDecodeTable(fixedCode.lengthTable);
    fixedCode = FixedCode{};
    ReleaseSpareDecodeTables();
}
