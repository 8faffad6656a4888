// The engine's single static state record and the sizes that shape it: the
// request being served, its files and buffers, and the current member's
// header, input, output, checksum, keys and decoder state.
#ifndef KOVALT_UNZIP_ENGINE_STATE_H
#define KOVALT_UNZIP_ENGINE_STATE_H

#include <array>
#include <cstdint>

#include "extract.h"
#include "path_size.h"
#include "win32.h"

constexpr UINT kWindowSize = 32768;        // the inflate decoder's history
constexpr UINT kWindowAllocation = 32784;  // 16 bytes of slack past the history
constexpr UINT kBlockSize = 28672;         // one archive read, one member write
constexpr UINT kBufferAllocation = 28692;
constexpr DWORD kLocalSignature = 0x04034B50;  // the local header's first four bytes
constexpr UINT kSignatureSize = 4;
constexpr UINT kLocalHeaderSize = 26;      // the local header after its signature
constexpr UINT kEncryptionHeaderSize = 12;

// Fields of the local header body, by offset.
constexpr UINT kHeaderFlags = 2;
constexpr UINT kHeaderMethod = 4;
constexpr UINT kHeaderTime = 6;
constexpr UINT kHeaderDate = 8;
constexpr UINT kHeaderCrc = 10;
constexpr UINT kHeaderCompressedSize = 14;
constexpr UINT kHeaderUncompressedSize = 18;
constexpr UINT kHeaderNameLength = 22;
constexpr UINT kHeaderExtraLength = 24;

constexpr WORD kFlagEncrypted = 0x0001;
constexpr WORD kFlagDataDescriptor = 0x0008;
constexpr WORD kFlagUtf8Name = 0x0800;

struct ExtractEngine {
    BOOL busy;
    ExtractRequest* request;
    BOOL noOutput;  // test mode: the request has no destination folder
    std::array<CHAR, kPathSize> archiveName;
    HFILE archiveFile;  // HFILE_ERROR when none
    HFILE outputFile;   // HFILE_ERROR when none
    BOOL outputFileNew; // outputFile was made where nothing was
    // An abandoned request unwinds to the entry as an EngineAbandon
    // exception (engine_error.h); that unwinding is the entry's jump target.

    HGLOBAL windowMemory;
    BYTE* window;  // kWindowAllocation bytes, zero-filled, locked
    BYTE* inputBuffer;
    BYTE* outputBuffer;
    DWORD bytesRead;     // compressed bytes read since the request began
    DWORD lastReported;  // bytesRead at the last progress report
    LPCSTR password;     // the password in force, or null
    LPSTR passwordCopy;  // the engine's copy of the request's password

    // The current member.
    std::array<CHAR, kPathSize> memberName;
    std::array<CHAR, kPathSize> createdName;
    std::array<BYTE, kLocalHeaderSize> localHeader;
    DWORD remainingInput;  // member bytes not yet read from the archive
    BOOL encrypted;
    BOOL dataDescriptor;
    const BYTE* inputCursor;
    UINT inputCount;  // bytes of the current block not yet delivered
    UINT outputCount;
    BYTE* outputPosition;
    DWORD crc;
    DWORD key0;
    DWORD key1;
    DWORD key2;

    // The inflate decoder. The bit buffer is wider than a 32-bit one so that
    // the decoder can take several codes per refill; it is only ever filled
    // from bytes already read into the input buffer, or one byte at a time
    // through FetchByte when a step needs them.
    uint64_t bitBuffer;
    UINT bitCount;
    UINT windowPos;
    UINT paddingBits;  // zero bits supplied past the end of the member's data
    // The window is not cleared between members, so a match may reach back
    // into what earlier members left there. It can only do so before the
    // member's own output first fills the window; farReference records that
    // it did.
    BOOL windowWrapped;
    BOOL farReference;

    // This record is the decode-ahead worker's (decode_ahead.h): its input
    // and its output blocks go to the worker's ring, not to the user.
    BOOL decodingAhead;
};

// One record per thread: the main thread serves the request with its own;
// the decode-ahead worker runs the decoder on a second one. Every other
// thread reads nothing of it.
extern thread_local constinit ExtractEngine engine;

// Little-endian fields of the archive's records, by offset.
inline WORD WordAt(const BYTE* bytes, UINT offset) {
    return static_cast<WORD>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline DWORD DwordAt(const BYTE* bytes, UINT offset) {
    return static_cast<DWORD>(WordAt(bytes, offset)) | (static_cast<DWORD>(WordAt(bytes, offset + 2)) << 16);
}

inline WORD LocalHeaderWord(UINT offset) { return WordAt(engine.localHeader.data(), offset); }

inline DWORD LocalHeaderDword(UINT offset) { return DwordAt(engine.localHeader.data(), offset); }

#endif  // KOVALT_UNZIP_ENGINE_STATE_H
