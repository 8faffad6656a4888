// The statements of a resource script: LANGUAGE, STRINGTABLE, ICON, custom
// resources taken from a file (the manifest among them), and the dispatch to
// DIALOG, DIALOGEX and VERSIONINFO; plus the token reader they share.
#include "resource_script.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace kvrc {
namespace {

constexpr uint16_t kTypeIcon = 3;
constexpr uint16_t kTypeDialog = 5;
constexpr uint16_t kTypeString = 6;
constexpr uint16_t kTypeRcData = 10;
constexpr uint16_t kTypeGroupIcon = 14;
constexpr uint16_t kTypeVersion = 16;
// In effect until the first LANGUAGE statement; it equals LANGUAGE 9, 1, that is 9 | (1 << 10).
constexpr uint16_t kDefaultLanguage = 0x0409;
constexpr unsigned kStringsPerBlock = 16;
constexpr size_t kIconDirectorySize = 6;
// Size of an entry in the file. An entry in the group resource has 14 bytes: the first 12 of these
// and a 16-bit id.
constexpr size_t kIconFileEntrySize = 16;

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "res/app.rc" gives "res", and "app.rc" gives ".", so that a slash and a file name can be
// appended in either case.
std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Shared by all statements of one script. The language is whatever the last LANGUAGE set, and a
// resource is stamped with it when it is added, so the order of the statements matters.
struct ScriptState {
    std::string scriptFolder;
    std::vector<std::string> includeFolders;
    uint16_t language = kDefaultLanguage;
    // Runs on over all icons of the script, so the images of two .ico files do not get the same
    // RT_ICON number.
    uint16_t nextIconId = 1;
    // Strings by language and id, collected and cut into blocks at the end.
    std::map<uint16_t, std::map<uint16_t, std::u16string>> strings;
    CompiledScript result;
};

// Reads a file that a statement names: relative names are looked for beside
// the script, then in the include folders.
rcformat::Bytes ReadNamedFile(ScriptState& state, const std::string& name, const TokenReader& reader) {
    std::vector<std::string> candidates;
    if (!name.empty() && name[0] == '/') {
        candidates.push_back(name);
    } else {
        candidates.push_back(state.scriptFolder + "/" + name);
        for (const std::string& folder : state.includeFolders) candidates.push_back(folder + "/" + name);
    }
    // The first candidate that opens wins, and only that path is recorded in filesRead. A file
    // beside the script therefore hides one of the same name in an include folder.
    for (const std::string& candidate : candidates) {
        std::ifstream in(candidate, std::ios::binary);
        if (!in) continue;
        std::stringstream content;
        content << in.rdbuf();
        std::string bytes = content.str();
        state.result.filesRead.push_back(candidate);
        return rcformat::Bytes(bytes.begin(), bytes.end());
    }
    reader.Error("cannot read " + name);
}

ResourceId NumberId(uint16_t number) {
    ResourceId id;
    id.number = number;
    return id;
}

// A resource name or type: a number (a #defined one among them) or a name.
ResourceId ReadId(TokenReader& reader) {
    const Token& token = reader.Peek();
    ResourceId id;
    // An expression may begin with a parenthesis or a minus as well as with a digit. The value is
    // checked before it is narrowed: -1 arrives as 0xFFFFFFFF and is refused instead of becoming
    // 65535.
    if (token.kind == TokenKind::Number || reader.IsPunct("(") || reader.IsPunct("-")) {
        uint32_t value = reader.Number();
        if (value > 0xFFFF) reader.Error("resource id out of range");
        id.number = static_cast<uint16_t>(value);
        return id;
    }
    if (token.kind != TokenKind::Name && token.kind != TokenKind::String) reader.Error("resource name expected");
    id.isName = true;
    // Upper case makes names that differ only in case equal, which the plain comparison in
    // AddResource depends on.
    id.name = Upper(reader.Next().text);
    return id;
}

// Type, name and language together must be unique, so the same dialog may appear once per
// language. The data is taken by value and moved into the list.
void AddResource(ScriptState& state, ResourceId type, ResourceId name, rcformat::Bytes data, const TokenReader& reader) {
    for (const Resource& existing : state.result.resources) {
        bool sameType = existing.type.isName == type.isName && existing.type.name == type.name &&
                        existing.type.number == type.number;
        bool sameName = existing.name.isName == name.isName && existing.name.name == name.name &&
                        existing.name.number == name.number;
        if (sameType && sameName && existing.language == state.language) reader.Error("duplicate resource");
    }
    state.result.resources.push_back(Resource{type, name, state.language, std::move(data)});
}

// A LANGUAGE inside the statement applies to this table only.
void ParseStringTable(ScriptState& state, TokenReader& reader) {
    // Put back after END, so a LANGUAGE inside the table does not leak into the statements that
    // follow.
    uint16_t outerLanguage = state.language;
    reader.SkipMemoryOptions();
    while (!reader.IsBegin()) {
        if (reader.Accept("LANGUAGE")) {
            uint32_t primary = reader.Number();
            reader.Accept(",");
            state.language = static_cast<uint16_t>(primary | (reader.Number() << 10));
        } else if (reader.Accept("CHARACTERISTICS") || reader.Accept("VERSION")) {
            reader.Number();
        } else {
            reader.Error("BEGIN expected after STRINGTABLE");
        }
    }
    reader.ExpectBegin();
    while (!reader.IsEnd()) {
        if (reader.AtEnd()) reader.Error("END expected");
        // Taken before anything is read, so that a duplicate is reported at its id and not at the
        // token after its text.
        std::string where = reader.Peek().where;
        uint32_t id = reader.Number();
        if (id > 0xFFFF) reader.Error("string id out of range");
        reader.Accept(",");
        std::u16string text = reader.Text();
        auto& table = state.strings[state.language];
        // The table belongs to the language and not to this statement, so an id repeated in a
        // later STRINGTABLE of the same language is caught too.
        if (table.count(static_cast<uint16_t>(id)) != 0) Fail(where, "duplicate string id " + std::to_string(id));
        table[static_cast<uint16_t>(id)] = text;
    }
    reader.Next();
    state.language = outerLanguage;
}

// Each block holds sixteen strings, each a length and that many UTF-16
// characters without a terminator; absent strings have length 0.
void EmitStringBlocks(ScriptState& state) {
    // Runs once the whole script is read, because several tables may fill the same block: ids 1
    // and 5 share block 1 even if they come from different STRINGTABLE statements.
    for (const auto& [language, table] : state.strings) {
        std::map<uint16_t, std::array<std::u16string, kStringsPerBlock>> blocks;
        // Id 37 goes to block 37 / 16 + 1 = 3, slot 5. Blocks count from 1, so id 0 is slot 0 of
        // block 1.
        for (const auto& [id, text] : table) blocks[static_cast<uint16_t>(id / kStringsPerBlock + 1)][id % kStringsPerBlock] = text;
        for (const auto& [block, texts] : blocks) {
            rcformat::Bytes data;
            // All sixteen slots are written, empty ones too, since a string is found only by
            // counting past those before it.
            for (const std::u16string& text : texts) {
                rcformat::PutWord(data, static_cast<uint16_t>(text.size()));
                rcformat::PutUtf16(data, text, false);
            }
            state.result.resources.push_back(Resource{NumberId(kTypeString), NumberId(block), language, data});
        }
    }
}

// An .ico file becomes one RT_ICON per image and an RT_GROUP_ICON whose
// entries are the file's directory entries with the image's id in place of
// its offset.
void AddIcon(ScriptState& state, const ResourceId& name, const rcformat::Bytes& file, const TokenReader& reader) {
    // Little-endian reads without a bounds check; the size tests below must come before the reads
    // they cover.
    auto word = [&](size_t at) { return static_cast<uint16_t>(file[at] | (file[at + 1] << 8)); };
    auto dword = [&](size_t at) { return static_cast<uint32_t>(word(at) | (static_cast<uint32_t>(word(at + 2)) << 16)); };
    // The size is tested first, so word(0) and word(2) are not evaluated for a file shorter than
    // the directory.
    if (file.size() < kIconDirectorySize || word(0) != 0 || word(2) != 1) reader.Error("not an icon file");
    uint16_t count = word(4);
    // Covers the whole directory before an entry is read: two images need at least 6 + 2 * 16 = 38
    // bytes.
    if (file.size() < kIconDirectorySize + count * kIconFileEntrySize) reader.Error("icon file cut short");
    rcformat::Bytes group;
    rcformat::PutWord(group, 0);
    rcformat::PutWord(group, 1);
    rcformat::PutWord(group, count);
    for (uint16_t image = 0; image < count; ++image) {
        size_t entry = kIconDirectorySize + image * kIconFileEntrySize;
        uint32_t size = dword(entry + 8);
        uint32_t offset = dword(entry + 12);
        // Subtracting avoids a 32-bit sum that could wrap: offset 100 and size 0xFFFFFFF0 would
        // add up to 84 and seem to fit. The first test keeps the subtraction from going below
        // zero.
        if (offset > file.size() || size > file.size() - offset) reader.Error("icon image outside the file");
        uint16_t id = state.nextIconId++;
        group.insert(group.end(), file.begin() + static_cast<long>(entry), file.begin() + static_cast<long>(entry + 12));
        rcformat::PutWord(group, id);
        // Appended without the duplicate search of AddResource, as the number was just drawn from
        // the counter. Only the group carries the name from the script.
        state.result.resources.push_back(Resource{NumberId(kTypeIcon), NumberId(id), state.language,
                                                  rcformat::Bytes(file.begin() + offset, file.begin() + offset + size)});
    }
    AddResource(state, NumberId(kTypeGroupIcon), name, group, reader);
}

// The name comes first and the type second. Types with a syntax of their own are tried by keyword;
// what remains is read as a type and a file.
void ParseResource(ScriptState& state, TokenReader& reader) {
    ResourceId name = ReadId(reader);
    if (reader.Accept("DIALOG")) {
        AddResource(state, NumberId(kTypeDialog), name, ParseDialog(reader, false), reader);
    } else if (reader.Accept("DIALOGEX")) {
        AddResource(state, NumberId(kTypeDialog), name, ParseDialog(reader, true), reader);
    } else if (reader.Accept("VERSIONINFO")) {
        AddResource(state, NumberId(kTypeVersion), name, ParseVersionInfo(reader), reader);
    } else if (reader.Accept("ICON")) {
        reader.SkipMemoryOptions();
        AddIcon(state, name, ReadNamedFile(state, reader.String(), reader), reader);
    } else {
        // Checked before ReadId, which would otherwise accept these keywords as the names of
        // custom types.
        for (const char* unsupported : {"MENU", "MENUEX", "ACCELERATORS", "BITMAP", "CURSOR", "FONT", "TOOLBAR"}) {
            if (reader.IsName(unsupported)) reader.Error(std::string(unsupported) + " resources are not supported");
        }
        // RCDATA becomes the number 10; other types keep what the script gives, so in a line
        // beginning 1 24 the type is 24 and the name 1.
        ResourceId type = reader.IsName("RCDATA") ? (reader.Next(), NumberId(kTypeRcData)) : ReadId(reader);
        reader.SkipMemoryOptions();
        if (reader.Peek().kind != TokenKind::String) reader.Error("a file name is expected (data blocks are not supported)");
        AddResource(state, type, name, ReadNamedFile(state, reader.String(), reader), reader);
    }
}

}  // namespace

