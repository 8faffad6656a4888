// The archive walker. Members are found by their local headers in file
// order, not through the central directory; where the bytes at the read
// position are no known record, the walk scans forward for the next
// signature.
#include "walker.h"

#include <algorithm>

#include "engine_error.h"
#include "engine_messages.h"
#include "engine_state.h"
#include "input_stage.h"
#include "member_output.h"

namespace {

constexpr DWORD kCentralSignature = 0x02014B50;
constexpr DWORD kEndSignature = 0x06054B50;

constexpr UINT kCentralBodySize = 42;
constexpr UINT kEndBodySize = 18;
constexpr UINT kDescriptorSkip = 16;
// After a data descriptor the scan steps back this much more, to where the
// descriptor skip began, so that a descriptor written without its own
// signature (12 bytes) does not hide the next header.
constexpr LONG kDescriptorStepBack = 17;
constexpr LONG kScanStepBack = 3;

// Fields of the central record and end record bodies, by offset.
constexpr UINT kCentralNameLength = 24;
constexpr UINT kCentralExtraLength = 26;
constexpr UINT kCentralCommentLength = 28;
constexpr UINT kEndCommentLength = 16;

constexpr CHAR kNoPassword[] = "NO PASSWORD";
constexpr CHAR kIncorrectPassword[] = "INCORRECT PASSWORD";

void ReadArchive(void* buffer, UINT bytes) {
    if (_lread(engine.archiveFile, buffer, bytes) != bytes) ReportReadError();
}

// Seeks forward from the current position; a 32-bit size may be beyond what
// one seek takes. A skip past the end shows at the next read.
void SkipArchive(DWORD bytes) {
    constexpr DWORD kLargestSeek = 0x7FFFFFFF;
    while (bytes > 0) {
        DWORD step = std::min(bytes, kLargestSeek);
        _llseek(engine.archiveFile, static_cast<LONG>(step), FILE_CURRENT);
        bytes -= step;
    }
}

bool IsSignature(DWORD value) {
    return value == kLocalSignature || value == kCentralSignature || value == kEndSignature;
}

bool IsNameSeparator(CHAR c) { return c == '/' || c == '\\'; }

// Reads exactly length bytes of name into memberName and ends them with a
// NUL; a name that does not fit the path buffer is a damaged header.
void ReadName(UINT length) {
    // Names are read whole or not at all: one that would not fit the path
    // buffer with its NUL cannot be a sound header.
    if (length >= kPathSize) ReportEngineFailure(IDS_BAD_HEADER);
    ReadArchive(engine.memberName.data(), length);
    engine.memberName[length] = '\0';
}

// TRUE when the request has no selection list or the current name is in it.
BOOL IsSelected() {
    const SelectionEntry* entry = engine.request->selection;
    if (entry == nullptr) return TRUE;
    for (CHAR& c : engine.memberName) {
        if (c == '\0') break;
        if (c == '\\') c = '/';
    }
    for (; entry != nullptr; entry = entry->next) {
        if (lstrcmpiA(entry->name, engine.memberName.data()) == 0) return TRUE;
    }
    return FALSE;
}

// A name flagged as UTF-8 (as writers flag names outside ASCII) is taken
// into the ANSI code page, then into the OEM form in which every later step
// reads a stored name. A character that a code page lacks becomes its
// default character, which no file name holds: such a member cannot be
// created. The ANSI form never outgrows the UTF-8 one; answers its length.
UINT NameFromUtf8() {
    std::array<WCHAR, kPathSize> wide{};
    CHAR* name = engine.memberName.data();
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), kPathSize) == 0 ||
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, name, kPathSize, nullptr, nullptr) == 0)
        ReportEngineFailure(IDS_BAD_HEADER);
    CharToOemA(name, name);
    // A name that was a NUL at heart names nothing, as an empty one does.
    UINT length = static_cast<UINT>(lstrlenA(name));
    if (length == 0) ReportEngineFailure(IDS_BAD_HEADER);
    return length;
}

// TRUE when the member is extracted (or, in test mode, tested).
bool IsExtracted(UINT nameLength) {
    if (IsNameSeparator(engine.memberName[nameLength - 1])) return false;  // a folder entry
    if (LocalHeaderDword(kHeaderUncompressedSize) == 0 && engine.request->skipEmptyFiles != 0) return false;
    if (!engine.noOutput && !IsSelected()) return false;
    return true;
}

