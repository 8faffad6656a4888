// The companion file copy. A companion file belongs to this distribution only
// when its last-write time is exactly SETUP.EXE's; files are copied byte for
// byte, compressed ones too, and stamped with the install's file time.
#include "files/companion_files.h"

#include <array>
#include <cstring>

#include "resource.h"
#include "setup/setup_state.h"
#include "ui/messages.h"
#include "ui/progress_window.h"
#include "util/message_drain.h"
#include "util/util.h"

namespace {

constexpr std::array<CompanionFile, 8> CompanionFiles = {{
    {"README.TXT", 0},
    {"KOVALT.TXT", 0},
    {"LICENSE.TXT", 0},
    {"VENDOR.TXT", 0},
    {"WHATSNEW.TXT", 0},
    {"FILE_ID.DIZ", 0},
    {"ORDER.TXT", 0},
    {nullptr, 0},
}};

constexpr UINT kCopyBlockSize = 15360;
constexpr int kSzddHeaderSize = 14;
constexpr std::array<BYTE, 8> kSzddSignature = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr int kSzddSizeOffset = 10;

// The open files and the locked buffer of one copy, released on every way out.
struct CopyResources {
    HFILE source = HFILE_ERROR;
    HFILE destination = HFILE_ERROR;
    HGLOBAL memory = nullptr;
    BYTE* buffer = nullptr;

    ~CopyResources() {
        if (source != HFILE_ERROR) _lclose(source);
        if (destination != HFILE_ERROR) _lclose(destination);
        if (buffer != nullptr) GlobalUnlock(GlobalHandle(buffer));
        if (memory != nullptr) GlobalFree(memory);
    }
};

void CountCopiedBytes(UINT count) {
    SetupState.bytesCopied += count;
    if (SetupState.bytesCopied >= SetupState.bytesReported + kProgressUnit) {
        SendDlgItemMessageA(SetupState.progressWindow, ID_METER, MTM_SETPOS, SetupState.bytesCopied / kProgressUnit, 0);
        SetupState.bytesReported = SetupState.bytesCopied;
    }
}

}  // namespace

int CopyCompanionFiles(HWND owner, int mode) {
    std::array<char, kComposedPathSize> sourcePath{};
    for (int row = 0; CompanionFiles[row].fileName != nullptr; ++row) {
        const char* fileName = CompanionFiles[row].fileName;
        wsprintfA(sourcePath.data(), "%s%s", SetupState.sourceFolder, fileName);
        if (ProbeFile(sourcePath.data(), &SetupState.findData) != 0) {
            ShowMessage(owner, IDS_COMPANION_MISSING, MB_ICONERROR, fileName);
            return 0;
        }
        if (!MatchesSetupTime()) {
            ShowMessage(owner, IDS_TIME_STAMP_MISMATCH, MB_ICONERROR, fileName);
            return 0;
        }
        if (mode == kCompanionModeEstimate) {
            SetupState.companionBytes += GetExpandedSize(sourcePath.data(), SetupState.findData.nFileSizeLow);
            continue;
        }
        DrainMessages();
        SetCursor(SetupState.currentCursor);
        if (!InstallCompanionFile(sourcePath.data(), row) || SetupState.cancelRequested) return 0;
    }
    return 1;
}

int InstallCompanionFile(const char* sourcePath, int row) {
    std::array<char, kPathSize> name{};
    lstrcpynA(name.data(), CompanionFiles[row].fileName, kPathSize);
    int length = lstrlenA(name.data());
    if (CompanionFiles[row].lastChar != 0 && length > 0) name[length - 1] = CompanionFiles[row].lastChar;
    SetDlgItemTextA(SetupState.progressWindow, ID_CURFILE, name.data());

    std::array<char, kComposedPathSize> destinationPath{};
    wsprintfA(destinationPath.data(), "%s%s", SetupState.installFolderSlash, name.data());
    int result = CopyFileWithProgress(sourcePath, destinationPath.data());
    return ReportCopyError(result, sourcePath, destinationPath.data());
}

int CopyFileWithProgress(const char* source, const char* destination) {
    CopyResources copy;
    // The source denies writing while it is read, so that a destination that
    // is the source itself under another name (another spelling of the
    // folder, another drive mapped onto it) cannot be created over it: the
    // creation fails instead of cutting the file to nothing.
    copy.source = _lopen(source, OF_READ | OF_SHARE_DENY_WRITE);
    if (copy.source == HFILE_ERROR) return IDS_CANNOT_OPEN;
    copy.memory = GlobalAlloc(GMEM_MOVEABLE, kCopyBlockSize);
    if (copy.memory != nullptr) copy.buffer = static_cast<BYTE*>(GlobalLock(copy.memory));
    if (copy.buffer == nullptr) return IDS_CANNOT_OPEN;
    copy.destination = _lcreat(destination, 0);
    if (copy.destination == HFILE_ERROR) return IDS_CANNOT_OPEN_FOR_WRITING;

    for (;;) {
        UINT count = _lread(copy.source, copy.buffer, kCopyBlockSize);
        // A read that fails outright writes nothing and ends the copy as a
        // failed write: the destination must never hold bytes not read.
        if (count == static_cast<UINT>(HFILE_ERROR)) return IDS_CANNOT_WRITE;
        if (_lwrite(copy.destination, reinterpret_cast<LPCSTR>(copy.buffer), count) != count) return IDS_CANNOT_WRITE;
        CountCopiedBytes(count);
        if (count < kCopyBlockSize || SetupState.cancelRequested) break;
    }
    StampCopyTime(copy.destination);
    return 0;
}

int ReportCopyError(int result, const char* source, const char* destination) {
    switch (result) {
        case IDS_CANNOT_OPEN:
            ShowMessage(SetupState.progressWindow, IDS_CANNOT_OPEN, MB_ICONERROR, source);
            return 0;
        case IDS_CANNOT_OPEN_FOR_WRITING:
        case IDS_CANNOT_WRITE:
            ShowMessage(SetupState.progressWindow, static_cast<UINT>(result), MB_ICONERROR, destination);
            return 0;
        default:
            return 1;
    }
}

DWORD GetExpandedSize(const char* path, DWORD fallback) {
    std::array<BYTE, kSzddHeaderSize> header{};
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return fallback;
    UINT count = _lread(file, header.data(), kSzddHeaderSize);
    _lclose(file);
    if (count != kSzddHeaderSize) return fallback;
    if (std::memcmp(header.data(), kSzddSignature.data(), kSzddSignature.size()) != 0) return fallback;
    return static_cast<DWORD>(header[kSzddSizeOffset]) | static_cast<DWORD>(header[kSzddSizeOffset + 1]) << 8 |
           static_cast<DWORD>(header[kSzddSizeOffset + 2]) << 16 | static_cast<DWORD>(header[kSzddSizeOffset + 3]) << 24;
}

int MatchesSetupTime() {
    return std::memcmp(&SetupState.findData.ftLastWriteTime, &SetupState.setupExeTime, sizeof(FILETIME)) == 0 ? 1 : 0;
}

BOOL StampCopyTime(HFILE file) {
    const FILETIME* time = &SetupState.copyFileTime;
    return SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), time, time, time);
}
