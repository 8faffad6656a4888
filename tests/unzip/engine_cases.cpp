// The engine's archive table and the makers of its archives.
#include "engine_cases.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using zipwriter::BuildArchive;
using zipwriter::Member;

// The large members are sized from this: a few whole blocks and a partial one.
constexpr size_t kBlock = 28672;
constexpr size_t kSmall = 150;
// The engine cuts a message to the size of a path, its last byte the end.
constexpr size_t kMessageLimit = 260 - 1;

// Offsets into the first local header of an archive without a stub.
constexpr size_t kFirstMethod = 8;
// The CRC is stored low byte first, so this is the offset of its lowest byte.
constexpr size_t kFirstCrc = 14;

Member Encrypted(Member member, const char* password = kKindPassword) {
    member.password = password;
    return member;
}

// Puts the large member at index 3, with three small stored members before it and four small
// deflated ones after. Other code counts on these places: z1.txt is index 5 in BuildCases and
// ArchiveKinds and the sixth local header in ArchiveBytes, and late.txt is last.
std::vector<Member> Around(const Member& large, bool encrypt) {
    std::vector<Member> members;
    for (const char* name : {"a0.txt", "a1.bin", "a2.txt"})
        members.push_back(Stored(name, RandomBytes(kSmall, static_cast<unsigned>(members.size()))));
    members.push_back(large);
    for (const char* name : {"z0.txt", "z1.txt", "z2.txt", "late.txt"})
        members.push_back(Deflated(name, SampleText(kSmall, static_cast<unsigned>(members.size()))));
    if (encrypt)
        for (Member& member : members) member = Encrypted(member);
    return members;
}

// A stored name's last part: the engine writes members flat.
std::string BaseName(const std::string& name) {
    // Either kind of slash separates folders: "docs/readme.txt" gives "readme.txt".
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Expected files for the first count members, or for all if there are fewer. Two members with the
// same last part would share one entry, the later one winning.
std::map<std::string, std::string> FilesOf(const std::vector<Member>& members, size_t count) {
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < count && i < members.size(); ++i) files[BaseName(members[i].name)] = members[i].data;
    return files;
}

// Takes the members from index from up to, but not including, index to.
std::vector<std::string> NamesOf(const std::vector<Member>& members, size_t from, size_t to) {
    std::vector<std::string> names;
    for (size_t i = from; i < to && i < members.size(); ++i) names.push_back(BaseName(members[i].name));
    return names;
}

