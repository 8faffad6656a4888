// Encoding of VS_VERSIONINFO trees.
#include "version_info.h"

namespace rcformat {
namespace {

constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr uint32_t kStructureVersion = 0x00010000;

// Widens char by char without any conversion, so it is meant for ASCII text only.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

}  // namespace

Bytes FixedFileInfoBytes(const FixedFileInfo& info) {
    Bytes out;
    // Thirteen dwords, 52 bytes, in the order of VS_FIXEDFILEINFO; the two closing zeros are its
    // file date.
    for (uint32_t value : {kSignature, kStructureVersion, info.fileVersionMS, info.fileVersionLS,
                           info.productVersionMS, info.productVersionLS, info.fileFlagsMask, info.fileFlags,
                           info.fileOS, info.fileType, info.fileSubtype, 0u, 0u}) {
        PutDword(out, value);
    }
    return out;
}

VersionBlock VersionRoot(const FixedFileInfo& info, std::vector<VersionBlock> children) {
    VersionBlock root;
    root.key = u"VS_VERSION_INFO";
    root.value = FixedFileInfoBytes(info);
    // Taken in bytes, here 52, because this value is binary.
    root.valueLength = static_cast<uint16_t>(root.value.size());
    root.children = std::move(children);
    return root;
}

// The block's length covers its header, key, value and children, but not
// the padding after its last byte; each child starts on a four-byte boundary.
Bytes EncodeVersionBlock(const VersionBlock& block) {
    Bytes out;
    // Holds the place of the length, which is known only once the children are in and is set at
    // the end.
    PutWord(out, 0);
    PutWord(out, block.valueLength);
    PutWord(out, block.isText ? 1 : 0);
    PutUtf16(out, block.key, true);
    // The value too starts on a four-byte boundary. For the key VS_VERSION_INFO, 6 header bytes
    // and 32 key bytes make 38, padded to 40.
    AlignTo(out, 4);
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const VersionBlock& child : block.children) {
        // The child is encoded in a buffer of its own, with its padding counted from 0. That
        // padding stays right only because the child is inserted at a multiple of four.
        AlignTo(out, 4);
        Bytes encoded = EncodeVersionBlock(child);
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    SetWord(out, 0, static_cast<uint16_t>(out.size()));
    return out;
}

// Builds three levels: StringFileInfo holds one table, named by its key, and the table holds one
// entry per string, in the order given.
VersionBlock StringFileInfo(const std::string& table, const std::vector<std::pair<std::string, std::string>>& strings) {
    VersionBlock tableBlock;
    tableBlock.key = Ascii(table);
    tableBlock.isText = true;
    for (const auto& [key, value] : strings) {
        VersionBlock entry;
        entry.key = Ascii(key);
        entry.isText = true;
        PutUtf16(entry.value, Ascii(value), true);
        // Text values are counted in UTF-16 units with the terminator, not in bytes: "1.0" gives 4
        // although the value takes 8 bytes.
        entry.valueLength = static_cast<uint16_t>(value.size() + 1);
        tableBlock.children.push_back(entry);
    }
    VersionBlock info;
    info.key = u"StringFileInfo";
    info.isText = true;
    info.children.push_back(tableBlock);
    return info;
}

VersionBlock VarFileInfo(uint16_t language, uint16_t codePage) {
    VersionBlock translation;
    translation.key = u"Translation";
    PutWord(translation.value, language);
    PutWord(translation.value, codePage);
    // Two words, language first and then code page, counted in bytes as the value is binary.
    translation.valueLength = 4;
    VersionBlock info;
    info.key = u"VarFileInfo";
    info.isText = true;
    info.children.push_back(translation);
    return info;
}

}  // namespace rcformat
