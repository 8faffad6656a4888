// The member's output: bytes collect in the output buffer and leave it in
// blocks of kBlockSize, through the CRC and (outside test mode) the member
// file. The inflate decoder's window reaches it through FlushWindow.
#ifndef KOVALT_UNZIP_OUTPUT_BUFFER_H
#define KOVALT_UNZIP_OUTPUT_BUFFER_H

#include "win32.h"

// Appends the first n bytes of the window (0 to kWindowSize) to the output.
void FlushWindow(UINT n);

// Hands the waiting bytes to the CRC and, outside test mode, to the member
// file, and empties the buffer.
void FlushOutput();

// Writes the waiting bytes to the member file, or hands them to the output
// stage when it runs (outputBuffer is then the next free block); a failed or
// short write shows "Error writing to ..." and abandons the request.
// The decoder's other seam: a program that feeds the decoders from memory
// links its own WriteOutputBlock, as it does RefillInput (input_stage.h),
// so it lives apart in output_write.cpp with CheckWrite, which such a
// program must not call.
void WriteOutputBlock();

// Abandons the request with the write error when written is the write call's
// failure value or differs from the bytes waiting.
void CheckWrite(UINT written);

#endif  // KOVALT_UNZIP_OUTPUT_BUFFER_H
