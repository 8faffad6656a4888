// A minimal Windows DLL image: headers, one code section whose entry point
// answers TRUE, an export table and a resource section with one version
// resource. Images of this kind stand in for the product's DLLs in tests and
// in the build.
#ifndef TOOLS_MKPE_PE_WRITER_H
#define TOOLS_MKPE_PE_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

#include "text_encoding.h"

namespace mkpe {

// An exported routine: it returns `result`; on 32-bit x86 it removes
// `argumentBytes` of arguments from the stack, as a WINAPI routine does.
struct PeExport {
    std::string name;
    uint32_t result = 0;
    uint16_t argumentBytes = 0;
};

struct PeImageContents {
    bool pe32Plus = false;           // x86-64 PE32+ in place of i386 PE32
    std::string dllName;             // the export table's module name
    std::vector<PeExport> exports;
    rcformat::Bytes versionResource;  // a VS_VERSIONINFO image; empty for none
    uint16_t versionLanguage = 0x0409;
};

rcformat::Bytes WritePeImage(const PeImageContents& contents);

}  // namespace mkpe

#endif