std::string Hex8(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// A case whose run shows one box and fails.
EngineCase Message(const std::string& name, std::function<std::string()> archive,
                   std::function<std::string(const CasePlaces&)> text) {
    // The box text is a function because it may name folders known only when the case runs. The
    // archive is likewise built only when asked for, and it may be null, as in
    // CantOpenShowsOemName.
    EngineCase c;
    c.name = name;
    c.archive = std::move(archive);
    c.outcome = CaseOutcome::Failed;
    c.boxes = [text](const CasePlaces& places) { return std::vector<std::string>{text(places)}; };
    return c;
}

std::function<std::string(const CasePlaces&)> Fixed(const std::string& text) {
    return [text](const CasePlaces&) { return text; };
}

// Keeps its own copy of the members, as the returned function outlives the caller's list, and
// builds the archive anew at each call.
std::function<std::string()> Archive(const std::vector<Member>& members) {
    return [members] { return BuildArchive(members); };
}

std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// Builds the table in groups: the archive kinds, zlib's settings, Python's zipfile, damaged
// members, then the single messages. Archives are held as functions, so a case costs no archive
// until it is run.
std::vector<EngineCase> BuildCases() {
    std::vector<EngineCase> cases;

    // The worker equivalence tests' archives, whole and with later faults.
    for (const ArchiveKind& kind : ArchiveKinds()) {
        EngineCase c;
        c.name = std::string("Kind") + kind.name;
        c.archive = [kind] { return ArchiveBytes(kind); };
        c.crcCheck = true;
        c.hasPassword = true;
        c.password = kKindPassword;
        // A file is already in the last member's place. An intact archive must replace it, and a
        // faulty one must leave it alone, which shows that nothing was written past the fault.
        c.inDest["late.txt"] = kPreviousFile;
        std::string kindName = kind.name;
        constexpr size_t kFaulty = 5;  // z1.txt
        // The kind's name decides what is expected: "Later" marks an archive with a fault at
        // z1.txt. A new faulty kind needs that word in its name, or it is expected to extract in
        // full.
        if (kindName.find("Later") == std::string::npos) {
            c.files = FilesOf(kind.members, kind.members.size());
        } else {
            c.outcome = CaseOutcome::Failed;
            // The five members before the fault, indexes 0 to 4, stay extracted.
            c.files = FilesOf(kind.members, kFaulty);
            c.files["late.txt"] = kPreviousFile;
            // From index 6 up to but not including 7, so this is z2.txt alone. late.txt is left
            // out because its earlier file must still be there.
            c.absent = NamesOf(kind.members, kFaulty + 1, kind.members.size() - 1);
            if (kindName == "BadCrcLater") {
                // The finished member stays; its CRC is the local header's, one bit off.
                uint32_t crc = zipwriter::Crc32(kind.members[kFaulty].data);
                c.files["z1.txt"] = kind.members[kFaulty].data;
                c.boxes = [crc](const CasePlaces& places) {
                    return std::vector<std::string>{"ZIP damaged: file " + places.dest + "\\z1.txt: Bad CRC " + Hex8(crc) +
                                                    " (should be " + Hex8(crc ^ 1) + ")"};
                };
            } else {
                // A wrong password or an unknown method is found before any output, so z1.txt
                // itself must not appear, unlike with a bad CRC.
                c.absent.push_back("z1.txt");
                std::string text = kindName == "WrongPasswordLater" ? "INCORRECT PASSWORD" : "unknown compression";
                c.boxes = [text](const CasePlaces&) { return std::vector<std::string>{text}; };
            }
        }
        cases.push_back(c);
    }

    // zlib at its levels and strategies.
    for (const ZlibCase& zlibCase : ZlibCases()) {
        EngineCase c;
        c.name = std::string("Zlib") + zlibCase.name;
        // Archive and expected files come from the same list, so they cannot drift apart.
        std::vector<Member> members = ZlibMembers(zlibCase);
        c.archive = Archive(members);
        c.crcCheck = true;
        c.files = FilesOf(members, members.size());
        cases.push_back(c);
    }

    // Python's zipfile: the folder entry makes no file.
    {
        EngineCase c;
        c.name = "PythonZipfile";
        c.archive = PythonZipfileArchive;
        c.crcCheck = true;
        std::string raw;
        for (int b = 0; b < 256; ++b) raw += static_cast<char>(b);
        // These contents must match what the script in PythonZipfileArchive writes. The names
        // stand without their folders, since members are written flat: docs/readme.txt becomes
        // readme.txt.
        c.files = {{"readme.txt", Repeated("read me\n", 5000)},
                   {"raw.bin", Repeated(raw, 300)},
                   {"empty.txt", ""},
                   {"best.txt", Repeated("best ", 9000)}};
        c.absent = {"docs"};
        cases.push_back(c);
    }

    // A CRC that differs passes unless checked.
    {
        EngineCase c;
        c.name = "BadCrcWithoutCheck";
        // The CRC-32 of "123456789" is CBF43926, stored with 26 first. Setting that byte to 27
        // makes the stored value CBF43927, one bit off.
        c.archive = [] { return WithByte(BuildArchive({Stored("a.txt", "123456789")}), kFirstCrc, 0x27); };
        c.files = {{"a.txt", "123456789"}};
        cases.push_back(c);
    }

    // A member damaged halfway is removed; earlier members stay.
    {
        EngineCase c = Message(
            "DamagedMemberLater",
            [] {
                std::string archive = BuildArchive({Stored("first.txt", "kept"), Deflated("bad.txt", RandomBytes(100000))});
                // The second member's compressed size halved: its data ends
                // before its final block, after some output was written.
                constexpr size_t kSecondSize = 30 + 9 + 4 + 18;
                // Three bytes are enough to read the size, which is little more than 100000 and so
                // below 2^24. All four are written back.
                uint32_t size = static_cast<uint8_t>(archive[kSecondSize]) |
                                static_cast<uint8_t>(archive[kSecondSize + 1]) << 8 |
                                static_cast<uint8_t>(archive[kSecondSize + 2]) << 16;
                size /= 2;
                for (int i = 0; i < 4; ++i) archive[kSecondSize + i] = static_cast<char>(size >> (8 * i));
                return archive;
            },
            [](const CasePlaces& places) { return "ZIP damaged: file " + places.dest + "\\bad.txt: compressed data is damaged"; });
        c.files = {{"first.txt", "kept"}};
        c.absent = {"bad.txt"};
        cases.push_back(c);
    }

    // The engine's messages, each with its exact text.
    {
        // No archive is made, so opening must fail. The requested name holds byte E9, an accented
        // e in Windows-1252. The OEM code page has that letter at 82, and byte 82 read as
        // Windows-1252 is the low quotation mark U+201A, which is the three UTF-8 bytes expected
        // here.
        EngineCase c = Message("CantOpenShowsOemName", nullptr, [](const CasePlaces& places) {
            return "Can't open input file: " + places.pack + "\\caf\xe2\x80\x9a.zip";
        });
        c.requested = "caf\xe9.zip";
        cases.push_back(c);
    }
    cases.push_back(Message("NoSignature", [] { return std::string(100, 'x'); }, Fixed("Invalid Zipfile Header")));
    cases.push_back(Message("EmptyName", Archive({Stored("", "data")}), Fixed("Invalid Zipfile Header")));
    // Method 12 is neither 0, stored, nor 8, deflated, the two methods the archives here otherwise
    // use.
    cases.push_back(Message(
        "UnknownCompression", [] { return WithByte(BuildArchive({Stored("a.txt", "data")}), kFirstMethod, 12); },
        Fixed("unknown compression")));
    {
        // The same archive as in BadCrcWithoutCheck, now with the check on. The box gives the
        // computed CRC first and the stored one in brackets.
        EngineCase c = Message(
            "BadCrcWithCheck", [] { return WithByte(BuildArchive({Stored("a.txt", "123456789")}), kFirstCrc, 0x27); },
            [](const CasePlaces& places) {
                return "ZIP damaged: file " + places.dest + "\\a.txt: Bad CRC cbf43926 (should be cbf43927)";
            });
        c.crcCheck = true;
        c.files = {{"a.txt", "123456789"}};  // the finished file stays
        cases.push_back(c);
    }
    {
        // The cut falls inside the member's data: 30 header bytes and 5 of name leave 29965 of its
        // 40000 bytes. The file is short.ZIP but is asked for as short, and the box must repeat
        // the shorter form.
        EngineCase c = Message(
            "ReadErrorNamesThePathAsGiven",
            [] { return BuildArchive({Stored("a.txt", RandomBytes(40000))}).substr(0, 30000); },
            [](const CasePlaces& places) { return "Error reading " + places.pack + "\\short.  Possible cause: bad disk"; });
        c.storedAs = "short.ZIP";
        c.requested = "short";
        cases.push_back(c);
    }
    cases.push_back(Message(
        "EndOfFileBeforeEndRecord",
        [] {
            // An end record without a comment is 22 bytes long, so this removes exactly that and
            // leaves the member and the central directory whole.
            std::string archive = BuildArchive({Stored("a.txt", "data")});
            return archive.substr(0, archive.size() - 22);
        },
        [](const CasePlaces& places) { return "Error reading " + places.pack + "\\data.zip.  Possible cause: bad disk"; }));
    {
        // Offset 37 is the 30-byte local header and the seven letters of bad.txt. 0x07 is binary
        // 111: the lowest bit marks the final block, and the next two give type 3, which deflate
        // reserves.
        EngineCase c = Message(
            "DamagedDeflateData",
            [] {
                // The member's first byte: a final block of type 3.
                return WithByte(BuildArchive({Deflated("bad.txt", "x")}), 30 + 7, 0x07);
            },
            [](const CasePlaces& places) { return "ZIP damaged: file " + places.dest + "\\bad.txt: compressed data is damaged"; });
        c.absent = {"bad.txt"};
        cases.push_back(c);
    }
    {
        // Archive and case hold different passwords, and the refusal must come before secret.txt
        // is created.
        Member member = Deflated("secret.txt", SampleText(1000));
        member.password = "right";
        EngineCase c = Message("IncorrectPassword", Archive({member}), Fixed("INCORRECT PASSWORD"));
        c.hasPassword = true;
        c.password = "wrong";
        c.absent = {"secret.txt"};
        cases.push_back(c);
    }
    {
        EngineCase c = Message("ReadOnlyFileInTheWay", Archive({Stored("a.txt", "new")}), [](const CasePlaces& places) {
            return "Can't create output file: " + places.dest + "\\a.txt";
        });
        // The expected file repeats what was put in the destination beforehand, so the member's
        // "new" must not have reached it.
        c.inDest["a.txt"] = "";
        c.readOnlyInDest = {"a.txt"};
        c.files = {{"a.txt", ""}};
        cases.push_back(c);
    }
    {
        // With folders kept, sub must already exist in the destination. The engine does not make
        // it, and the box names the full path it tried.
        EngineCase c = Message("KeptFolderMissing", Archive({Stored("sub/a.txt", "data")}), [](const CasePlaces& places) {
            return "Can't create output file: " + places.dest + "\\sub\\a.txt";
        });
        c.keepFolders = true;
        c.absent = {"sub"};
        cases.push_back(c);
    }
    // Each path would lead outside the destination if followed. The box shows the stored path
    // alone, without the destination in front, unlike in KeptFolderMissing.
    for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
             {"KeptPathLeavingTheDestination", "sub/../../evil.txt"},
             {"KeptPathWithDriveLetter", "C:/evil.txt"},
             {"KeptPathWithNetworkName", "//server/evil.txt"}}) {
        EngineCase c = Message(name, Archive({Stored(path, "data")}), Fixed("Can't create output file: " + path));
        c.keepFolders = true;
        c.absent = {"evil.txt"};
        cases.push_back(c);
    }
    // The fixed words are 26 characters, and the separator and name add 255, so the text passes
    // 259 whatever the destination. The expected text is cut in the same way as the engine's.
    cases.push_back(Message(
        "PathBeyondTheLimitIsCut", Archive({Stored(std::string(250, 'n') + ".txt", "data")}),
        [](const CasePlaces& places) {
            return ("Can't create output file: " + places.dest + "\\" + std::string(250, 'n') + ".txt").substr(0, kMessageLimit);
        }));
    return cases;
}

}  // namespace

