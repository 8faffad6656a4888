// Version information of files: GetFileVersionInfoSizeA and
// GetFileVersionInfoA read the version resource of a PE image on the
// machine; VerQueryValueA walks the VS_VERSIONINFO tree for binary values,
// "\" giving the VS_FIXEDFILEINFO.
#include <cstring>
#include <string>
#include <vector>

#include "paths.h"
#include "pe_image.h"

namespace winhost {
namespace {

constexpr WORD kTypeVersion = 16;
constexpr size_t kBlockHeader = 6;

// Reads the version resource of the file a Windows path names. Answers
// ERROR_SUCCESS or the error that the call reports.
DWORD ReadVersionResource(LPCSTR fileName, std::vector<unsigned char>& data) {
    if (fileName == nullptr) return ERROR_INVALID_PARAMETER;
    ResolvedPath resolved;
    DWORD status = ResolvePath(fileName, resolved);
    if (status != ERROR_SUCCESS) return status;
    if (!resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (resolved.isDirectory) return ERROR_ACCESS_DENIED;
    return ReadImageResource(resolved.host, kTypeVersion, data);
}

size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

WORD WordAt(const unsigned char* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }

// One block of a VS_VERSIONINFO tree, bounded by its length.
struct Block {
    const unsigned char* start = nullptr;
    size_t length = 0;
    WORD valueLength = 0;
    WORD type = 0;
    size_t keyEnd = 0;       // offset after the key's terminating null
    size_t valueOffset = 0;
    size_t childrenOffset = 0;
};

bool ReadBlock(const unsigned char* start, size_t available, Block& block) {
    if (available < kBlockHeader) return false;
    block.start = start;
    block.length = WordAt(start);
    block.valueLength = WordAt(start + 2);
    block.type = WordAt(start + 4);
    if (block.length < kBlockHeader || block.length > available) return false;
    size_t at = kBlockHeader;
    while (true) {
        if (at + 2 > block.length) return false;
        bool end = WordAt(start + at) == 0;
        at += 2;
        if (end) break;
    }
    block.keyEnd = at;
    block.valueOffset = Align4(at);
    size_t valueBytes = block.type == 1 ? size_t{block.valueLength} * 2 : block.valueLength;
    if (block.valueOffset + valueBytes > block.length) {
        // A block with no room for its value is taken as having none.
        valueBytes = 0;
        block.valueLength = 0;
        block.valueOffset = block.length;
    }
    block.childrenOffset = Align4(block.valueOffset + valueBytes);
    return true;
}

// Compares a block's UTF-16 key with an ASCII name, without regard to case.
bool KeyMatches(const Block& block, const std::string& name) {
    size_t characters = (block.keyEnd - kBlockHeader) / 2 - 1;
    if (characters != name.size()) return false;
    for (size_t at = 0; at < characters; ++at) {
        WORD c = WordAt(block.start + kBlockHeader + 2 * at);
        auto lower = [](unsigned value) { return value >= 'A' && value <= 'Z' ? value + 32 : value; };
        if (c > 0x7F || lower(c) != lower(static_cast<unsigned char>(name[at]))) return false;
    }
    return true;
}

bool FindChild(const Block& parent, const std::string& name, Block& child) {
    for (size_t at = parent.childrenOffset; at + kBlockHeader <= parent.length;) {
        Block candidate;
        if (!ReadBlock(parent.start + at, parent.length - at, candidate)) return false;
        if (KeyMatches(candidate, name)) {
            child = candidate;
            return true;
        }
        at = Align4(at + candidate.length);
    }
    return false;
}

}  // namespace

}  // namespace winhost

// Answers the size of the version resource, or 0 with the error:
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_FORMAT for a file
// that is no PE image, ERROR_RESOURCE_DATA_NOT_FOUND for one without
// resources, ERROR_RESOURCE_TYPE_NOT_FOUND for one without version.
DWORD GetFileVersionInfoSizeA(LPCSTR fileName, LPDWORD handle) {
    if (handle != nullptr) *handle = 0;
    std::vector<unsigned char> data;
    DWORD status = winhost::ReadVersionResource(fileName, data);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return 0;
    }
    if (data.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(data.size());
}

// A buffer shorter than the resource receives its first `length` bytes.
BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD handle, DWORD length, LPVOID data) {
    if (data == nullptr || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<unsigned char> resource;
    DWORD status = winhost::ReadVersionResource(fileName, resource);
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return FALSE;
    }
    size_t copied = resource.size() < length ? resource.size() : length;
    std::memcpy(data, resource.data(), copied);
    return TRUE;
}

// "\" answers the VS_FIXEDFILEINFO; a path such as "\VarFileInfo\Translation"
// answers that block's binary value. Text values (in StringFileInfo) are
// not converted to ANSI here and answer FALSE.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto* start = static_cast<const unsigned char*>(block);
    winhost::Block current;
    if (!winhost::ReadBlock(start, winhost::WordAt(start), current) || !winhost::KeyMatches(current, "VS_VERSION_INFO")) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = subBlock;
    size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && path[at] == '\\') ++at;
        size_t end = path.find('\\', at);
        if (end == std::string::npos) end = path.size();
        if (end > at && !winhost::FindChild(current, path.substr(at, end - at), current)) {
            SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
            return FALSE;
        }
        at = end;
    }
    if (current.valueLength == 0 || current.type == 1) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    *buffer = const_cast<unsigned char*>(current.start + current.valueOffset);
    *length = current.valueLength;
    return TRUE;
}