void ProcessLocalEntry() {
    ReadArchive(engine.localHeader.data(), kLocalHeaderSize);
    WORD flags = LocalHeaderWord(kHeaderFlags);
    engine.dataDescriptor = (flags & kFlagDataDescriptor) != 0;
    engine.encrypted = (flags & kFlagEncrypted) != 0;
    DWORD compressedSize = LocalHeaderDword(kHeaderCompressedSize);
    engine.remainingInput = compressedSize;

    // A member without a name has nothing to be extracted as.
    UINT nameLength = LocalHeaderWord(kHeaderNameLength);
    if (nameLength == 0) ReportEngineFailure(IDS_BAD_HEADER);
    ReadName(nameLength);
    if ((flags & kFlagUtf8Name) != 0) nameLength = NameFromUtf8();
    SkipArchive(LocalHeaderWord(kHeaderExtraLength));

    if (IsExtracted(nameLength)) {
        if (!engine.noOutput) BuildOutputPath();
        if (engine.encrypted && !CheckEncryptionHeader()) {
            ShowEngineError(engine.password == nullptr ? kNoPassword : kIncorrectPassword);
            Abandon(EXTRACT_FAILED);
        }
        // No seek follows: the walk goes on from where the input stage
        // stopped reading, the end of the member's data when it is sound.
        ExtractMember();
    } else {
        SkipArchive(compressedSize);
    }
    if (engine.dataDescriptor) SkipArchive(kDescriptorSkip);
}

void SkipCentralRecord() {
    BYTE body[kCentralBodySize];
    ReadArchive(body, kCentralBodySize);
    ReadName(WordAt(body, kCentralNameLength));
    SkipArchive(WordAt(body, kCentralExtraLength));
    SkipArchive(WordAt(body, kCentralCommentLength));
}

void ReadEndRecord() {
    BYTE body[kEndBodySize];
    ReadArchive(body, kEndBodySize);
    SkipArchive(WordAt(body, kEndCommentLength));
}

// Answers TRUE with the archive positioned at the first byte of the next
// recognised signature, FALSE when none is found before the end of the file.
BOOL ResyncToSignature() {
    HFILE file = engine.archiveFile;
    if ((LocalHeaderWord(kHeaderFlags) & kFlagDataDescriptor) != 0 &&
        _llseek(file, -kDescriptorStepBack, FILE_CURRENT) == HFILE_ERROR)
        return FALSE;
    for (;;) {
        if (_llseek(file, -kScanStepBack, FILE_CURRENT) == HFILE_ERROR) return FALSE;
        BYTE window[kSignatureSize];
        if (_lread(file, window, kSignatureSize) != kSignatureSize) return FALSE;
        if (IsSignature(DwordAt(window, 0)))
            return _llseek(file, -static_cast<LONG>(kSignatureSize), FILE_CURRENT) != HFILE_ERROR;
    }
}
}  // namespace

void OpenArchive() {
    engine.archiveFile = _lopen(engine.archiveName.data(), OF_READ | OF_SHARE_DENY_WRITE);
    if (engine.archiveFile == HFILE_ERROR) {
        // The engine's messages show names in the archive's OEM form, the
        // archive's own name included.
        CharToOemA(engine.archiveName.data(), engine.archiveName.data());
        ReportEngineFailure(IDS_CANNOT_OPEN_INPUT, engine.archiveName.data());
    }
    _llseek(engine.archiveFile, engine.request->startOffset, FILE_BEGIN);
}

void WalkArchive() {
    for (;;) {
        BYTE signature[kSignatureSize];
        ReadArchive(signature, kSignatureSize);
        DWORD value = DwordAt(signature, 0);
        if (value == kLocalSignature) {
            ProcessLocalEntry();
        } else if (value == kCentralSignature) {
            SkipCentralRecord();
        } else if (value == kEndSignature) {
            ReadEndRecord();
            return;
        } else if (!ResyncToSignature()) {
            ReportEngineFailure(IDS_BAD_HEADER);
        }
    }
}

