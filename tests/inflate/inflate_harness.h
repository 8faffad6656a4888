// Runs the engine's inflate decoder over a DEFLATE stream held in memory.
// This program links its own RefillInput and WriteOutputBlock in place of
// the engine's: the stream arrives in blocks of a chosen size, as if read
// from an archive, and every output block that would be written to the
// member file is collected instead.
#ifndef TESTS_INFLATE_INFLATE_HARNESS_H
#define TESTS_INFLATE_INFLATE_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

struct InflateRun {
    int result = -1;
    Bytes output;       // the bytes written to the member file
    std::vector<size_t> writes;  // the size of each write
    uint32_t crc = 0;   // the member's CRC-32 as the engine computed it
    int refills = 0;    // blocks read from the archive
};

struct InflateOptions {
    size_t blockSize = 28672;  // bytes per read of the archive
    bool testMode = false;     // no destination: nothing written, CRC computed
    int abandonAtRefill = 0;   // the Nth read abandons the request (a cancel)
    int abandonAtWrite = 0;    // the Nth write abandons the request (disk full)
};

// The engine's window and buffers for one run of requests; a fresh harness
// starts with a zero-filled window, which members share as they would in one
// extraction.
class InflateHarness {
public:
    InflateHarness();
    ~InflateHarness();

    // Decodes one member as the engine's member output does: InflateMember,
    // then the final partial block when it succeeded.
    InflateRun Inflate(const Bytes& stream, const InflateOptions& options = {});
};

#endif  // TESTS_INFLATE_INFLATE_HARNESS_H
