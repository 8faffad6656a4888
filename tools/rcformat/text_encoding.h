// Text of resource scripts to the UTF-16LE that Windows resources hold, and
// little-endian byte appends shared by the resource compiler and mkpe.
#ifndef TOOLS_RCFORMAT_TEXT_ENCODING_H
#define TOOLS_RCFORMAT_TEXT_ENCODING_H

#include <cstdint>
#include <string>
#include <vector>

namespace rcformat {

using Bytes = std::vector<uint8_t>;

// Converts text in a Windows code page (1252, 65001 for UTF-8, ...) to
// UTF-16LE through iconv. Answers false when iconv refuses the text.
bool ToUtf16(const std::string& text, unsigned codePage, std::u16string& out);

void PutWord(Bytes& out, uint16_t value);
void PutDword(Bytes& out, uint32_t value);
void PutUtf16(Bytes& out, const std::u16string& text, bool terminate);
void AlignTo(Bytes& out, size_t alignment);
void SetWord(Bytes& out, size_t at, uint16_t value);
void SetDword(Bytes& out, size_t at, uint32_t value);

}  // namespace rcformat

#endif