Member Stored(const std::string& name, const std::string& data) {
    Member member;
    member.name = name;
    member.data = data;
    member.method = 0;
    return member;
}

Member Deflated(const std::string& name, const std::string& data, int level) {
    Member member;
    member.name = name;
    member.data = data;
    member.method = 8;
    member.level = level;
    return member;
}

// Draws from ten words, so the text repeats and compresses well. The same size and seed give the
// same text, and the last word is cut to reach the exact size.
std::string SampleText(size_t size, unsigned seed) {
    static const char* const kWords[] = {"archive ", "member ", "window ", "header ", "kovalt ", "setup\n",
                                         "deflate ", "stored ", "block ", "install "};
    std::mt19937 generator(seed);
    std::string text;
    while (text.size() < size) text += kWords[generator() % 10];
    text.resize(size);
    return text;
}

// Bytes that deflate can hardly shrink, so compressed data stays about as long as the contents.
// They too are the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator());
    return bytes;
}

// Changes and returns a copy. The offset must lie inside the bytes, as it is not checked.
std::string WithByte(std::string bytes, size_t offset, char value) {
    bytes[offset] = value;
    return bytes;
}

// Copies each member's CRC and sizes from the central directory into its local header, for
// archives whose local headers lack them. Offsets are used as indexes into the string, so the
// archive must have no stub in front. Flags and data stay as they are.
std::string WithLocalSizes(std::string archive) {
    auto word = [&](size_t at) { return static_cast<size_t>(static_cast<uint8_t>(archive[at]) | (static_cast<uint8_t>(archive[at + 1]) << 8)); };
    auto dword = [&](size_t at) { return word(at) | (word(at + 2) << 16); };
    // The end record is searched for from the back. It holds the number of entries at 10 and the
    // central directory's offset at 16.
    size_t end = archive.rfind("PK\x05\x06");
    size_t central = dword(end + 16);
    size_t entries = word(end + 10);
    for (size_t i = 0; i < entries; ++i) {
        size_t local = dword(central + 42);
        // CRC, compressed and uncompressed size: 12 bytes at 16 in the
        // central record, at 14 in the local header.
        for (size_t k = 0; k < 12; ++k) archive[local + 14 + k] = archive[central + 16 + k];
        // A central record is 46 bytes and then its name, extra field and comment, whose lengths
        // are at 28, 30 and 32. With a five-letter name and nothing else, the next record starts
        // 51 bytes on.
        central += 46 + word(central + 28) + word(central + 30) + word(central + 32);
    }
    return archive;
}

