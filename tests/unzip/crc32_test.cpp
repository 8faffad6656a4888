// The CRC-32 of member output against zlib's.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "crc32.h"
#include "engine_state.h"

namespace {

TEST(Crc32, TableIsTheStandardOne) {
    EXPECT_EQ(kCrcTable[0], 0x00000000u);
    EXPECT_EQ(kCrcTable[1], 0x77073096u);
    EXPECT_EQ(kCrcTable[128], 0xEDB88320u);
    EXPECT_EQ(kCrcTable[255], 0x2D02EF8Du);
    const z_crc_t* reference = get_crc_table();
    for (int n = 0; n < 256; ++n) EXPECT_EQ(kCrcTable[n], reference[n]) << n;
}

// Every length from 0 to 1100 at every alignment (short runs, and each way
// through the 64-byte and the 256-byte folds and their tails), then a long
// buffer in two pieces, against zlib, folded into the member's running CRC
// as the output does.
TEST(Crc32, MemberCrcEqualsZlibs) {
    std::mt19937 generator(11);
    std::vector<BYTE> data(3 * 1024 * 1024 + 13);
    for (auto& b : data) b = static_cast<BYTE>(generator());
    for (size_t offset = 0; offset < 8; ++offset) {
        for (size_t length = 0; length <= 1100; ++length) {
            engine.crc = 0xFFFFFFFFu;
            UpdateCrc(data.data() + offset, static_cast<UINT>(length));
            EXPECT_EQ(~engine.crc, crc32(0, data.data() + offset, static_cast<uInt>(length))) << offset << "+" << length;
        }
    }
    engine.crc = 0xFFFFFFFFu;
    UpdateCrc(data.data(), 1000001);
    UpdateCrc(data.data() + 1000001, static_cast<UINT>(data.size() - 1000001));
    EXPECT_EQ(~engine.crc, crc32(0, data.data(), static_cast<uInt>(data.size())));
}

TEST(Crc32, KnownValue) {
    const char text[] = "123456789";
    engine.crc = 0xFFFFFFFFu;
    UpdateCrc(reinterpret_cast<const BYTE*>(text), 9);
    EXPECT_EQ(~engine.crc, 0xCBF43926u);
}

}  // namespace