// The token kind is compared as well, so a quoted "BEGIN" is not taken for the keyword.
bool TokenReader::IsName(const char* name) const {
    return Peek().kind == TokenKind::Name && strcasecmp(Peek().text.c_str(), name) == 0;
}

bool TokenReader::IsPunct(const char* text) const { return Peek().kind == TokenKind::Punct && Peek().text == text; }

// Consumes the token only on a match, which lets callers try one alternative after another on the
// same token.
bool TokenReader::Accept(const char* punctOrName) {
    if (!IsPunct(punctOrName) && !IsName(punctOrName)) return false;
    Next();
    return true;
}

void TokenReader::Expect(const char* punctOrName) {
    if (!Accept(punctOrName)) Error(std::string(punctOrName) + " expected");
}

void TokenReader::ExpectBegin() {
    if (!IsBegin()) Error("BEGIN expected");
    Next();
}

// Arithmetic is modulo 2^32: -1 gives 0xFFFFFFFF, and callers that need a signed or 16-bit value
// cast it.
uint32_t TokenReader::Unary() {
    if (Accept("-")) return 0u - Unary();
    if (Accept("~")) return ~Unary();
    if (Accept("(")) {
        uint32_t value = Number();
        Expect(")");
        return value;
    }
    if (Peek().kind != TokenKind::Number) Error("number expected, found '" + Peek().text + "'");
    return Next().number;
}

