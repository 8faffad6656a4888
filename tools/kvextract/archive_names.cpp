// The central directory's names, found from the end record backwards: the
// directory ends where the end record begins, so a stub before the archive
// does not move it.
#include "archive_names.h"

#include <algorithm>
#include <array>

#include "win32.h"

namespace {

// Lists an archive's member names by reading its tail, locating the end record there and then
// walking the directory records in front of it. ReadArchiveNames owns the file handle, and
// ReadNames does the work on it. Names are appended as they are found, so a failure midway leaves
// the earlier ones in the vector.
constexpr DWORD kEndSignature = 0x06054B50;
constexpr DWORD kCentralSignature = 0x02014B50;
constexpr LONG kEndRecordSize = 22;
constexpr LONG kLongestComment = 65535;
constexpr size_t kCentralRecordSize = 46;
constexpr WORD kFlagUtf8Name = 0x0800;

DWORD WordAt(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Little-endian: bytes 50 4B 01 02 give the words 0x4B50 and 0x0201, hence 0x02014B50.
DWORD DwordAt(const std::string& bytes, size_t at) { return WordAt(bytes, at) | (WordAt(bytes, at + 2) << 16); }

// Reads length bytes at offset; false when fewer arrive.
bool ReadAt(HFILE file, LONG offset, LONG length, std::string& bytes) {
    bytes.assign(static_cast<size_t>(length), '\0');
    if (_llseek(file, offset, FILE_BEGIN) != offset) return false;
    return _lread(file, bytes.data(), static_cast<UINT>(length)) == static_cast<UINT>(length);
}

std::string StoredForm(const std::string& name, bool utf8) {
    if (!utf8) return name;
    std::array<WCHAR, MAX_PATH> wide{};
    std::array<CHAR, MAX_PATH> ansi{};
    // The length -1 converts the terminator too, so both buffers end in a null. If either
    // conversion fails, the name is returned with its bytes unchanged.
    if (MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, wide.data(), MAX_PATH) == 0 ||
        WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, ansi.data(), MAX_PATH, nullptr, nullptr) == 0)
        return name;
    CharToOemA(ansi.data(), ansi.data());
    return ansi.data();
}

bool ReadNames(HFILE file, std::vector<std::string>& names) {
    LONG size = _llseek(file, 0, FILE_END);
    if (size < kEndRecordSize) return false;
    LONG tailLength = std::min(size, kEndRecordSize + kLongestComment);
    std::string tail;
    if (!ReadAt(file, size - tailLength, tailLength, tail)) return false;
    // Starting a whole record before the end keeps the read at end + 12 inside the tail.
    size_t end = tail.size() - kEndRecordSize;
    while (DwordAt(tail, end) != kEndSignature) {
        if (end == 0) return false;
        --end;
    }
    LONG endOffset = size - tailLength + static_cast<LONG>(end);
    LONG directorySize = static_cast<LONG>(DwordAt(tail, end + 12));
    // A size of 0x80000000 or more turns negative in the cast and is refused here.
    if (directorySize < 0 || directorySize > endOffset) return false;
    std::string directory;
    if (!ReadAt(file, endOffset - directorySize, directorySize, directory)) return false;
    for (size_t at = 0; at + kCentralRecordSize <= directory.size();) {
        if (DwordAt(directory, at) != kCentralSignature) return false;
        size_t nameLength = WordAt(directory, at + 28);
        // The name, extra field and comment follow the fixed part: a 9-byte name with neither of
        // the others advances 55 bytes.
        size_t next = at + kCentralRecordSize + nameLength + WordAt(directory, at + 30) + WordAt(directory, at + 32);
        // The name limit also leaves room for the terminator in StoredForm's buffers.
        if (next > directory.size() || nameLength >= MAX_PATH) return false;
        bool utf8 = (WordAt(directory, at + 8) & kFlagUtf8Name) != 0;
        names.push_back(StoredForm(directory.substr(at + kCentralRecordSize, nameLength), utf8));
        at = next;
    }
    return true;
}

}  // namespace

bool ReadArchiveNames(const std::string& windowsPath, std::vector<std::string>& names) {
    HFILE file = _lopen(windowsPath.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
    if (file == HFILE_ERROR) return false;
    bool read = ReadNames(file, names);
    _lclose(file);
    return read;
}
