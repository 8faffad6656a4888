// Finding a resource in a PE image on disk. Every offset read from the file
// is checked against the file's size before it is used: the image may be
// anything that a user's folder holds.
#include "pe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace winhost {
namespace {

constexpr uint32_t kNewHeaderPointer = 0x3C;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kMagicPe32Plus = 0x020B;
constexpr uint32_t kDirectoriesPe32 = 96;
constexpr uint32_t kDirectoriesPe32Plus = 112;
constexpr uint32_t kDirectoryCountPe32 = 92;
constexpr uint32_t kDirectoryCountPe32Plus = 108;
constexpr uint32_t kResourceDirectory = 2;
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kResourceDirectoryHeader = 16;
constexpr uint32_t kResourceEntrySize = 8;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
constexpr uint32_t kNameFlag = 0x80000000;
// A version resource (or any resource asked for here) beyond this is taken
// for a damaged image.
constexpr uint32_t kMaximumResourceSize = 64u << 20;

class ImageFile {
public:
    explicit ImageFile(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat info {};
        if (fd_ >= 0 && fstat(fd_, &info) == 0) size_ = static_cast<uint64_t>(info.st_size);
    }
    ~ImageFile() {
        if (fd_ >= 0) close(fd_);
    }
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }

    bool Read(uint64_t offset, void* buffer, size_t length) const {
        if (offset > size_ || length > size_ - offset) return false;
        return pread(fd_, buffer, length, static_cast<off_t>(offset)) == static_cast<ssize_t>(length);
    }
    bool Word(uint64_t offset, uint16_t& value) const {
        unsigned char bytes[2];
        if (!Read(offset, bytes, sizeof bytes)) return false;
        value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
        return true;
    }
    bool Dword(uint64_t offset, uint32_t& value) const {
        unsigned char bytes[4];
        if (!Read(offset, bytes, sizeof bytes)) return false;
        value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
        return true;
    }

private:
    int fd_;
    uint64_t size_ = 0;
};

// The resource section: where the resource directory lies in the file and
// the section that holds it, for turning data addresses into file offsets.
struct ResourceSection {
    uint32_t directoryOffset = 0;  // file offset of the root directory
    uint32_t virtualAddress = 0;   // of the section
    uint32_t rawOffset = 0;
    uint32_t rawSize = 0;
};

