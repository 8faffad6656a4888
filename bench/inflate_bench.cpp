// Inflate speed of the engine's decoder against zlib's, in one process, over
// about 16 MiB of real files of this machine (headers from /usr/include and
// documents from /usr/share/doc) deflated by zlib at level 6. The engine runs
// as in test mode (output through its window and output buffer with CRC-32,
// nothing written); its input stage is fed from memory in blocks of 28672
// bytes: this program links its own RefillInput and WriteOutputBlock in
// place of the engine's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "crc32.h"
#include "decryption.h"
#include "engine_state.h"
#include "inflate.h"
#include "input_stage.h"
#include "output_buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kCorpusSize = 16u << 20;

Bytes LoadCorpus() {
    Bytes all;
    for (const char* root : {"/usr/include", "/usr/share/doc"}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(root, std::filesystem::directory_options::skip_permission_denied))
            if (entry.is_regular_file() && !entry.is_symlink()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& path : files) {
            std::ifstream in(path, std::ios::binary);
            all.insert(all.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (all.size() >= kCorpusSize) {
                all.resize(kCorpusSize);
                return all;
            }
        }
    }
    return all;
}

Bytes RawDeflate(const Bytes& data, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

const Bytes& Corpus() {
    static const Bytes corpus = LoadCorpus();
    return corpus;
}

const Bytes& Compressed() {
    static const Bytes compressed = RawDeflate(Corpus(), 6);
    return compressed;
}

const Bytes* memberData = nullptr;
size_t memberPosition = 0;

}  // namespace

UINT RefillInput() {
    size_t left = memberData->size() - memberPosition;
    if (left == 0) {
        engine.inputCount = 0;
        return 0;
    }
    UINT n = static_cast<UINT>(std::min<size_t>(left, kBlockSize));
    std::memcpy(engine.inputBuffer, memberData->data() + memberPosition, n);
    memberPosition += n;
    engine.inputCursor = engine.inputBuffer;
    engine.inputCount = n;
    return n;
}

void WriteOutputBlock() {}

namespace {

void EngineInflate(benchmark::State& state) {
    const Bytes& compressed = Compressed();
    Bytes window(kWindowAllocation), input(kBufferAllocation), output(kBufferAllocation);
    engine = ExtractEngine{};
    engine.window = window.data();
    engine.inputBuffer = input.data();
    engine.outputBuffer = output.data();
    engine.noOutput = TRUE;
    for (auto _ : state) {
        memberData = &compressed;
        memberPosition = 0;
        engine.crc = 0xFFFFFFFFu;
        engine.inputCount = 0;
        engine.outputCount = 0;
        engine.outputPosition = engine.outputBuffer;
        if (InflateMember() != 0) state.SkipWithError("inflate failed");
        if (engine.outputCount > 0) FlushOutput();
        benchmark::DoNotOptimize(engine.crc);
    }
    if (~engine.crc != crc32(0, Corpus().data(), static_cast<uInt>(Corpus().size())))
        state.SkipWithError("CRC differs from the corpus's");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
    ReleaseDecoderTables();
    engine = ExtractEngine{};
}

// zlib into a 32 KB buffer, streaming as the engine does; with crcToo the
// output's CRC-32 is taken as well, which the engine always does.
void ZlibInflate(benchmark::State& state, bool crcToo) {
    const Bytes& compressed = Compressed();
    Bytes out(32768);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(compressed.data());
        z.avail_in = static_cast<uInt>(compressed.size());
        uLong crc = crc32(0, nullptr, 0);
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (crcToo) crc = crc32(crc, out.data(), static_cast<uInt>(out.size() - z.avail_out));
        }
        if (status != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
        benchmark::DoNotOptimize(crc);
        inflateEnd(&z);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}

void EngineCrc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(FoldCrc(0xFFFFFFFFu, Corpus().data(), Corpus().size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}

void ZlibCrc(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, Corpus().data(), static_cast<uInt>(Corpus().size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Corpus().size()));
}

// Traditional decryption over the compressed corpus, in blocks as the input
// stage decrypts them; MB/s of compressed input.
void EngineDecrypt(benchmark::State& state) {
    Bytes block(kBlockSize);
    const Bytes& compressed = Compressed();
    InitKeys("benchmark password");
    for (auto _ : state) {
        for (size_t p = 0; p < compressed.size(); p += kBlockSize) {
            size_t n = std::min<size_t>(kBlockSize, compressed.size() - p);
            std::memcpy(block.data(), compressed.data() + p, n);
            DecryptBlock(block.data(), static_cast<UINT>(n));
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * compressed.size()));
}

// Two halves of the input decrypted at once, as the decrypt-ahead worker
// decrypts two members' blocks (MB/s of input, both halves counted).
void EngineDecryptTwo(benchmark::State& state) {
    Bytes first(kBlockSize);
    Bytes second(kBlockSize);
    const Bytes& compressed = Compressed();
    size_t half = compressed.size() / 2;
    CipherKeys firstKeys;
    CipherKeys secondKeys;
    InitCipherKeys(firstKeys, "benchmark password");
    InitCipherKeys(secondKeys, "another password");
    for (auto _ : state) {
        for (size_t p = 0; p < half; p += kBlockSize) {
            size_t n = std::min<size_t>(kBlockSize, half - p);
            std::memcpy(first.data(), compressed.data() + p, n);
            std::memcpy(second.data(), compressed.data() + half + p, n);
            DecryptTwoWithKeys(firstKeys, first.data(), static_cast<UINT>(n), secondKeys, second.data(),
                               static_cast<UINT>(n));
        }
        benchmark::DoNotOptimize(first.data());
        benchmark::DoNotOptimize(second.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * half));
}

BENCHMARK(EngineInflate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibInflate, plain, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ZlibInflate, with_crc, true)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineDecryptTwo)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibCrc)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