// Operators apply from left to right with no precedence: 4 | 4 + 4 is (4 | 4) + 4 = 8, not 12.
uint32_t TokenReader::Number() {
    uint32_t value = Unary();
    while (true) {
        if (Accept("+")) value += Unary();
        else if (Accept("-")) value -= Unary();
        else if (Accept("|")) value |= Unary();
        else if (Accept("&")) value &= Unary();
        else return value;
    }
}

// Reads its terms with Unary, because Number would swallow the bars and a NOT would then cover all
// that follows. A sum belongs to its term: NOT 1 + 2 clears the bits of 3.
uint32_t TokenReader::Style(uint32_t defaultStyle) {
    uint32_t style = defaultStyle;
    do {
        bool clear = Accept("NOT");
        uint32_t value = Unary();
        while (IsPunct("+")) {
            Next();
            value += Unary();
        }
        style = clear ? (style & ~value) : (style | value);
    } while (Accept("|"));
    return style;
}

std::string TokenReader::String() {
    if (Peek().kind != TokenKind::String) Error("string expected");
    return Next().text;
}

std::u16string TokenReader::Text() {
    // Code page and position are taken before the token is consumed. Literals that follow directly
    // are joined as bytes and converted together in the code page of the first.
    unsigned codePage = Peek().codePage;
    std::string where = Peek().where;
    std::string bytes = String();
    while (Peek().kind == TokenKind::String) bytes += Next().text;
    std::u16string text;
    if (!rcformat::ToUtf16(bytes, codePage, text)) Fail(where, "text not valid in code page " + std::to_string(codePage));
    return text;
}