std::vector<ArchiveKind> ArchiveKinds() {
    // Neither size is a whole number of blocks: 115188 and 172132 bytes, each ending in a partial
    // block.
    const size_t storedSize = 4 * kBlock + 500;
    const size_t deflatedSize = 6 * kBlock + 100;
    Member stored = Stored("big.bin", RandomBytes(storedSize, 9));
    Member deflated = Deflated("big.txt", SampleText(deflatedSize, 9));
    std::vector<ArchiveKind> kinds = {
        {"Stored", Around(stored, false), storedSize, 3},
        {"Deflated", Around(deflated, false), deflatedSize, 3},
        {"EncryptedStored", Around(stored, true), storedSize, 3},
        {"EncryptedDeflated", Around(deflated, true), deflatedSize, 3},
    };
    // Later faults of their own: a member under another password, one whose
    // CRC is wrong, one of an unknown method.
    kinds.push_back({"WrongPasswordLater", Around(deflated, true), deflatedSize, 3});
    // The member already has the common password, and this replaces it, so only z1.txt fails under
    // the password the cases use.
    kinds.back().members[5] = Encrypted(kinds.back().members[5], "another password");
    // The members of these two kinds are sound. ArchiveBytes puts the fault into the finished
    // bytes, choosing it by the kind's name.
    kinds.push_back({"BadCrcLater", Around(deflated, false), deflatedSize, 3});
    kinds.push_back({"UnknownMethodLater", Around(deflated, false), deflatedSize, 3});
    return kinds;
}

