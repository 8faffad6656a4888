// What the engine's fuzz targets share: a machine of their own (in memory
// where the host has a memory file system), each input written onto it as
// an archive with its first byte taken as the request's options, and the
// checks that the engine left nothing open and created nothing where it
// should not.
#ifndef FUZZ_FUZZ_MACHINE_H
#define FUZZ_FUZZ_MACHINE_H

#include <cstddef>
#include <cstdint>

#include "extract.h"

// The archive every input is written to, on the fuzz machine.
extern const char kFuzzArchive[];

// Makes the machine (WINHOST_MACHINE, else a new folder in memory) and a
// fresh process state with a user who answers every box with its default.
void StartFuzzMachine();

// Writes an input's archive bytes; false when they cannot be written.
bool WriteFuzzArchive(const uint8_t* data, size_t size);

// The request an input asks for: its option bits choose the CRC check,
// kept folders, skipped empty files, the password ("fuzz", else the
// built-in one) and a start offset of 4. destFolder null: test mode.
ExtractRequest FuzzRequest(uint8_t options, const char* destFolder);

// Runs a request, then stops the fuzzer (a crash it reports) when the
// archive is still held open, or when anything new exists on the machine
// outside allowedFolder (a Windows path on the machine; null: nowhere).
// The process state is renewed after each run.
void RunFuzzRequest(ExtractRequest& request, const char* allowedFolder);

#endif  // FUZZ_FUZZ_MACHINE_H