// The options may come in any order and number; they are dropped and leave no trace in the result.
void TokenReader::SkipMemoryOptions() {
    while (Accept("DISCARDABLE") || Accept("MOVEABLE") || Accept("FIXED") || Accept("PURE") || Accept("IMPURE") ||
           Accept("PRELOAD") || Accept("LOADONCALL")) {
    }
}

CompiledScript CompileScript(const std::string& path, const std::vector<std::string>& includeFolders) {
    TokenizedScript script = TokenizeScript(path, includeFolders);
    ScriptState state;
    state.scriptFolder = FolderOf(path);
    state.includeFolders = includeFolders;
    // Starts with the files the tokenizer read; ReadNamedFile appends those that statements name.
    state.result.filesRead = script.filesRead;
    TokenReader reader(script.tokens);
    while (!reader.AtEnd()) {
        if (reader.Accept("LANGUAGE")) {
            uint32_t primary = reader.Number();
            reader.Accept(",");
            state.language = static_cast<uint16_t>(primary | (reader.Number() << 10));
        } else if (reader.Accept("STRINGTABLE")) {
            ParseStringTable(state, reader);
        } else {
            ParseResource(state, reader);
        }
    }
    // Must follow the loop, when no more strings can arrive; string blocks therefore stand after
    // the other resources in the result.
    EmitStringBlocks(state);
    return state.result;
}

}  // namespace kvrc
