// Writing a block of output to the member file, and the test of each write.
// Kept apart from the buffer so that a program that feeds the decoders from
// memory (the decoder tests, the benchmark) can take the blocks itself.
#include "decode_ahead.h"
#include "engine_messages.h"
#include "engine_state.h"
#include "output_buffer.h"
#include "output_stage.h"

void WriteOutputBlock() {
    if (engine.decodingAhead) {
        PassBlockAhead();
        return;
    }
    if (OutputStageRunning()) {
        if (!HandOverBlock()) ReportFailedWrite();
        return;
    }
    UINT written = _lwrite(engine.outputFile, reinterpret_cast<LPCSTR>(engine.outputBuffer), engine.outputCount);
    CheckWrite(written);
}

void CheckWrite(UINT written) {
    if (written == static_cast<UINT>(HFILE_ERROR) || written != engine.outputCount)
        ReportEngineFailure(IDS_DISK_FULL, engine.memberName.data());
}
