// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320), shared by the
// member output and the traditional decryption's key steps.
#ifndef KOVALT_UNZIP_CRC32_H
#define KOVALT_UNZIP_CRC32_H

#include <array>
#include <cstddef>

#include "win32.h"

using CrcTable = std::array<DWORD, 256>;

// kCrcTables[0] is the standard table: entry n is n shifted right eight
// times, XORed with the polynomial whenever a 1 is shifted out. Table k gives
// the effect of a byte followed by k zero bytes, so that eight bytes can be
// folded in with eight independent look-ups.
constexpr std::array<CrcTable, 8> MakeCrcTables() {
    std::array<CrcTable, 8> tables{};
    for (DWORD n = 0; n < 256; ++n) {
        DWORD value = n;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        tables[0][n] = value;
    }
    for (size_t k = 1; k < 8; ++k) {
        for (DWORD n = 0; n < 256; ++n) {
            DWORD previous = tables[k - 1][n];
            tables[k][n] = (previous >> 8) ^ tables[0][previous & 0xFF];
        }
    }
    return tables;
}

inline constexpr std::array<CrcTable, 8> kCrcTables = MakeCrcTables();
inline constexpr const CrcTable& kCrcTable = kCrcTables[0];

// One byte into a running CRC register (no pre- or post-inversion).
constexpr DWORD CrcStep(DWORD crc, BYTE b) { return kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8); }

// Folds length bytes into a running CRC register, with the same result as
// CrcStep over each byte in turn.
DWORD FoldCrc(DWORD crc, const BYTE* data, size_t length);

// Folds length bytes into the member's running `crc`.
void UpdateCrc(const BYTE* data, UINT length);

#endif  // KOVALT_UNZIP_CRC32_H
