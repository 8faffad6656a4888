// The CRC-32 fold, eight bytes per step over the sliced tables.
#include "crc32.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "engine_state.h"

static_assert(std::endian::native == std::endian::little, "the sliced CRC reads words little-endian");

DWORD FoldCrc(DWORD crc, const BYTE* data, size_t length) {
    const auto& t = kCrcTables;
    while (length >= 8) {
        uint32_t low;
        uint32_t high;
        std::memcpy(&low, data, 4);
        std::memcpy(&high, data + 4, 4);
        low ^= crc;
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
        data += 8;
        length -= 8;
    }
    while (length > 0) {
        crc = CrcStep(crc, *data++);
        --length;
    }
    return crc;
}

void UpdateCrc(const BYTE* data, UINT length) { engine.crc = FoldCrc(engine.crc, data, length); }
