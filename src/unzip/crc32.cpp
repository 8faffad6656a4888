// The CRC-32 fold: on processors with carry-less multiplication, 64 bytes
// per step by polynomial folding (256 bytes where it works on 512-bit
// registers); elsewhere, and for short runs, eight bytes per step over the
// sliced tables. Both give the table's values exactly.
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

// Folds what is left of the data into four registers that stand for the
// 64 bytes before it, 16 bytes each, then into the CRC.
__attribute__((target("pclmul"))) DWORD FinishFold(__m128i x0, __m128i x1, __m128i x2, __m128i x3, const BYTE* data,
                                                   size_t length) {
    const __m128i fold512 = _mm_set_epi64x(static_cast<long long>(kFold512High), static_cast<long long>(kFold512Low));
    const __m128i fold128 = _mm_set_epi64x(static_cast<long long>(kFold128High), static_cast<long long>(kFold128Low));
    auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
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

__attribute__((target("pclmul"))) DWORD FoldCrcCarryless(DWORD crc, const BYTE* data, size_t length) {
    auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    // The running CRC enters as the first 32 bits of the data.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    return FinishFold(x0, load(data + 16), load(data + 32), load(data + 48), data + 64, length - 64);
}

// The same fold four lanes at a time: four 512-bit registers, each holding
// four 128-bit pieces, fold 2048 bits ahead; then each register folds 512
// bits into the next, and the last one's lanes are the four registers of
// the narrow fold.
constexpr uint64_t kFold2048Low = 0x7cc8e1e700000000u;
constexpr uint64_t kFold2048High = 0x03f9f86300000000u;
constexpr size_t kWideMinimum = 256;

#define KOVALT_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul")))

KOVALT_WIDE_TARGET inline __m512i WideFold(__m512i x, __m512i constants, __m512i next) {
    // 0x96: the exclusive or of all three operands.
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, constants, 0x00),
                                     _mm512_clmulepi64_epi128(x, constants, 0x11), next, 0x96);
}

// The two constants of a fold in every lane.
KOVALT_WIDE_TARGET inline __m512i WideConstants(uint64_t high, uint64_t low) {
    auto h = static_cast<long long>(high);
    auto l = static_cast<long long>(low);
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

KOVALT_WIDE_TARGET inline __m512i WideLoad(const BYTE* p) { return _mm512_loadu_si512(p); }

KOVALT_WIDE_TARGET DWORD FoldCrcWide(DWORD crc, const BYTE* data, size_t length) {
    const __m512i fold2048 = WideConstants(kFold2048High, kFold2048Low);
    const __m512i fold512 = WideConstants(kFold512High, kFold512Low);
    __m512i z0 = _mm512_xor_si512(WideLoad(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = WideLoad(data + 64);
    __m512i z2 = WideLoad(data + 128);
    __m512i z3 = WideLoad(data + 192);
    data += 256;
    length -= 256;
    while (length >= 256) {
        z0 = WideFold(z0, fold2048, WideLoad(data));
        z1 = WideFold(z1, fold2048, WideLoad(data + 64));
        z2 = WideFold(z2, fold2048, WideLoad(data + 128));
        z3 = WideFold(z3, fold2048, WideLoad(data + 192));
        data += 256;
        length -= 256;
    }
    z1 = WideFold(z0, fold512, z1);
    z2 = WideFold(z1, fold512, z2);
    z3 = WideFold(z2, fold512, z3);
    BYTE lanes[64];
    _mm512_storeu_si512(lanes, z3);
    auto lane = [&lanes](int n) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 16 * n)); };
    return FinishFold(lane(0), lane(1), lane(2), lane(3), data, length);
}

#undef KOVALT_WIDE_TARGET

bool HasCarryless() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") != 0;
    }();
    return supported;
}

bool HasWideCarryless() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("vpclmulqdq") != 0 &&
               __builtin_cpu_supports("pclmul") != 0;
    }();
    return supported;
}

#endif

}  // namespace

DWORD FoldCrc(DWORD crc, const BYTE* data, size_t length) {
#if defined(__x86_64__)
    if (length >= kWideMinimum && HasWideCarryless()) return FoldCrcWide(crc, data, length);
    if (length >= kFoldMinimum && HasCarryless()) return FoldCrcCarryless(crc, data, length);
#endif
    return FoldCrcSliced(crc, data, length);
}

void UpdateCrc(const BYTE* data, UINT length) { engine.crc = FoldCrc(engine.crc, data, length); }
