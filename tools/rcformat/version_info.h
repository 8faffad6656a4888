// The VS_VERSIONINFO image of a version resource: a tree of blocks, each a
// length, a value length, a type, a UTF-16 key and a value, children aligned
// to four bytes. Shared by the resource compiler and mkpe.
#ifndef TOOLS_RCFORMAT_VERSION_INFO_H
#define TOOLS_RCFORMAT_VERSION_INFO_H

#include <cstdint>
#include <string>
#include <vector>

#include "text_encoding.h"

namespace rcformat {

struct FixedFileInfo {
    uint32_t fileVersionMS = 0;
    uint32_t fileVersionLS = 0;
    uint32_t productVersionMS = 0;
    uint32_t productVersionLS = 0;
    uint32_t fileFlagsMask = 0x3F;
    uint32_t fileFlags = 0;
    uint32_t fileOS = 0x40004;  // VOS_NT_WINDOWS32
    uint32_t fileType = 0;
    uint32_t fileSubtype = 0;
};

// One block. A text block's value is UTF-16 with its terminating null and its
// value length counts characters; a binary block's counts bytes.
struct VersionBlock {
    std::u16string key;
    bool isText = false;
    Bytes value;
    uint16_t valueLength = 0;
    std::vector<VersionBlock> children;
};

// The 52 bytes of a VS_FIXEDFILEINFO.
Bytes FixedFileInfoBytes(const FixedFileInfo& info);

// The root block "VS_VERSION_INFO" with the fixed information and children.
VersionBlock VersionRoot(const FixedFileInfo& info, std::vector<VersionBlock> children);

// The image of a block and its children.
Bytes EncodeVersionBlock(const VersionBlock& block);

// A StringFileInfo with one string table (e.g. "040904b0") of ASCII
// key/value pairs, and a VarFileInfo with one translation.
VersionBlock StringFileInfo(const std::string& table, const std::vector<std::pair<std::string, std::string>>& strings);
VersionBlock VarFileInfo(uint16_t language, uint16_t codePage);

}  // namespace rcformat

#endif
