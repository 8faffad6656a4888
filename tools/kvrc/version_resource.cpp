// VERSIONINFO statements to VS_VERSIONINFO images: the fixed information
// from FILEVERSION, PRODUCTVERSION, FILEFLAGSMASK, FILEFLAGS, FILEOS,
// FILETYPE and FILESUBTYPE, then BLOCK and VALUE lines.
#include "resource_script.h"
#include "version_info.h"

namespace kvrc {
namespace {

// "a, b, c, d" into the two halves of a version.
void ReadVersion(TokenReader& reader, uint32_t& mostSignificant, uint32_t& leastSignificant) {
    uint32_t parts[4] = {0, 0, 0, 0};
    for (int at = 0; at < 4; ++at) {
        if (at > 0 && !reader.Accept(",")) break;
        parts[at] = reader.Number() & 0xFFFF;
    }
    mostSignificant = (parts[0] << 16) | parts[1];
    leastSignificant = (parts[2] << 16) | parts[3];
}


// VALUE "key", "text"... is a text value with a terminating null (one is
// added unless the text ends in one); VALUE "key", n, n... is binary, each
// number a WORD, or a DWORD when written with L.
rcformat::VersionBlock ReadValue(TokenReader& reader) {
    rcformat::VersionBlock block;
    block.key = reader.Text();
    if (!reader.Accept(",")) return block;
    if (reader.Peek().kind == TokenKind::String) {
        block.isText = true;
        std::u16string text;
        do {
            text += reader.Text();
        } while (reader.Accept(",") && reader.Peek().kind == TokenKind::String);
        if (text.empty() || text.back() != u'\0') text.push_back(u'\0');
        rcformat::PutUtf16(block.value, text, false);
        block.valueLength = static_cast<uint16_t>(text.size());
        return block;
    }
    do {
        bool isLong = reader.Peek().isLong;
        uint32_t value = reader.Number();
        if (isLong) rcformat::PutDword(block.value, value);
        else rcformat::PutWord(block.value, static_cast<uint16_t>(value));
    } while (reader.Accept(","));
    block.valueLength = static_cast<uint16_t>(block.value.size());
    return block;
}

std::vector<rcformat::VersionBlock> ReadBlockBody(TokenReader& reader) {
    std::vector<rcformat::VersionBlock> children;
    reader.ExpectBegin();
    while (!reader.IsEnd()) {
        if (reader.AtEnd()) reader.Error("END expected");
        if (reader.Accept("BLOCK")) {
            rcformat::VersionBlock block;
            block.key = reader.Text();
            block.isText = true;
            block.children = ReadBlockBody(reader);
            children.push_back(block);
        } else if (reader.Accept("VALUE")) {
            children.push_back(ReadValue(reader));
        } else {
            reader.Error("BLOCK or VALUE expected");
        }
    }
    reader.Next();
    return children;
}

}  // namespace

rcformat::Bytes ParseVersionInfo(TokenReader& reader) {
    rcformat::FixedFileInfo info;
    while (!reader.IsBegin()) {
        if (reader.AtEnd()) reader.Error("BEGIN expected");
        if (reader.Accept("FILEVERSION")) ReadVersion(reader, info.fileVersionMS, info.fileVersionLS);
        else if (reader.Accept("PRODUCTVERSION")) ReadVersion(reader, info.productVersionMS, info.productVersionLS);
        else if (reader.Accept("FILEFLAGSMASK")) info.fileFlagsMask = reader.Number();
        else if (reader.Accept("FILEFLAGS")) info.fileFlags = reader.Number();
        else if (reader.Accept("FILEOS")) info.fileOS = reader.Number();
        else if (reader.Accept("FILETYPE")) info.fileType = reader.Number();
        else if (reader.Accept("FILESUBTYPE")) info.fileSubtype = reader.Number();
        else reader.Error("unknown VERSIONINFO statement '" + reader.Peek().text + "'");
    }
    std::vector<rcformat::VersionBlock> children = ReadBlockBody(reader);
    return rcformat::EncodeVersionBlock(rcformat::VersionRoot(info, children));
}

}  // namespace kvrc
