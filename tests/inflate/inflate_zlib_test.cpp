// The decoder against zlib's encoder: random and real data at several levels
// and strategies must come out byte for byte, with zlib's CRC-32.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "inflate_harness.h"

namespace {

Bytes RawDeflate(const Bytes& data, int level, int strategy) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 9, strategy), Z_OK);
    Bytes out(deflateBound(&z, data.size()) + 64);
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t ZlibCrc(const Bytes& data) {
    return static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes b(n);
    for (auto& byte : b) byte = static_cast<uint8_t>(generator());
    return b;
}

// Real text and binaries of this machine: header files, about 3 MiB.
const Bytes& RealData() {
    static const Bytes data = [] {
        Bytes all;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 "/usr/include", std::filesystem::directory_options::skip_permission_denied))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (all.size() > (3u << 20)) break;
        }
        return all;
    }();
    return data;
}

// Few distinct bytes with long runs: many short-distance overlapping matches.
Bytes RunsData(size_t n) {
    std::mt19937 generator(7);
    Bytes b;
    while (b.size() < n) b.insert(b.end(), 1 + generator() % 300, static_cast<uint8_t>('A' + generator() % 4));
    b.resize(n);
    return b;
}

// Byte k about twice as rare as byte k - 1: Huffman codes of every length up
// to the longest the format allows, so that codes longer than one look-up
// are decoded too.
Bytes SkewedData(size_t n) {
    std::mt19937 generator(11);
    Bytes b(n);
    for (auto& byte : b) {
        uint32_t draw = generator() | 0x80000000u;
        byte = static_cast<uint8_t>(std::countr_zero(draw) * 7 + generator() % 7);
    }
    return b;
}

struct DataSet {
    const char* name;
    std::function<Bytes()> make;
};

const DataSet kDataSets[] = {
    {"Real", [] { return RealData(); }},
    {"Random", [] { return RandomBytes(300000, 1); }},
    {"Runs", [] { return RunsData(500000); }},
    {"Zeros", [] { return Bytes(200000, 0); }},
    {"OneByte", [] { return Bytes{'z'}; }},
    {"Empty", [] { return Bytes{}; }},
    {"ExactlyTwoWindows", [] { return RandomBytes(65536, 2); }},
    {"Skewed", [] { return SkewedData(400000); }},
};

struct Setting {
    const char* name;
    int level;
    int strategy;
};

const Setting kSettings[] = {
    {"Level1", 1, Z_DEFAULT_STRATEGY},   {"Level6", 6, Z_DEFAULT_STRATEGY}, {"Level9", 9, Z_DEFAULT_STRATEGY},
    {"Filtered", 6, Z_FILTERED},         {"HuffmanOnly", 6, Z_HUFFMAN_ONLY}, {"Rle", 6, Z_RLE},
    {"Fixed", 6, Z_FIXED},               {"Stored", 0, Z_DEFAULT_STRATEGY},
};

class InflateZlibTest : public ::testing::TestWithParam<std::tuple<DataSet, Setting>> {};

TEST_P(InflateZlibTest, OutputAndCrcEqualTheInput) {
    const auto& [set, setting] = GetParam();
    Bytes data = set.make();
    Bytes stream = RawDeflate(data, setting.level, setting.strategy);
    InflateHarness harness;
    InflateRun run = harness.Inflate(stream);
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.output == data) << "output of " << run.output.size() << " bytes differs from the input of "
                                    << data.size();
    EXPECT_EQ(run.crc, ZlibCrc(data));
}

INSTANTIATE_TEST_SUITE_P(Zlib, InflateZlibTest, ::testing::Combine(::testing::ValuesIn(kDataSets), ::testing::ValuesIn(kSettings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The same streams arriving in odd small blocks: every code straddles block
// boundaries somewhere, and the decoder moves between its two paths often.
TEST(InflateZlib, SmallInputBlocksGiveTheSameOutput) {
    Bytes data(RealData().begin(), RealData().begin() + 400000);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE}) {
        Bytes stream = RawDeflate(data, 9, strategy);
        for (size_t blockSize : {size_t{1}, size_t{7}, size_t{4097}}) {
            InflateHarness harness;
            InflateOptions options;
            options.blockSize = blockSize;
            InflateRun run = harness.Inflate(stream, options);
            ASSERT_EQ(run.result, 0) << "block size " << blockSize;
            EXPECT_TRUE(run.output == data) << "block size " << blockSize << " strategy " << strategy;
        }
    }
}

TEST(InflateZlib, TruncatedStreamIsDamaged) {
    Bytes data(RealData().begin(), RealData().begin() + 200000);
    Bytes stream = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    for (size_t cut : {stream.size() / 2, stream.size() - 1}) {
        Bytes truncated(stream.begin(), stream.begin() + static_cast<long>(cut));
        InflateHarness harness;
        EXPECT_EQ(harness.Inflate(truncated).result, 1) << "cut at " << cut;
    }
}

// Bytes after the end of the stream within the member's data are not read
// as more blocks.
TEST(InflateZlib, BytesAfterTheFinalBlockAreIgnored) {
    Bytes data = RandomBytes(1000, 3);
    Bytes stream = RawDeflate(data, 6, Z_DEFAULT_STRATEGY);
    stream.insert(stream.end(), 100, 0xFF);
    InflateHarness harness;
    InflateRun run = harness.Inflate(stream);
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.output == data);
}