// Answers ERROR_SUCCESS, ERROR_BAD_FORMAT or ERROR_RESOURCE_DATA_NOT_FOUND.
DWORD FindResourceSection(const ImageFile& file, ResourceSection& found) {
    uint16_t signature = 0;
    uint32_t headerOffset = 0;
    if (!file.Word(0, signature) || signature != 0x5A4D) return ERROR_BAD_FORMAT;
    if (!file.Dword(kNewHeaderPointer, headerOffset)) return ERROR_BAD_FORMAT;
    uint32_t peSignature = 0;
    if (!file.Dword(headerOffset, peSignature) || peSignature != 0x00004550) return ERROR_BAD_FORMAT;
    uint64_t fileHeader = uint64_t{headerOffset} + 4;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    if (!file.Word(fileHeader + 2, sectionCount) || !file.Word(fileHeader + 16, optionalSize)) return ERROR_BAD_FORMAT;
    uint64_t optional = fileHeader + kFileHeaderSize;
    if (!file.Word(optional, magic)) return ERROR_BAD_FORMAT;
    uint32_t directories = 0, countOffset = 0;
    if (magic == kMagicPe32) {
        directories = kDirectoriesPe32;
        countOffset = kDirectoryCountPe32;
    } else if (magic == kMagicPe32Plus) {
        directories = kDirectoriesPe32Plus;
        countOffset = kDirectoryCountPe32Plus;
    } else {
        return ERROR_BAD_FORMAT;
    }
    uint32_t directoryCount = 0, resourceRva = 0, resourceSize = 0;
    if (!file.Dword(optional + countOffset, directoryCount)) return ERROR_BAD_FORMAT;
    uint32_t resourceEntry = directories + kResourceDirectory * 8;
    if (directoryCount <= kResourceDirectory || resourceEntry + 8 > optionalSize) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (!file.Dword(optional + resourceEntry, resourceRva) || !file.Dword(optional + resourceEntry + 4, resourceSize)) {
        return ERROR_BAD_FORMAT;
    }
    if (resourceRva == 0 || resourceSize == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;

    uint64_t sectionTable = optional + optionalSize;
    for (uint16_t index = 0; index < sectionCount; ++index) {
        uint64_t header = sectionTable + uint64_t{index} * kSectionHeaderSize;
        uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
        if (!file.Dword(header + 8, virtualSize) || !file.Dword(header + 12, virtualAddress) ||
            !file.Dword(header + 16, rawSize) || !file.Dword(header + 20, rawOffset)) {
            return ERROR_BAD_FORMAT;
        }
        uint32_t extent = virtualSize > rawSize ? virtualSize : rawSize;
        if (resourceRva < virtualAddress || resourceRva - virtualAddress >= extent) continue;
        if (resourceRva - virtualAddress >= rawSize) return ERROR_BAD_FORMAT;
        found.virtualAddress = virtualAddress;
        found.rawOffset = rawOffset;
        found.rawSize = rawSize;
        found.directoryOffset = rawOffset + (resourceRva - virtualAddress);
        return ERROR_SUCCESS;
    }
    return ERROR_BAD_FORMAT;
}

// Finds the entry of a directory with the numeric id (or the first entry
// when first is set) and gives its value (an offset with the subdirectory
// flag). Answers ERROR_SUCCESS, ERROR_RESOURCE_TYPE_NOT_FOUND when there is
// none, ERROR_BAD_FORMAT when the directory lies outside the file.
DWORD FindEntry(const ImageFile& file, const ResourceSection& section, uint32_t directoryOffset, bool first, uint32_t id,
               uint32_t& value) {
    uint16_t named = 0, numbered = 0;
    if (!file.Word(uint64_t{section.directoryOffset} + directoryOffset + 12, named) ||
        !file.Word(uint64_t{section.directoryOffset} + directoryOffset + 14, numbered)) {
        return ERROR_BAD_FORMAT;
    }
    uint32_t total = uint32_t{named} + numbered;
    for (uint32_t index = 0; index < total; ++index) {
        uint64_t entry = uint64_t{section.directoryOffset} + directoryOffset + kResourceDirectoryHeader +
                         uint64_t{index} * kResourceEntrySize;
        uint32_t name = 0;
        if (!file.Dword(entry, name) || !file.Dword(entry + 4, value)) return ERROR_BAD_FORMAT;
        if (first || ((name & kNameFlag) == 0 && name == id)) return ERROR_SUCCESS;
    }
    return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

DWORD ReadImageResource(const std::string& hostPath, WORD type, std::vector<unsigned char>& data) {
    ImageFile file(hostPath);
    if (!file.IsOpen()) return ERROR_FILE_NOT_FOUND;
    ResourceSection section;
    DWORD status = FindResourceSection(file, section);
    if (status != ERROR_SUCCESS) return status;

    // Type, then name, then language: each level a subdirectory, the last a
    // data entry.
    uint32_t value = 0;
    if ((status = FindEntry(file, section, 0, false, type, value)) != ERROR_SUCCESS) return status;
    if ((value & kSubdirectoryFlag) == 0) return ERROR_BAD_FORMAT;
    if ((status = FindEntry(file, section, value & ~kSubdirectoryFlag, true, 0, value)) != ERROR_SUCCESS) return status;
    if ((value & kSubdirectoryFlag) == 0) return ERROR_BAD_FORMAT;
    if ((status = FindEntry(file, section, value & ~kSubdirectoryFlag, true, 0, value)) != ERROR_SUCCESS) return status;
    if ((value & kSubdirectoryFlag) != 0) return ERROR_BAD_FORMAT;

    uint32_t dataRva = 0, dataSize = 0;
    uint64_t dataEntry = uint64_t{section.directoryOffset} + value;
    if (!file.Dword(dataEntry, dataRva) || !file.Dword(dataEntry + 4, dataSize)) return ERROR_BAD_FORMAT;
    if (dataRva < section.virtualAddress || dataSize > kMaximumResourceSize) return ERROR_BAD_FORMAT;
    uint64_t inSection = dataRva - section.virtualAddress;
    if (inSection > section.rawSize || dataSize > section.rawSize - inSection) return ERROR_BAD_FORMAT;
    data.assign(dataSize, 0);
    if (dataSize != 0 && !file.Read(section.rawOffset + inSection, data.data(), dataSize)) return ERROR_BAD_FORMAT;
    return ERROR_SUCCESS;
}

}  // namespace winhost
