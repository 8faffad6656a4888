// The input stage: the current member's compressed data, delivered a byte at
// a time from blocks read out of the archive, decrypted as they arrive.
#ifndef KOVALT_UNZIP_INPUT_STAGE_H
#define KOVALT_UNZIP_INPUT_STAGE_H

#include "engine_state.h"
#include "win32.h"

// Reads the member's next block into the input buffer and reports progress;
// answers the bytes read, 0 when the member's data is used up. Abandons the
// request on a short read or a cancel.
// One of the decoder's two seams: a program that feeds the decoders from
// memory (tests/inflate/inflate_harness.cpp, bench/inflate_bench.cpp) links
// its own RefillInput in place of this one, and the linker then never takes
// input_stage.cpp from the library. Such a program must not call
// CheckEncryptionHeader, which lives beside it.
UINT RefillInput();

// As RefillInput, for a member whose data is not encrypted, with the block
// read straight into `target` (room for kBlockSize bytes) rather than into
// the input buffer, which is left empty: a stored member's data goes into
// its output block without a copy.
UINT RefillInputInto(BYTE* target);

// Reads and tests the member's 12-byte encryption header; answers whether the
// member may be extracted. Abandons the request on a short read.
BOOL CheckEncryptionHeader();

// Stores the member's next data byte in *cell and answers 8; answers 0 and
// leaves the cell alone once the member's data is used up. The common case is
// a counter test and a pointer step.
inline int FetchByte(WORD* cell) {
    if (engine.inputCount == 0 && RefillInput() == 0) return 0;
    *cell = *engine.inputCursor++;
    --engine.inputCount;
    return 8;
}

#endif  // KOVALT_UNZIP_INPUT_STAGE_H
