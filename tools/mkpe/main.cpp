// mkpe: writes a minimal Windows DLL with exports and a version resource.
//
//   mkpe [--pe32plus] [--file-version a.b.c.d] [--product-version a.b.c.d]
//        [--file-type n] [--string Key=Value]... [--no-version]
//        [--export Name[=result[:argumentBytes]]]... output.dll
//
// The product version defaults to the file version; without --no-version
// the image carries a version resource with the fixed information, the
// strings given (table 040904b0) and the translation 0x409/1200.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pe_writer.h"
#include "version_info.h"

namespace {

// Turns the command line into a PeImageContents and writes out the image that WritePeImage makes
// of it. main gathers the options in a single loop, with ParseVersion and ParseExport decoding the
// compound values, and settles what depends on several options only afterwards, so their order
// does not matter. The version resource is encoded to bytes here and handed over as a finished
// block. A bad command line ends with code 2 before the output is opened, a failed write with code
// 1.
constexpr uint16_t kLanguageEnglishUs = 0x0409;
constexpr uint16_t kCodePageUnicode = 1200;
constexpr uint32_t kFileTypeDll = 2;

// Packs four 16-bit parts into two dwords, the first part in the high half: 5.1.2600.0 gives
// 0x00050001 and 0x0A280000. Parts left out stay 0, so 4.2 reads as 4.2.0.0. Text without a
// leading number, or with a part above 65535, is refused before the outputs are touched.
bool ParseVersion(const std::string& text, uint32_t& mostSignificant, uint32_t& leastSignificant) {
    unsigned parts[4] = {0, 0, 0, 0};
    int read = std::sscanf(text.c_str(), "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]);
    if (read < 1) return false;
    for (unsigned part : parts) {
        if (part > 0xFFFF) return false;
    }
    mostSignificant = (parts[0] << 16) | parts[1];
    leastSignificant = (parts[2] << 16) | parts[3];
    return true;
}

// Splits at '=' and then at ':'. Add=0x10:8 gives the name Add, result 16 and 8 argument bytes,
// while Add alone leaves both numbers at 0. Base 0 lets strtoul accept decimal, 0x hexadecimal and
// leading-zero octal.
mkpe::PeExport ParseExport(const std::string& text) {
    mkpe::PeExport entry;
    size_t equals = text.find('=');
    entry.name = text.substr(0, equals);
    if (equals != std::string::npos) {
        std::string rest = text.substr(equals + 1);
        size_t colon = rest.find(':');
        entry.result = static_cast<uint32_t>(std::strtoul(rest.substr(0, colon).c_str(), nullptr, 0));
        if (colon != std::string::npos) {
            entry.argumentBytes = static_cast<uint16_t>(std::strtoul(rest.substr(colon + 1).c_str(), nullptr, 0));
        }
    }
    return entry;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: mkpe [--pe32plus] [--file-version a.b.c.d] [--product-version a.b.c.d] [--file-type n]\n"
                 "            [--string Key=Value]... [--no-version] [--export Name[=result[:argbytes]]]... out.dll\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    mkpe::PeImageContents contents;
    rcformat::FixedFileInfo info;
    info.fileType = kFileTypeDll;
    bool productGiven = false;
    bool withVersion = true;
    std::vector<std::pair<std::string, std::string>> strings;
    std::string output;
    for (int at = 1; at < argc; ++at) {
        std::string argument = argv[at];
        // An option that needs a value but stands last matches no branch of its own. As it begins
        // with -- it is not taken for the output either, and so ends in Usage.
        bool hasValue = at + 1 < argc;
        if (argument == "--pe32plus") {
            contents.pe32Plus = true;
        } else if (argument == "--no-version") {
            withVersion = false;
        } else if (argument == "--file-version" && hasValue) {
            if (!ParseVersion(argv[++at], info.fileVersionMS, info.fileVersionLS)) return Usage();
        } else if (argument == "--product-version" && hasValue) {
            if (!ParseVersion(argv[++at], info.productVersionMS, info.productVersionLS)) return Usage();
            productGiven = true;
        } else if (argument == "--file-type" && hasValue) {
            info.fileType = static_cast<uint32_t>(std::strtoul(argv[++at], nullptr, 0));
        } else if (argument == "--string" && hasValue) {
            std::string pair = argv[++at];
            // Only the first '=' separates, so the value may itself contain one.
            size_t equals = pair.find('=');
            if (equals == std::string::npos) return Usage();
            strings.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        } else if (argument == "--export" && hasValue) {
            contents.exports.push_back(ParseExport(argv[++at]));
        } else if (argument.rfind("--", 0) != 0 && output.empty()) {
            output = argument;
        } else {
            return Usage();
        }
    }
    if (output.empty()) return Usage();
    // Has to wait for the end of the loop, since --file-version may come after other options.
    if (!productGiven) {
        info.productVersionMS = info.fileVersionMS;
        info.productVersionLS = info.fileVersionLS;
    }
    size_t slash = output.find_last_of('/');
    // The export table gets the bare file name: build/demo.dll becomes demo.dll.
    contents.dllName = slash == std::string::npos ? output : output.substr(slash + 1);
    // Without this block versionResource stays empty, which makes WritePeImage leave out the .rsrc
    // section.
    if (withVersion) {
        std::vector<rcformat::VersionBlock> children;
        if (!strings.empty()) children.push_back(rcformat::StringFileInfo("040904b0", strings));
        children.push_back(rcformat::VarFileInfo(kLanguageEnglishUs, kCodePageUnicode));
        contents.versionResource = rcformat::EncodeVersionBlock(rcformat::VersionRoot(info, children));
    }
    rcformat::Bytes image = mkpe::WritePeImage(contents);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "mkpe: cannot write %s\n", output.c_str());
        return 1;
    }
    return 0;
}
