// One member from its output path to its closed, time-stamped file: the
// stored copy or the inflate decoder, the final block, the CRC comparison.
// In test mode everything runs but the path and the file. While the output
// stage runs, the file's writes, time stamp and close are handed to it.
#include "member_output.h"

#include <algorithm>
#include <cstring>

#include "crc32.h"
#include "decode_ahead.h"
#include "engine_messages.h"
#include "engine_state.h"
#include "inflate.h"
#include "input_stage.h"
#include "output_buffer.h"
#include "output_stage.h"
#include "progress_report.h"

namespace {

constexpr WORD kMethodStored = 0;
constexpr WORD kMethodDeflated = 8;

bool IsPathSeparator(CHAR c) { return c == '/' || c == '\\'; }

bool IsLetter(CHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A stored path kept below the destination must stay below it: no ".."
// component, no drive letter, and no second leading separator (a network
// name). One leading separator is dropped when the path is built.
bool LeavesDestination(const CHAR* name) {
    if (IsPathSeparator(name[0]) && IsPathSeparator(name[1])) return true;
    const CHAR* relative = IsPathSeparator(name[0]) ? name + 1 : name;
    if (IsLetter(relative[0]) && relative[1] == ':') return true;
    const CHAR* component = relative;
    for (;;) {
        const CHAR* end = component;
        while (*end != '\0' && !IsPathSeparator(*end)) ++end;
        if (end - component == 2 && component[0] == '.' && component[1] == '.') return true;
        if (*end == '\0') return false;
        component = end + 1;
    }
}

// The member's bytes as stored, block by block: from the input buffer into
// the output buffer, flushed whenever it fills. The compressed data is
// copied whatever the uncompressed size field says. Blocks of input and of
// output are both kBlockSize bytes from the member's start, so a block that
// needs no decrypting is read straight into the output buffer.
void CopyStoredMember() {
    for (;;) {
        if (engine.inputCount == 0 && !engine.encrypted && engine.outputCount == 0) {
            UINT n = RefillInputInto(engine.outputBuffer);
            if (n == 0) return;
            engine.outputPosition = engine.outputBuffer + n;
            engine.outputCount = n;
            if (engine.outputCount == kBlockSize) FlushOutput();
            continue;
        }
        if (engine.inputCount == 0 && RefillInput() == 0) return;
        UINT piece = std::min(engine.inputCount, kBlockSize - engine.outputCount);
        std::memcpy(engine.outputPosition, engine.inputCursor, piece);
        engine.inputCursor += piece;
        engine.inputCount -= piece;
        engine.outputPosition += piece;
        engine.outputCount += piece;
        if (engine.outputCount == kBlockSize) FlushOutput();
    }
}

}  // namespace

void BuildOutputPath() {
    const ExtractRequest* request = engine.request;
    if (request->keepFolders != 0 && LeavesDestination(engine.memberName.data()))
        ReportEngineFailure(IDS_CANNOT_CREATE_OUTPUT, engine.memberName.data());

    // Built in room for a whole folder and a whole name, so that a path
    // beyond the limit can be refused with its name rather than cut.
    CHAR path[2 * kPathSize + 1];
    lstrcpynA(path, request->destFolder, kPathSize);
    size_t length = std::strlen(path);
    // The folder's last character, not its last byte: in a double-byte code
    // page a second byte may be 0x5C without being a separator.
    if (length > 0 && !IsPathSeparator(*CharPrevA(path, path + length))) path[length++] = '\\';
    const CHAR* name = engine.memberName.data();
    if (request->keepFolders == 0) name = BaseName(name);
    else if (IsPathSeparator(name[0])) ++name;
    lstrcpynA(path + length, name, kPathSize);
    for (CHAR* c = path; *c != '\0'; ++c) {
        if (*c == '/') *c = '\\';
    }
    if (std::strlen(path) >= kPathSize) ReportEngineFailure(IDS_CANNOT_CREATE_OUTPUT, path);
    lstrcpynA(engine.memberName.data(), path, kPathSize);
}

const CHAR* BaseName(const CHAR* text) {
    size_t length = lstrlenA(text);
    for (size_t i = length; i > 1; --i) {
        if (IsPathSeparator(text[i - 1])) return text + i;
    }
    return text;
}

namespace {

bool IsReparsePoint(const CHAR* path, BOOL* exists = nullptr) {
    DWORD attributes = GetFileAttributesA(path);
    if (exists != nullptr) *exists = attributes != INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A component of dots and spaces alone names the folder it stands in.
bool NamesAFolderOfItsOwn(const CHAR* component, const CHAR* end) {
    for (; component < end; ++component) {
        if (*component != '.' && *component != ' ') return true;
    }
    return false;
}

// True when a kept folder on the output path, below the destination, is a
// link (a reparse point): writing through it would put the member's bytes
// somewhere else, perhaps outside the destination. The destination folder
// itself may be a link: the caller chose it. One attribute query per kept
// folder.
bool FolderReachesThroughLink(CHAR* path) {
    size_t destinationLength = std::min(std::strlen(engine.request->destFolder), std::strlen(path));
    CHAR* component = path + destinationLength;
    for (CHAR* at = component; *at != '\0'; at = CharNextA(at)) {
        if (*at != '\\') continue;
        if (NamesAFolderOfItsOwn(component, at)) {
            *at = '\0';
            bool link = IsReparsePoint(path);
            *at = '\\';
            if (link) return true;
        }
        component = at + 1;
    }
    return false;
}

// Copies source to target (each kPathSize bytes), converting only the part
// after the last '\' from the OEM to the ANSI code page.
void ToAnsiFileName(const CHAR* source, CHAR* target) {
    CHAR path[kPathSize];
    lstrcpynA(path, source, kPathSize);
    // The folder part comes from the request, in ANSI already; only the
    // member's own name is in the archive's OEM code page.
    CHAR* name = path;
    for (size_t i = std::strlen(path); i > 0; --i) {
        if (path[i - 1] == '\\') {
            name = path + i;
            break;
        }
    }
    OemToCharA(name, name);
    lstrcpynA(target, path, kPathSize);
}

// Creates the member file under createdName; abandons the request with
// "Can't create output file" when it cannot be created or when it would be
// written through a link (a reparse point) in the destination, before
// anything is written.
void CreateOutputFile() {
    ToAnsiFileName(engine.memberName.data(), engine.createdName.data());
    CHAR* path = engine.createdName.data();
    if (FolderReachesThroughLink(path)) ReportEngineFailure(IDS_CANNOT_CREATE_OUTPUT, engine.memberName.data());
    // A name that is not there yet is made at once: CREATE_NEW opens nothing
    // that is there, a link least of all. Only when something is at the name
    // is it asked what it is, which costs a lookup of its own.
    HANDLE created = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created != INVALID_HANDLE_VALUE) {
        // A file handle and an HFILE are one value.
        engine.outputFile = static_cast<HFILE>(reinterpret_cast<LONG_PTR>(created));
        engine.outputFileNew = TRUE;
        return;
    }
    // A name that is taken is no failure yet: the calls below leave the
    // error that explains one.
    SetLastError(ERROR_SUCCESS);
    BOOL exists = FALSE;
    if (IsReparsePoint(path, &exists)) ReportEngineFailure(IDS_CANNOT_CREATE_OUTPUT, engine.memberName.data());
    // Only the engine creates files here, so a name that is not there has no
    // earlier file's writes to wait for.
    if (exists) AwaitEarlierFile(path);
    engine.outputFile = _lcreat(path, 0);
    engine.outputFileNew = FALSE;
    if (engine.outputFile == HFILE_ERROR) ReportEngineFailure(IDS_CANNOT_CREATE_OUTPUT, engine.memberName.data());
}

// The member's last-write time from the local header, in UTC; FALSE when
// it cannot be converted (the file then keeps the time of writing).
BOOL MemberFileTime(FILETIME* universal) {
    FILETIME local;
    if (!DosDateTimeToFileTime(LocalHeaderWord(kHeaderDate), LocalHeaderWord(kHeaderTime), &local)) return FALSE;
    return LocalFileTimeToFileTime(&local, universal);
}

// Writes the member's last block, stamps the file's time and closes it;
// when the output stage runs, the stamp and the close are handed to it once
// all the member's blocks are written. A failed write shows "Error writing
// to ..." and abandons the request.
void CloseOutputFile() {
    FILETIME lastWrite;
    BOOL hasTime = MemberFileTime(&lastWrite);
    if (OutputStageRunning()) {
        // The last block is written here, after the member's earlier blocks
        // and before the close is handed over, so that a failed write is
        // shown for this member before anything of the next one happens.
        if (!AwaitMemberBlocks()) ReportFailedWrite();
        if (engine.outputCount > 0)
            CheckWrite(_lwrite(engine.outputFile, reinterpret_cast<LPCSTR>(engine.outputBuffer), engine.outputCount));
        if (!HandOverMemberEnd(hasTime ? &lastWrite : nullptr)) ReportFailedWrite();
        return;
    }
    if (engine.outputCount > 0) WriteOutputBlock();
    if (hasTime)
        SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(engine.outputFile)), nullptr, nullptr, &lastWrite);
    _lclose(engine.outputFile);
}

}  // namespace

