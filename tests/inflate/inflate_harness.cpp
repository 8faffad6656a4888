// The in-memory input stage and output file of the decoder tests.
#include "inflate_harness.h"

#include <algorithm>
#include <cstring>

#include "engine_error.h"
#include "engine_state.h"
#include "extract.h"
#include "inflate.h"
#include "input_stage.h"
#include "output_buffer.h"

namespace {

// Feeds the decoder from memory and collects its output in place of files. Inflate points the
// shared source at the caller's stream and its own local run, then InflateMember calls back into
// RefillInput and WriteOutputBlock, which move data through the engine's buffers. Those pointers
// hold only while Inflate is running, and the buffers come from the harness constructor.
struct MemorySource {
    const Bytes* stream = nullptr;
    size_t position = 0;
    InflateOptions options;
    InflateRun* run = nullptr;
    int writes = 0;
};

MemorySource source;
Bytes window;
Bytes inputBuffer;
Bytes outputBuffer;

}  // namespace

UINT RefillInput() {
    size_t left = source.stream->size() - source.position;
    if (left == 0) {
        engine.inputCount = 0;
        return 0;
    }
    ++source.run->refills;
    // Refills are counted from 1, so 0 never abandons; calls at the end of the stream are not
    // counted.
    if (source.run->refills == source.options.abandonAtRefill) Abandon(EXTRACT_CANCELLED);
    UINT n = static_cast<UINT>(std::min({left, source.options.blockSize, size_t{kBlockSize}}));
    std::memcpy(engine.inputBuffer, source.stream->data() + source.position, n);
    source.position += n;
    engine.inputCursor = engine.inputBuffer;
    engine.inputCount = n;
    return n;
}

void WriteOutputBlock() {
    ++source.writes;
    // Checked before recording, so the abandoned block is missing from the run's output.
    if (source.writes == source.options.abandonAtWrite) Abandon(EXTRACT_FAILED);
    source.run->writes.push_back(engine.outputCount);
    source.run->output.insert(source.run->output.end(), engine.outputBuffer, engine.outputBuffer + engine.outputCount);
}

InflateHarness::InflateHarness() {
    window.assign(kWindowAllocation, 0);
    inputBuffer.assign(kBufferAllocation, 0);
    outputBuffer.assign(kBufferAllocation, 0);
    engine = ExtractEngine{};
    engine.window = window.data();
    engine.inputBuffer = inputBuffer.data();
    engine.outputBuffer = outputBuffer.data();
}

InflateHarness::~InflateHarness() {
    ReleaseDecoderTables();
    engine = ExtractEngine{};
}

InflateRun InflateHarness::Inflate(const Bytes& stream, const InflateOptions& options) {
    InflateRun run;
    source = MemorySource{&stream, 0, options, &run, 0};
    engine.noOutput = options.testMode;
    // CRC-32 starts with all bits set and is inverted at the end.
    engine.crc = 0xFFFFFFFFu;
    engine.inputCount = 0;
    engine.outputCount = 0;
    engine.outputPosition = engine.outputBuffer;
    run.result = InflateMember();
    // The last, partly filled block is flushed only on success; after an error it stays out of the
    // output.
    if (run.result == kInflateOk && engine.outputCount > 0) FlushOutput();
    run.crc = ~engine.crc;
    return run;
}
