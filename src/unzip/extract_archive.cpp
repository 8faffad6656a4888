// The engine's entry: one request from start to clean-up. Every buffer,
// file and password copy that a request takes is taken here and released
// here, whether the request succeeds, fails or is cancelled.
#include <cstring>

#include "decode_ahead.h"
#include "decrypt_ahead.h"
#include "engine_error.h"
#include "engine_messages.h"
#include "engine_state.h"
#include "extract.h"
#include "inflate.h"
#include "output_stage.h"
#include "password.h"
#include "walker.h"

namespace {

constexpr CHAR kDefaultExtension[] = ".ZIP";

// The working copy of the archive's name; ".ZIP" is added to a name without
// any '.', as far as the buffer has room.
void CopyArchiveName(LPCSTR archivePath) {
    lstrcpynA(engine.archiveName.data(), archivePath != nullptr ? archivePath : "", kPathSize);
    if (std::strchr(engine.archiveName.data(), '.') != nullptr) return;
    size_t length = std::strlen(engine.archiveName.data());
    lstrcpynA(engine.archiveName.data() + length, kDefaultExtension, static_cast<int>(kPathSize - length));
}

// The window, the input buffer and the output buffer, in that order; the
// two heap buffers are asked for only once the window was granted.
void AllocateBuffers() {
    engine.windowMemory = GlobalAlloc(GHND, kWindowAllocation);
    if (engine.windowMemory != nullptr) engine.window = static_cast<BYTE*>(GlobalLock(engine.windowMemory));
    if (engine.window != nullptr) {
        engine.inputBuffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kBufferAllocation));
        if (engine.inputBuffer != nullptr)
            engine.outputBuffer = static_cast<BYTE*>(GlobalAlloc(GMEM_FIXED, kBufferAllocation));
    }
    if (engine.window == nullptr || engine.inputBuffer == nullptr || engine.outputBuffer == nullptr)
        ReportEngineFailure(IDS_NO_MEMORY);
}

// The password in force: the engine's own copy of the request's, else the
// built-in one (which may be absent).
void ChoosePassword() {
    const ExtractRequest* request = engine.request;
    if (request->hasPassword == 0) {
        engine.password = BuiltInArchivePassword();
        return;
    }
    LPCSTR given = request->password != nullptr ? request->password : "";
    size_t size = std::strlen(given) + 1;
    engine.passwordCopy = static_cast<LPSTR>(GlobalAlloc(GMEM_FIXED, size));
    if (engine.passwordCopy == nullptr) ReportEngineFailure(IDS_NO_MEMORY);
    std::memcpy(engine.passwordCopy, given, size);
    engine.password = engine.passwordCopy;
}

// Releases what the request holds. A member file still open was being
// written when the request was abandoned: it is incomplete, so it goes.
// Nothing here is reported.
void ReleaseRequest() {
    if (engine.archiveFile != HFILE_ERROR) _lclose(engine.archiveFile);
    engine.archiveFile = HFILE_ERROR;
    if (engine.outputFile != HFILE_ERROR) {
        _lclose(engine.outputFile);
        DeleteFileA(engine.createdName.data());
    }
    engine.outputFile = HFILE_ERROR;
    if (engine.windowMemory != nullptr) {
        if (engine.window != nullptr) GlobalUnlock(engine.windowMemory);
        GlobalFree(engine.windowMemory);
    }
    engine.windowMemory = nullptr;
    engine.window = nullptr;
    if (engine.inputBuffer != nullptr) GlobalFree(reinterpret_cast<HGLOBAL>(engine.inputBuffer));
    engine.inputBuffer = nullptr;
    if (engine.outputBuffer != nullptr) GlobalFree(reinterpret_cast<HGLOBAL>(engine.outputBuffer));
    engine.outputBuffer = nullptr;
    if (engine.passwordCopy != nullptr) {
        // The password does not outlive the request in memory.
        std::memset(engine.passwordCopy, 0, std::strlen(engine.passwordCopy));
        GlobalFree(reinterpret_cast<HGLOBAL>(engine.passwordCopy));
    }
    engine.passwordCopy = nullptr;
    engine.password = nullptr;
    engine.key0 = engine.key1 = engine.key2 = 0;
    ReleaseDecoderTables();
}

}  // namespace

int ExtractArchive(ExtractRequest* request) {
    if (engine.busy) return 0;
    engine.busy = TRUE;
    engine.request = request;
    engine.archiveFile = HFILE_ERROR;
    engine.outputFile = HFILE_ERROR;
    engine.noOutput = request->destFolder == nullptr;
    CopyArchiveName(request->archivePath);
    engine.bytesRead = 0;
    engine.lastReported = 0;
    // No local header has been read yet: its flags are clear for the scan.
    engine.localHeader.fill(0);
    engine.createdName[0] = '\0';
    engine.windowMemory = nullptr;
    engine.window = nullptr;
    engine.inputBuffer = nullptr;
    engine.outputBuffer = nullptr;
    engine.passwordCopy = nullptr;
    engine.password = nullptr;

    try {
        // Declared first, so that the decrypt-ahead worker is joined before
        // anything it reads is released.
        DecryptAheadGuard decryptAhead;
        DecodeAheadGuard decodeAhead;
        AllocateBuffers();
        ChoosePassword();
        // The output stage's worker is done and joined when this block is
        // left, before the clean-up closes and deletes the current member.
        OutputStageGuard outputStage;
        OpenArchive();
        WalkArchive();
        // The request's success is decided only once every write went through.
        ReportFailedOutput();
        _lclose(engine.archiveFile);
        engine.archiveFile = HFILE_ERROR;
    } catch (const EngineAbandon& abandon) {
        request->result = abandon.code;
    }

    ReleaseRequest();
    engine.request = nullptr;
    engine.busy = FALSE;
    return 1;
}
