// The CRC-32 fold: on processors with carry-less multiplication, 64 bytes
// per step by polynomial folding; elsewhere, and for short runs, eight bytes
// per step over the sliced tables. Both give the table's values exactly.
#include "crc32.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine_state.h"

static_assert(std::endian::native == std::endian::little, "the sliced CRC reads words little-endian");

namespace {

DWORD FoldCrcSliced(DWORD crc, const BYTE* data, size_t length) {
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

#if defined(__x86_64__)

// Folding: with the data as a polynomial whose first bit has the highest
// degree, a 128-bit piece followed by D more bits weighs piece * x^D. Split
// into its two 64-bit halves, that is congruent (mod the CRC polynomial) to
// low * (x^(64+D-1) mod P) + high * (x^(D-1) mod P), the -1 making up for
// the one-bit shift of a carry-less product of bit-reversed operands. The
// constants are those remainders with bit 63 - d standing for x^d. Four
// registers fold 512 bits ahead, then into one; the last 128 bits are
// reduced through the table.
constexpr uint64_t kFold512Low = 0x653d982200000000u;
constexpr uint64_t kFold512High = 0xcad38e8f00000000u;
constexpr uint64_t kFold128Low = 0x65673b4600000000u;
constexpr uint64_t kFold128High = 0x9ba54c6f00000000u;
constexpr size_t kFoldMinimum = 64;

__attribute__((target("pclmul"))) inline __m128i Fold(__m128i x, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11));
}

__attribute__((target("pclmul"))) DWORD FoldCrcCarryless(DWORD crc, const BYTE* data, size_t length) {
    const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The running CRC enters as the first 32 bits of the data.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        x0 = _mm_xor_si128(Fold(x0, fold512), load(data));
        x1 = _mm_xor_si128(Fold(x1, fold512), load(data + 16));
        x2 = _mm_xor_si128(Fold(x2, fold512), load(data + 32));
        x3 = _mm_xor_si128(Fold(x3, fold512), load(data + 48));
        data += 64;
        length -= 64;
    }
    x1 = _mm_xor_si128(x1, Fold(x0, fold128));
    x2 = _mm_xor_si128(x2, Fold(x1, fold128));
    x3 = _mm_xor_si128(x3, Fold(x2, fold128));
    while (length >= 16) {
        x3 = _mm_xor_si128(Fold(x3, fold128), load(data));
        data += 16;
        length -= 16;
    }
    BYTE last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x3);
    return FoldCrcSliced(FoldCrcSliced(0, last, sizeof last), data, length);
}

bool HasCarryless() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return supported;
}

#endif

}  // namespace

DWORD FoldCrc(DWORD crc, const BYTE* data, size_t length) {
#if defined(__x86_64__)
    if (length >= kFoldMinimum && HasCarryless()) return FoldCrcCarryless(crc, data, length);
#endif
    return FoldCrcSliced(crc, data, length);
}

void UpdateCrc(const BYTE* data, UINT length) { engine.crc = FoldCrc(engine.crc, data, length); }
