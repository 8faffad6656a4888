// Finding the fixed version block in the raw bytes of an image: the
// signature at any offset whose 52 bytes fit, and the first block whose
// file and product version parts are all within the bound.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "shellext/file_version.h"

namespace {

constexpr WORD kBound = 20;

using Bytes = std::vector<BYTE>;

void PutDword(Bytes& out, DWORD value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<BYTE>(value >> shift));
}

// A 52-byte block with the signature and the eight version parts: file
// major, minor, build, revision, then the product's, each 16 bits. The
// flags, type and date words carry a marker so that a copy can be told apart.
Bytes Block(const std::array<WORD, 8>& parts, BYTE marker = 0x5A) {
    Bytes block;
    PutDword(block, 0xFEEF04BD);
    PutDword(block, 0x00010000);
    for (int word = 0; word < 4; ++word) {
        PutDword(block, static_cast<DWORD>(parts[2 * word]) << 16 | parts[2 * word + 1]);
    }
    while (block.size() < static_cast<size_t>(kFixedFileInfoSize)) block.push_back(marker);
    return block;
}

// Filler of an odd length with bytes that start but do not complete a signature.
Bytes Filler(size_t size) {
    Bytes filler(size, 0x11);
    for (size_t at = 0; at + 2 < size; at += 5) {
        filler[at] = 0xBD;
        filler[at + 1] = 0x04;
    }
    return filler;
}

Bytes Join(const std::vector<Bytes>& pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Answers the found block, or an empty one.
Bytes Find(const Bytes& image) {
    std::array<BYTE, kFixedFileInfoSize> block{};
    if (!FindFixedFileInfo(image.data(), static_cast<DWORD>(image.size()), kBound, block.data())) return {};
    return Bytes(block.begin(), block.end());
}

const std::array<WORD, 8> kWithinBound = {1, 0, 20, 3, 20, 20, 0, 20};

TEST(FixedFileInfo, FoundWhereItsBlockEndsExactlyAtTheEndOfTheImage) {
    Bytes block = Block(kWithinBound);
    EXPECT_EQ(Find(Join({Filler(37), block})), block);
    EXPECT_EQ(Find(block), block);
}

TEST(FixedFileInfo, NotFoundWhenItsBlockWouldRunOnePastTheEnd) {
    Bytes block = Block(kWithinBound);
    Bytes cut(block.begin(), block.end() - 1);
    EXPECT_TRUE(Find(Join({Filler(37), cut})).empty());
}

TEST(FixedFileInfo, ImagesOfFiftyOneBytesOrFewerHaveNone) {
    Bytes block = Block(kWithinBound);
    for (size_t size : {0, 1, 4, 51}) {
        Bytes image(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_TRUE(Find(image).empty()) << size;
    }
}

TEST(FixedFileInfo, BlockWithAPartOverTheBoundIsPassedOverForALaterOne) {
    Bytes later = Block(kWithinBound, 0x77);
    for (size_t part = 0; part < 8; ++part) {
        std::array<WORD, 8> parts = kWithinBound;
        parts[part] = kBound + 1;
        EXPECT_EQ(Find(Join({Filler(9), Block(parts), Filler(3), later})), later) << "part " << part;
        EXPECT_TRUE(Find(Join({Filler(9), Block(parts)})).empty()) << "part " << part;
    }
}

TEST(FixedFileInfo, FirstBlockWithinTheBoundIsTaken) {
    Bytes first = Block(kWithinBound, 0x21);
    Bytes second = Block(kWithinBound, 0x42);
    EXPECT_EQ(Find(Join({Filler(6), first, second})), first);
}

}  // namespace
