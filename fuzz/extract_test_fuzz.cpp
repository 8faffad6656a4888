// Fuzz target of the extraction engine in test mode: each input is an
// archive (after one byte of request options) read, decrypted, decoded and
// checked without a file written, so that many more inputs go through the
// engine in a given time than when extracting. Nothing may crash, leak or
// hang, nothing may stay open, and nothing may be created at all.
#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzMachine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!WriteFuzzArchive(data + 1, size - 1)) return 0;
    ExtractRequest request = FuzzRequest(data[0], nullptr);
    RunFuzzRequest(request, nullptr);
    return 0;
}
