// The inflate decoder: DEFLATE members (stored, fixed and dynamic Huffman
// blocks, 32 KB of history) read through FetchByte, written into the
// engine's window and handed on through FlushWindow.
#ifndef KOVALT_UNZIP_INFLATE_H
#define KOVALT_UNZIP_INFLATE_H

#include "inflate_fast_code.h"
#include "inflate_tables.h"
#include "win32.h"

// Result codes of the decoder and its block decoders.
constexpr int kInflateOk = 0;
constexpr int kInflateBadData = 1;    // includes data that ends before the final block
constexpr int kInflateBadCode = 2;    // block type 3, or an over-subscribed code
constexpr int kInflateNoMemory = 3;

// Decodes the current member; answers 0, or the first nonzero block result,
// in which case the bytes decoded since the window's last flush are not
// handed on.
int InflateMember();

// Decodes literal/length and distance codes up to the end of the block;
// answers 0 at the end of block, 1 on an invalid code or when the member's
// data ends first.
int DecodeBlockData(const DecodeEntry* lengthTable, const DecodeEntry* distanceTable, UINT lengthWidth,
                    UINT distanceWidth);

// The same, with fast tables already derived from these decode tables (the
// fixed block's, which are the same for every fixed block).
int DecodeBlockDataWith(const FastCode& fast, const DecodeEntry* lengthTable, const DecodeEntry* distanceTable,
                        UINT lengthWidth, UINT distanceWidth);

// Gives back the tables the calling thread's decoding kept: the fixed
// code's and the spare ones. Called when a request ends on every thread that
// decoded.
void ReleaseDecoderTables();

#endif  // KOVALT_UNZIP_INFLATE_H