void ExtractMember() {
    engine.crc = 0xFFFFFFFFu;
    engine.inputCount = 0;
    engine.outputCount = 0;
    engine.outputPosition = engine.outputBuffer;
    if (!engine.noOutput) CreateOutputFile();

    WORD method = LocalHeaderWord(kHeaderMethod);
    if (method != kMethodStored && method != kMethodDeflated) ReportEngineFailure(IDS_UNKNOWN_COMPRESSION);
    ReportFileName(BaseName(engine.memberName.data()));

    if (method == kMethodStored) {
        CopyStoredMember();
    } else {
        // The bytes still in the window are not flushed: the member is
        // incomplete and its file goes with the request's clean-up.
        int result = !engine.encrypted && TakeAheadMember() ? ReplayAheadMember() : InflateMember();
        if (result == kInflateNoMemory) ReportEngineFailure(IDS_NO_MEMORY);
        if (result != kInflateOk) ReportEngineFailure(IDS_DAMAGED_DATA, engine.memberName.data());
    }

    // The last block is not flushed like the others: CloseOutputFile writes
    // it, after the member's earlier blocks when the output stage runs.
    if (engine.outputCount > 0) UpdateCrc(engine.outputBuffer, engine.outputCount);
    if (!engine.noOutput) CloseOutputFile();
    // The file is closed, or in the output stage's hands: the request's
    // clean-up must neither close nor delete it.
    engine.outputFile = HFILE_ERROR;

    engine.crc = ~engine.crc;
    DWORD stored = LocalHeaderDword(kHeaderCrc);
    if (engine.crc != stored && engine.request->crcCheck == 1)
        ReportEngineFailure(IDS_BAD_CRC, engine.memberName.data(), engine.crc, stored);
}
