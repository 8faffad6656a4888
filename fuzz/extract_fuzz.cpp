// Fuzz target of the extraction engine, extracting: each input is an
// archive (after one byte of request options) extracted into a folder of
// the fuzz machine, which is emptied after each input. Nothing may crash,
// leak or hang, nothing may stay open, and nothing may be created outside
// the destination folder, whatever the archive holds.
#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "win32.h"

namespace {

constexpr char kDest[] = "C:\\out";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzMachine();
    _mkdir(kDest);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (!WriteFuzzArchive(data + 1, size - 1)) return 0;
    ExtractRequest request = FuzzRequest(data[0], kDest);
    RunFuzzRequest(request, kDest);
    return 0;
}
