// Collecting output into blocks: the window's hand-over and the block flush.
// The CRC is taken as each block leaves, so the data is passed over once.
#include "output_buffer.h"

#include <algorithm>
#include <cstring>

#include "crc32.h"
#include "engine_state.h"

void FlushWindow(UINT n) {
    if (n == kWindowSize) engine.windowWrapped = TRUE;
    const BYTE* source = engine.window;
    while (n > 0) {
        UINT piece = std::min(n, kBlockSize - engine.outputCount);
        std::memcpy(engine.outputPosition, source, piece);
        engine.outputPosition += piece;
        engine.outputCount += piece;
        if (engine.outputCount == kBlockSize) FlushOutput();
        source += piece;
        n -= piece;
    }
}

void FlushOutput() {
    UpdateCrc(engine.outputBuffer, engine.outputCount);
    if (!engine.noOutput) WriteOutputBlock();
    engine.outputCount = 0;
    engine.outputPosition = engine.outputBuffer;
}