std::string ArchiveBytes(const ArchiveKind& kind) {
    std::string archive = BuildArchive(kind.members);
    std::string kindName = kind.name;
    if (kindName != "BadCrcLater" && kindName != "UnknownMethodLater") return archive;
    // z1.txt's local header is the sixth.
    size_t at = 0;
    // Searching from at + 4 skips the header already found, so the first search passes the one at
    // 0 and the fifth ends at the sixth. The count holds only while no earlier member's data
    // contains the signature by chance.
    for (int i = 0; i < 5; ++i) at = archive.find("PK\x03\x04", at + 4);
    // Flips the lowest bit of the local header's CRC, which is the crc ^ 1 that BuildCases expects
    // in the box. Otherwise the method becomes 9.
    if (kindName == "BadCrcLater") archive[at + 14] = static_cast<char>(archive[at + 14] ^ 1);
    else archive[at + 8] = 9;
    return archive;
}

const std::vector<ZlibCase>& ZlibCases() {
    static const std::vector<ZlibCase> cases = {
        {"Level1", 1, Z_DEFAULT_STRATEGY}, {"Level6", 6, Z_DEFAULT_STRATEGY}, {"Level9", 9, Z_DEFAULT_STRATEGY},
        {"Filtered", 6, Z_FILTERED},       {"HuffmanOnly", 6, Z_HUFFMAN_ONLY}, {"Rle", 6, Z_RLE},
        {"Fixed", 6, Z_FIXED},             {"Level0", 0, Z_DEFAULT_STRATEGY},
    };
    return cases;
}

