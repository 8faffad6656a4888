// Writing a minimal PE32 / PE32+ DLL. Sections follow the headers in the
// order .text, .edata, .rsrc, each at its own page; the image has no
// relocations and is meant to be read, not run at another base.
#include "pe_writer.h"

#include <algorithm>

namespace mkpe {
namespace {

using rcformat::Bytes;
using rcformat::PutDword;
using rcformat::PutWord;

// Lays out the whole image in memory and returns its bytes. WritePeImage first gives each section
// its address and then fills it, because the export and resource tables contain addresses that
// depend on where their section lies. With the contents known it assigns file offsets, and only
// then writes the headers, which quote those addresses, offsets and sizes, followed by the padded
// section data. The headers are written strictly in sequence, so adding or dropping a field moves
// everything behind it.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// Room for all headers together. The largest case, PE32+ with three sections, needs 64 + 4 + 20 +
// 240 + 3 * 40 = 448 of the 512 bytes; a longer header would be cut off by the resize that pads
// it.
constexpr uint32_t kHeadersSize = 0x200;
constexpr uint32_t kNewHeaderOffset = 0x40;
constexpr uint16_t kMachineI386 = 0x014C;
constexpr uint16_t kMachineAmd64 = 0x8664;
constexpr uint16_t kMagicPe32 = 0x010B;
constexpr uint16_t kMagicPe32Plus = 0x020B;
constexpr uint16_t kCharacteristicsDll32 = 0x2102;   // executable image, 32-bit machine, DLL
constexpr uint16_t kCharacteristicsDll64 = 0x2022;   // executable image, large addresses, DLL
constexpr uint16_t kSubsystemWindowsGui = 2;
constexpr uint32_t kCodeSection = 0x60000020;        // code, execute, read
constexpr uint32_t kDataSection = 0x40000040;        // initialised data, read
constexpr uint32_t kResourceTypeVersion = 16;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
constexpr int kDirectoryExport = 0;
constexpr int kDirectoryResource = 2;
constexpr int kDirectoryCount = 16;

// One section on its way into the image. The address is set before the data is built, the file
// offset only once the data sizes are known.
struct Section {
    const char* name;
    Bytes data;
    uint32_t characteristics;
    uint32_t rva = 0;
    uint32_t fileOffset = 0;
};

// Rounds up to a multiple: 0x201 at 0x200 gives 0x400, while 0x200 and 0 stay as they are.
uint32_t AlignUp(uint32_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// Low half first, as the little-endian format stores a 64-bit field.
void PutQword(Bytes& out, uint64_t value) {
    PutDword(out, static_cast<uint32_t>(value));
    PutDword(out, static_cast<uint32_t>(value >> 32));
}

// mov eax, result; then ret (or ret n for a 32-bit WINAPI routine).
void PutRoutine(Bytes& out, uint32_t result, uint16_t argumentBytes, bool pe32Plus) {
    out.push_back(0xB8);
    PutDword(out, result);
    // Only 32-bit WINAPI routines clear their own arguments. In a 64-bit image the count is
    // ignored and a plain ret is written.
    if (!pe32Plus && argumentBytes != 0) {
        out.push_back(0xC2);
        PutWord(out, argumentBytes);
    } else {
        out.push_back(0xC3);
    }
}

// The export directory, its three tables and the names; names sorted so
// that a loader may search them by halving.
Bytes ExportSection(const std::string& dllName, const std::vector<PeExport>& exports,
                    const std::vector<uint32_t>& routineRvas, uint32_t sectionRva) {
    constexpr uint32_t kDirectorySize = 40;
    uint32_t count = static_cast<uint32_t>(exports.size());
    // Offsets within the section, each table starting where the previous one ends. With two
    // exports the addresses start at 40, the name pointers at 48, the ordinals at 56 and the
    // strings at 60.
    uint32_t functions = kDirectorySize;
    uint32_t names = functions + 4 * count;
    uint32_t ordinals = names + 4 * count;
    uint32_t strings = ordinals + 2 * count;
    Bytes text;
    std::vector<uint32_t> nameOffsets;
    uint32_t dllNameOffset = strings;
    text.insert(text.end(), dllName.begin(), dllName.end());
    text.push_back(0);
    for (const PeExport& entry : exports) {
        // Taken before the name is appended, so it marks the name's first byte. With two exports
        // and the module name a.dll, which takes 6 bytes with its zero, the first name is at 66.
        nameOffsets.push_back(strings + static_cast<uint32_t>(text.size()));
        text.insert(text.end(), entry.name.begin(), entry.name.end());
        text.push_back(0);
    }
    Bytes out;
    PutDword(out, 0);  // characteristics
    PutDword(out, 0);  // time stamp
    PutWord(out, 0);
    PutWord(out, 0);
    PutDword(out, sectionRva + dllNameOffset);
    PutDword(out, 1);  // ordinal base
    // The counts of functions and of names are equal because each export has a name.
    PutDword(out, count);
    PutDword(out, count);
    PutDword(out, sectionRva + functions);
    PutDword(out, sectionRva + names);
    PutDword(out, sectionRva + ordinals);
    for (uint32_t rva : routineRvas) PutDword(out, rva);
    for (uint32_t offset : nameOffsets) PutDword(out, sectionRva + offset);
    // The table holds indexes into the address table, without the ordinal base. Index equals
    // position because names and routine addresses arrive in the same order.
    for (uint32_t index = 0; index < count; ++index) PutWord(out, static_cast<uint16_t>(index));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// The 16 bytes that begin a resource directory. The caller must follow them with as many 8-byte
// entries as it announces.
void PutDirectoryHeader(Bytes& out, uint16_t idEntries) {
    PutDword(out, 0);
    PutDword(out, 0);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, 0);  // named entries
    PutWord(out, idEntries);
}

// Type 16 -> name 1 -> the language -> the data entry -> the bytes.
Bytes ResourceSection(const Bytes& version, uint16_t language, uint32_t sectionRva) {
    // Each directory is a 16-byte header plus one 8-byte entry, hence 24, 48 and 72; the data
    // entry takes 16 more, so the bytes start at 88, a multiple of 4. These offsets must change
    // together with what is written below.
    constexpr uint32_t kNameDirectory = 24;
    constexpr uint32_t kLanguageDirectory = 48;
    constexpr uint32_t kDataEntry = 72;
    constexpr uint32_t kData = 88;
    Bytes out;
    PutDirectoryHeader(out, 1);
    PutDword(out, kResourceTypeVersion);
    // The high bit says that the offset leads to another directory. The language entry lacks it
    // and so leads to the data entry.
    PutDword(out, kSubdirectoryFlag | kNameDirectory);
    PutDirectoryHeader(out, 1);
    PutDword(out, 1);
    PutDword(out, kSubdirectoryFlag | kLanguageDirectory);
    PutDirectoryHeader(out, 1);
    PutDword(out, language);
    PutDword(out, kDataEntry);
    // The offsets in the directories count from the start of the section, but the data entry holds
    // an address relative to the image.
    PutDword(out, sectionRva + kData);
    PutDword(out, static_cast<uint32_t>(version.size()));
    PutDword(out, 0);
    PutDword(out, 0);
    out.insert(out.end(), version.begin(), version.end());
    return out;
}

}  // namespace

Bytes WritePeImage(const PeImageContents& contents) {
    std::vector<PeExport> exports = contents.exports;
    // Sorting a copy before any routine is written gives the routine addresses, names and ordinals
    // one common order. Sorting later would pair names with the wrong routines.
    std::sort(exports.begin(), exports.end(), [](const PeExport& a, const PeExport& b) { return a.name < b.name; });

    std::vector<Section> sections;
    uint32_t nextRva = kSectionAlignment;
    // Hands out addresses in call order: .text gets 0x1000 and .edata 0x2000.
    auto place = [&](Section& section) {
        section.rva = nextRva;
        nextRva += AlignUp(static_cast<uint32_t>(std::max<size_t>(section.data.size(), 1)), kSectionAlignment);
    };

    // The entry point (DllMain) answers TRUE.
    Section text{".text", {}, kCodeSection};
    place(text);
    // DllMain takes three 4-byte arguments on x86, hence 12. This routine must come first in the
    // section, as the entry point is the section's start. It takes 8 bytes in PE32, so the first
    // export lies at 0x1008; in PE32+ it takes 6.
    PutRoutine(text.data, 1, 12, contents.pe32Plus);
    std::vector<uint32_t> routineRvas;
    for (const PeExport& entry : exports) {
        routineRvas.push_back(text.rva + static_cast<uint32_t>(text.data.size()));
        PutRoutine(text.data, entry.result, entry.argumentBytes, contents.pe32Plus);
    }
    // The vector receives a copy, so the section must be complete by now.
    sections.push_back(text);

    Section exportSection{".edata", {}, kDataSection};
    place(exportSection);
    exportSection.data = ExportSection(contents.dllName, exports, routineRvas, exportSection.rva);
    sections.push_back(exportSection);

    if (!contents.versionResource.empty()) {
        Section resources{".rsrc", {}, kDataSection};
        place(resources);
        resources.data = ResourceSection(contents.versionResource, contents.versionLanguage, resources.rva);
        sections.push_back(resources);
    }

    uint32_t fileOffset = kHeadersSize;
    uint32_t codeSize = 0, dataSize = 0;
    // Must agree with the padding applied when the data is appended at the end. A first section of
    // up to 512 bytes lies at 0x200 and the next at 0x400.
    for (Section& section : sections) {
        section.fileOffset = fileOffset;
        uint32_t raw = AlignUp(static_cast<uint32_t>(section.data.size()), kFileAlignment);
        fileOffset += raw;
        (section.characteristics == kCodeSection ? codeSize : dataSize) += raw;
    }

    Bytes out;
    // DOS header: the signature and the offset of the PE headers.
    PutWord(out, 0x5A4D);
    // Zeros fill the DOS header up to 0x3C, where a loader looks for the offset of the PE
    // signature.
    out.resize(0x3C, 0);
    PutDword(out, kNewHeaderOffset);
    out.resize(kNewHeaderOffset, 0);
    out.insert(out.end(), {'P', 'E', 0, 0});

    PutWord(out, contents.pe32Plus ? kMachineAmd64 : kMachineI386);
    PutWord(out, static_cast<uint16_t>(sections.size()));
    PutDword(out, 0);  // time stamp
    PutDword(out, 0);  // symbol table
    PutDword(out, 0);
    // Size of the optional header: 96 bytes of fields in PE32 or 112 in PE32+, plus 16 directories
    // of 8 bytes.
    PutWord(out, static_cast<uint16_t>(contents.pe32Plus ? 240 : 224));
    PutWord(out, contents.pe32Plus ? kCharacteristicsDll64 : kCharacteristicsDll32);

    PutWord(out, contents.pe32Plus ? kMagicPe32Plus : kMagicPe32);
    out.push_back(1);  // linker version
    out.push_back(0);
    PutDword(out, codeSize);
    PutDword(out, dataSize);
    PutDword(out, 0);
    PutDword(out, sections[0].rva);  // entry point
    PutDword(out, sections[0].rva);  // base of code
    // Both branches write 8 bytes: PE32+ has no base of data and uses the space for a 64-bit image
    // base.
    if (contents.pe32Plus) {
        PutQword(out, 0x180000000ull);
    } else {
        PutDword(out, sections[1].rva);  // base of data
        PutDword(out, 0x10000000);
    }
    PutDword(out, kSectionAlignment);
    PutDword(out, kFileAlignment);
    for (uint16_t version : {4, 0, 1, 0, 4, 0}) PutWord(out, version);  // OS, image, subsystem
    PutDword(out, 0);
    // The next free address is the end of the image: 0x3000 with two sections, 0x4000 with .rsrc.
    PutDword(out, nextRva);  // size of image
    PutDword(out, kHeadersSize);
    PutDword(out, 0);  // checksum
    PutWord(out, kSubsystemWindowsGui);
    PutWord(out, 0);
    // Stack reserve and commit, then heap reserve and commit; these fields are 8 bytes wide in
    // PE32+ and 4 in PE32.
    for (uint64_t size : {0x100000ull, 0x1000ull, 0x100000ull, 0x1000ull}) {
        if (contents.pe32Plus) PutQword(out, size);
        else PutDword(out, static_cast<uint32_t>(size));
    }
    PutDword(out, 0);  // loader flags
    PutDword(out, kDirectoryCount);
    for (int directory = 0; directory < kDirectoryCount; ++directory) {
        const Section* section = nullptr;
        // Relies on the order of the sections: .edata is second even when nothing is exported, and
        // a third exists only with a version resource. Other directories stay zero.
        if (directory == kDirectoryExport) section = &sections[1];
        if (directory == kDirectoryResource && sections.size() > 2) section = &sections[2];
        PutDword(out, section != nullptr ? section->rva : 0);
        PutDword(out, section != nullptr ? static_cast<uint32_t>(section->data.size()) : 0);
    }

    for (const Section& section : sections) {
        std::string name = section.name;
        // The name field is exactly 8 bytes, padded with zeros.
        name.resize(8, '\0');
        out.insert(out.end(), name.begin(), name.end());
        // The size in memory is the exact length, while the size in the file is rounded up to
        // 0x200.
        PutDword(out, static_cast<uint32_t>(section.data.size()));
        PutDword(out, section.rva);
        PutDword(out, AlignUp(static_cast<uint32_t>(section.data.size()), kFileAlignment));
        PutDword(out, section.fileOffset);
        PutDword(out, 0);
        PutDword(out, 0);
        PutWord(out, 0);
        PutWord(out, 0);
        PutDword(out, section.characteristics);
    }
    out.resize(kHeadersSize, 0);
    for (const Section& section : sections) {
        out.insert(out.end(), section.data.begin(), section.data.end());
        // Padding the whole file also pads the section, because the headers already end on a
        // multiple of 0x200. This puts the next section at the offset its header states.
        out.resize(AlignUp(static_cast<uint32_t>(out.size()), kFileAlignment), 0);
    }
    return out;
}

}  // namespace mkpe