TEST(InflateZlib, TestModeWritesNothingAndComputesTheCrc) {
    Bytes data(RealData().begin(), RealData().begin() + 100000);
    InflateHarness harness;
    InflateOptions options;
    options.testMode = true;
    InflateRun run = harness.Inflate(RawDeflate(data, 6, Z_DEFAULT_STRATEGY), options);
    ASSERT_EQ(run.result, 0);
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(run.crc, ZlibCrc(data));
}

}  // namespace

namespace {

// Damaged copies of real streams: every one ends with a result and never
// reads or writes outside its buffers (the sanitizer build checks).
TEST(InflateZlib, DamagedStreamsEndWithAResult) {
    Bytes data(RealData().begin(), RealData().begin() + 60000);
    std::mt19937 generator(99);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_HUFFMAN_ONLY}) {
        Bytes stream = RawDeflate(data, 6, strategy);
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = stream;
            int flips = 1 + static_cast<int>(generator() % 4);
            for (int f = 0; f < flips; ++f) damaged[generator() % damaged.size()] ^= static_cast<uint8_t>(1u << (generator() % 8));
            if (round % 3 == 0) damaged.resize(generator() % damaged.size());
            InflateHarness harness;
            InflateOptions options;
            options.blockSize = 1 + generator() % 5000;
            InflateRun run = harness.Inflate(damaged, options);
            ASSERT_GE(run.result, 0);
            ASSERT_LE(run.result, 3);
        }
    }
}

// Random bytes as a stream: most end at once with a result; none hangs.
TEST(InflateZlib, RandomBytesEndWithAResult) {
    for (unsigned seed = 0; seed < 300; ++seed) {
        Bytes noise = RandomBytes(1 + seed * 37 % 4000, seed);
        InflateHarness harness;
        InflateRun run = harness.Inflate(noise);
        ASSERT_GE(run.result, 0);
        ASSERT_LE(run.result, 3);
    }
}

}  // namespace

namespace {

// Streams that mix block types: zlib changing level and strategy between
// pieces of input and flushing (an empty stored block on a byte boundary)
// at random points; random sizes, contents and input block sizes.
TEST(InflateZlib, MixedBlockTypesAndFlushesAgreeWithZlib) {
    std::mt19937 generator(2024);
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (int round = 0; round < 60; ++round) {
        size_t size = generator() % 150000;
        size_t start = generator() % (RealData().size() - size);
        Bytes data(RealData().begin() + static_cast<long>(start), RealData().begin() + static_cast<long>(start + size));
        if (round % 4 == 0) data = RandomBytes(size, round);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
        Bytes stream(deflateBound(&z, data.size()) * 2 + 4096);
        z.next_out = stream.data();
        z.avail_out = static_cast<uInt>(stream.size());
        size_t done = 0;
        while (done < data.size()) {
            size_t piece = std::min<size_t>(data.size() - done, 1 + generator() % 40000);
            deflateParams(&z, static_cast<int>(generator() % 10), strategies[generator() % 5]);
            z.next_in = data.data() + done;
            z.avail_in = static_cast<uInt>(piece);
            int flush = (generator() % 3 == 0) ? Z_FULL_FLUSH : (generator() % 2 ? Z_SYNC_FLUSH : Z_NO_FLUSH);
            ASSERT_NE(deflate(&z, flush), Z_STREAM_ERROR);
            ASSERT_EQ(z.avail_in, 0u);
            done += piece;
        }
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        stream.resize(z.total_out);
        deflateEnd(&z);

        InflateHarness harness;
        InflateOptions options;
        options.blockSize = (round % 3 == 0) ? 1 + generator() % 64 : 28672;
        InflateRun run = harness.Inflate(stream, options);
        ASSERT_EQ(run.result, 0) << "round " << round;
        ASSERT_TRUE(run.output == data) << "round " << round;
        ASSERT_EQ(run.crc, ZlibCrc(data)) << "round " << round;
    }
}

}  // namespace