// Sizes around the limits that matter: one engine block, deflate's 32768-byte window and several
// times 64 KB. Random bytes barely compress, and a run of one letter gives the longest matches.
std::vector<std::string> ZlibContents() {
    return {"",
            "a",
            SampleText(28672, 2),
            SampleText(32768, 3),
            SampleText(65536 * 3, 4),
            RandomBytes(100000, 5),
            std::string(70000, 'z')};
}

std::vector<Member> ZlibMembers(const ZlibCase& zlibCase) {
    std::vector<std::string> contents = ZlibContents();
    std::vector<Member> members;
    for (size_t i = 0; i < contents.size(); ++i) {
        // The index makes the names unique, m0.bin to m6.bin, so no member overwrites another when
        // extracted.
        Member member = Deflated("m" + std::to_string(i) + ".bin", contents[i], zlibCase.level);
        member.strategy = zlibCase.strategy;
        members.push_back(member);
    }
    return members;
}

// Has Python's own zipfile module write the archive and returns its bytes. The result is an empty
// string if the folder cannot be made or the script does not succeed, for instance without
// python3.
std::string PythonZipfileArchive() {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char folder[] = "/tmp/kovalt-zipfile-XXXXXX";
    if (mkdtemp(folder) == nullptr) return "";
    std::string script = std::string(folder) + "/make.py";
    std::string archive = std::string(folder) + "/made.zip";
    // The stream is a temporary, closed at the end of this statement, so the script is complete on
    // disk before Python starts.
    std::ofstream(script) << "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                             "z.writestr('docs/', '')\n"
                             "z.writestr(zipfile.ZipInfo('docs/readme.txt', (2024, 5, 6, 7, 8, 10)), 'read me\\n' * 5000,"
                             " compress_type=zipfile.ZIP_DEFLATED)\n"
                             "z.writestr('bin/raw.bin', bytes(range(256)) * 300, compress_type=zipfile.ZIP_STORED)\n"
                             "z.writestr('empty.txt', '')\n"
                             "z.writestr('best.txt', 'best ' * 9000, compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)\n"
                             "z.close()\n";
    std::string bytes;
    if (std::system(("python3 '" + script + "' '" + archive + "'").c_str()) == 0) {
        std::ifstream in(archive, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bytes = text.str();
    }
    // Both files go first, since rmdir removes only an empty folder. This runs after a failed
    // script too.
    std::remove(script.c_str());
    std::remove(archive.c_str());
    rmdir(folder);
    return bytes;
}

const std::vector<EngineCase>& EngineCases() {
    // Built once at the first call, so references to the cases stay valid for the rest of the run.
    static const std::vector<EngineCase> cases = BuildCases();
    return cases;
}

// The failing cases that show exactly one box, apart from the archive kinds and
// DamagedMemberLater. Each is a copy.
std::vector<EngineCase> MessageCases() {
    std::vector<EngineCase> messages;
    for (const EngineCase& c : EngineCases()) {
        // The two folders only fill in the texts so that the boxes can be counted. The rfind from
        // 0 tests whether the name begins with "Kind", so the Kept cases remain.
        if (c.outcome == CaseOutcome::Failed && c.Boxes(CasePlaces{"C:\\pack", "C:\\out"}).size() == 1 &&
            c.name.rfind("Kind", 0) != 0 && c.name != "DamagedMemberLater")
            messages.push_back(c);
    }
    return messages;
}
