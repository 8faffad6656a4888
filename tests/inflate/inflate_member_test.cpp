// The decoder inside a request: the window shared by the members of one
// extraction, output leaving in whole blocks, input read only as needed, and
// a request abandoned from inside a block.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

#include "deflate_writer.h"
#include "engine_error.h"
#include "extract.h"
#include "inflate_harness.h"
#include "winhost_testing.h"

namespace {

Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes b(n);
    for (auto& byte : b) byte = static_cast<uint8_t>(generator() % 16);  // compressible
    return b;
}

Bytes RawDeflate(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size())) + 64;
    Bytes out(size);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(InflateMember, DistanceBeforeAMembersFirstByteReachesThePreviousMember) {
    InflateHarness harness;
    Bytes first = BitWriter().Stored(true, Bytes{'h', 'e', 'l', 'l', 'o'}).bytes();
    ASSERT_EQ(harness.Inflate(first).result, 0);
    // The second member starts at the window's start again; 32768 back from
    // there is the first member's first byte.
    BitWriter second;
    second.Header(true, 1).FixedMatch(5, 32768).FixedSymbol('!').FixedSymbol(256);
    InflateRun run = harness.Inflate(second.bytes());
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(std::string(run.output.begin(), run.output.end()), "hello!");
}

// A short match must not disturb the window bytes after it: they are the
// oldest history, still read by matches reaching back 32768 bytes.
TEST(InflateMember, MatchCopiesLeaveTheHistoryAfterThemIntact) {
    InflateHarness harness;
    Bytes first = RandomBytes(100, 9);
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(first[i] + 16 * (i % 16));
    ASSERT_EQ(harness.Inflate(BitWriter().Stored(true, first).bytes()).result, 0);
    BitWriter second;
    second.Header(true, 1);
    for (char c : std::string("0123456789ABCDEF")) second.FixedSymbol(static_cast<unsigned char>(c));
    // Each short match's copy may run up to 15 bytes past it; the last match
    // reads all of those bytes back from the first member.
    second.FixedMatch(3, 9).FixedMatch(3, 19).FixedMatch(16, 32768).FixedSymbol(256);
    Bytes stream = second.bytes();
    stream.resize(stream.size() + 64, 0);  // enough input in the buffer for the decoder's fast path
    InflateRun run = harness.Inflate(stream);
    ASSERT_EQ(run.result, 0);
    std::string text = "0123456789ABCDEF789012";
    Bytes expected(text.begin(), text.end());
    expected.insert(expected.end(), first.begin() + 22, first.begin() + 38);
    EXPECT_TRUE(run.output == expected);
}

TEST(InflateMember, OutputLeavesInBlocksOf28672Bytes) {
    Bytes data = RandomBytes(100000, 1);
    InflateHarness harness;
    InflateRun run = harness.Inflate(RawDeflate(data));
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.writes, (std::vector<size_t>{28672, 28672, 28672, 13984}));
    EXPECT_TRUE(run.output == data);
}

TEST(InflateMember, DataAfterTheFinalBlockIsNotRead) {
    Bytes stream = RawDeflate(RandomBytes(5000, 2));
    ASSERT_LT(stream.size(), 28672u);
    stream.resize(stream.size() + 100000, 0xAA);
    InflateHarness harness;
    InflateRun run = harness.Inflate(stream);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.refills, 1);
}

// An abandon inside a block unwinds through the decoder; the block's tables
// are released on the way (the sanitizer build reports any leak).
TEST(InflateMember, CancelSeenAtAReadInsideABlockAbandonsTheRequest) {
    Bytes stream = RawDeflate(RandomBytes(300000, 3));
    ASSERT_GT(stream.size(), 3u * 28672);
    InflateHarness harness;
    InflateOptions options;
    options.abandonAtRefill = 3;
    try {
        harness.Inflate(stream, options);
        FAIL() << "the request was not abandoned";
    } catch (const EngineAbandon& abandon) {
        EXPECT_EQ(abandon.code, EXTRACT_CANCELLED);
    }
}

TEST(InflateMember, WriteFailureInsideABlockAbandonsTheRequest) {
    InflateHarness harness;
    InflateOptions options;
    options.abandonAtWrite = 2;
    try {
        harness.Inflate(RawDeflate(RandomBytes(300000, 4)), options);
        FAIL() << "the request was not abandoned";
    } catch (const EngineAbandon& abandon) {
        EXPECT_EQ(abandon.code, EXTRACT_FAILED);
    }
}

TEST(InflateMember, WriteFailureInsideAStoredBlockAbandonsTheRequest) {
    Bytes data = RandomBytes(70000, 5);
    BitWriter writer;
    writer.Stored(true, Bytes(data.begin(), data.begin() + 65535));
    InflateHarness harness;
    InflateOptions options;
    options.abandonAtWrite = 1;
    EXPECT_THROW(harness.Inflate(writer.bytes(), options), EngineAbandon);
}

// A decode table that cannot be allocated ends the member with result 3,
// the table built so far released (the sanitizer build reports any leak).
TEST(InflateMember, TableAllocationFailureEndsWithResult3) {
    Bytes stream = RawDeflate(RandomBytes(20000, 6));
    for (int nth = 1; nth <= 2; ++nth) {
        InflateHarness harness;
        winhost::testing::FailAllocation(nth);
        InflateRun run = harness.Inflate(stream);
        winhost::testing::FailAllocation(0);
        EXPECT_EQ(run.result, 3) << nth;
    }
}

// The fixed code's tables are built by the first fixed block and kept for
// the blocks after it. Running out of memory at any allocation of that
// build ends the member with result 3 and keeps nothing half built: the
// next fixed block builds them whole and decodes.
TEST(InflateMember, FixedCodeTablesThatCannotBeAllocatedAreBuiltWholeByTheNextFixedBlock) {
    BitWriter writer;
    writer.Header(true, 1);
    for (char c : std::string("fixed code, ")) writer.FixedSymbol(static_cast<unsigned char>(c));
    // A length of 258 and the farthest distance take the longest codes.
    writer.FixedMatch(258, 12).FixedSymbol(0xFF).FixedSymbol(256);
    Bytes stream = writer.bytes();
    std::string expected = "fixed code, ";
    for (int i = 0; i < 258; ++i) expected += expected[expected.size() - 12];
    expected += '\xFF';
    int failed = 0;
    for (int nth = 1; nth < 400; ++nth) {
        InflateHarness harness;
        winhost::testing::FailAllocation(nth);
        InflateRun run = harness.Inflate(stream);
        winhost::testing::FailAllocation(0);
        if (run.result == 0) break;
        ASSERT_EQ(run.result, 3) << nth;
        ++failed;
        for (int again = 0; again < 2; ++again) {
            InflateRun next = harness.Inflate(stream);
            ASSERT_EQ(next.result, 0) << nth;
            EXPECT_EQ(std::string(next.output.begin(), next.output.end()), expected) << nth;
        }
    }
    // The primary tables and the sub-tables of the longer codes.
    EXPECT_GT(failed, 2);
}

}  // namespace
