// The registry's text form, REGEDIT4 as a person would write it: a header
// line, one [HKEY_...\path] section per key, and one line per value
// ("name"="text", @= for the default value, dword:0000002a, hex:2a,00 and
// hex(n): for every other type, the bytes as stored). Access faults injected
// by tests ride along as ";winhost-fault ..." comment lines just after their
// section header, which plain REGEDIT4 readers skip.
#include "registry_store.h"

#include <array>
#include <cstdio>

namespace winhost::registry {
namespace {

// The writer puts this line first. The parser never checks for it and passes over it like any line
// of unknown form, so text without the header loads the same way.
constexpr char kHeader[] = "REGEDIT4";
constexpr char kFaultPrefix[] = ";winhost-fault ";
constexpr char kUnreadable[] = "unreadable";
constexpr char kReadOnly[] = "read-only";
constexpr char kNotDeletable[] = "not-deletable";
// The trailing space is part of the match. ParseFault trims the end of the line first, so a line
// that names no value no longer starts with this text and is ignored.
constexpr char kValueNotDeletable[] = "value-not-deletable ";
constexpr size_t kLineWidth = 80;  // hex data wraps before this column, as regedit writes it

std::string TrimLeft(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? "" : text.substr(start);
}

std::string TrimRight(const std::string& text) {
    size_t end = text.find_last_not_of(" \t\r");
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// Splits at each \n and drops one \r before it. Empty lines stay in the list, but a final line
// break adds none: "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Reads a quoted name or text starting at text[at] == '"', undoing the \\ and
// \" escapes. Answers false when the closing quote is missing; at ends just
// past it.
bool ReadQuoted(const std::string& text, size_t& at, std::string& out) {
    out.clear();
    // The first ++at steps over the opening quote, so the caller must pass the index of the quote
    // itself.
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"')) c = text[++at];
        out += c;
    }
    return false;
}

// The inverse of ReadQuoted: a\b becomes "a\\b". Line breaks are not escaped, which is why
// IsPlainText keeps text that holds one out of this form.
std::string Quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses "2a,00, ff" into bytes. Answers false on anything else.
bool ParseHexBytes(const std::string& text, std::string& bytes) {
    bytes.clear();
    size_t at = 0;
    for (;;) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        // The text ends where a byte was due. That is fine only before the first byte: "" means no
        // data, while "2a," is refused.
        if (at == text.size()) return bytes.empty();
        int high = HexDigit(text[at]);
        int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
        if (high < 0) return false;
        // A lone digit counts as a whole byte, so "a,ff" gives 0a and ff.
        if (low < 0) {
            bytes += static_cast<char>(high);
            at += 1;
        } else {
            bytes += static_cast<char>(high * 16 + low);
            at += 2;
        }
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        if (at == text.size()) return true;
        if (text[at] != ',') return false;
        ++at;
    }
}

// Reads the data after '=' into value. Answers false for a form it does not
// know.
bool ParseData(const std::string& data, RegValue& value) {
    // The prefix of the data chooses the type. On false, value may already hold a type and some
    // bytes, so the caller must discard it, as ParseValueLine does.
    if (!data.empty() && data[0] == '"') {
        size_t at = 0;
        std::string text;
        if (!ReadQuoted(data, at, text)) return false;
        value.type = REG_SZ;
        // Stored text carries its terminator as a byte of the data. IsPlainText looks for that
        // byte and AppendValue takes it off again.
        value.data = text + '\0';
        return true;
    }
    if (data.rfind("dword:", 0) == 0) {
        std::string digits = data.substr(6);
        // Eight digits fill the 32 bits of a DWORD, and more would overflow it. Fewer are
        // accepted: dword:2a is the same as dword:0000002a.
        if (digits.empty() || digits.size() > 8) return false;
        DWORD number = 0;
        for (char c : digits) {
            int digit = HexDigit(c);
            if (digit < 0) return false;
            number = number * 16 + static_cast<DWORD>(digit);
        }
        value.type = REG_DWORD;
        value.data.clear();
        // The lowest byte goes first, so 0000002a is stored as 2a 00 00 00.
        for (int shift = 0; shift < 32; shift += 8) value.data += static_cast<char>((number >> shift) & 0xff);
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        value.type = REG_BINARY;
        return ParseHexBytes(data.substr(4), value.data);
    }
    if (data.rfind("hex(", 0) == 0) {
        size_t close = data.find("):", 4);
        // The digits start at index 4, so a close from 5 to 12 means one to eight of them, which
        // fits a DWORD. They are hexadecimal: hex(a): is type 10.
        if (close == std::string::npos || close == 4 || close > 12) return false;
        DWORD type = 0;
        for (size_t at = 4; at < close; ++at) {
            int digit = HexDigit(data[at]);
            if (digit < 0) return false;
            type = type * 16 + static_cast<DWORD>(digit);
        }
        value.type = type;
        return ParseHexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

// A name that is already there keeps its place and its spelling and takes the new type and data,
// so the last of several lines for one value wins.
void SetValue(RegKey& key, RegValue value) {
    if (RegValue* existing = FindValue(key, value.name)) {
        existing->type = value.type;
        existing->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
}

// Names match without regard to case. The erase invalidates the iterator, so the loop must end
// there; a name that is not found changes nothing.
void DeleteValue(RegKey& key, const std::string& name) {
    for (auto at = key.values.begin(); at != key.values.end(); ++at) {
        if (FoldName(at->name) == FoldName(name)) {
            key.values.erase(at);
            return;
        }
    }
}

// A key is owned by its parent's subkeys map, so erasing that one entry frees the key with
// everything below it. A missing parent means there is nothing to delete.
void DeleteKeyTree(RegKey& top, const KeyPath& path) {
    if (path.size() < 2) return;  // the roots stay
    KeyPath parentPath(path.begin(), path.end() - 1);
    RegKey* parent = FindKey(top, parentPath);
    if (parent != nullptr) parent->subkeys.erase(FoldName(path.back()));
}

// Finds or creates the key that a section header names. Null means the lines that follow have no
// key to go to: the header has no closing bracket, its root is unknown, or it is a [-HKEY_...]
// header, which deletes the key instead.
RegKey* OpenSection(RegKey& top, const std::string& line) {
    // The last bracket closes the header, so a key name may itself hold a ']'.
    size_t close = line.rfind(']');
    if (close == std::string::npos || close < 1) return nullptr;
    std::string name = line.substr(1, close - 1);
    bool remove = !name.empty() && name[0] == '-';
    KeyPath path;
    if (!ParseFullKeyName(remove ? name.substr(1) : name, path)) return nullptr;
    if (remove) {
        DeleteKeyTree(top, path);
        return nullptr;
    }
    RegKey* key = &top;
    // Missing keys on the way down are added and existing ones reused, so two sections for the
    // same key merge.
    for (const std::string& component : path) {
        RegKey* next = FindSubkey(*key, component);
        key = next != nullptr ? next : &AddSubkey(*key, component);
    }
    return key;
}

// Faults are only ever switched on here, never off, and a fault word that is not known is ignored.
void ParseFault(const std::string& line, RegKey& key) {
    std::string fault = TrimRight(line.substr(sizeof(kFaultPrefix) - 1));
    if (fault == kUnreadable) key.unreadable = true;
    else if (fault == kReadOnly) key.readOnly = true;
    else if (fault == kNotDeletable) key.notDeletable = true;
    else if (fault.rfind(kValueNotDeletable, 0) == 0) {
        std::string rest = TrimLeft(fault.substr(sizeof(kValueNotDeletable) - 1));
        std::string name;
        size_t at = 0;
        // @ stands for the default value, whose name is empty. Any other name must be quoted.
        if (rest == "@") name.clear();
        else if (rest.empty() || rest[0] != '"' || !ReadQuoted(rest, at, name)) return;
        if (!IsValueUndeletable(key, name)) key.undeletableValues.push_back(name);
    }
}

// A value line; hex data may continue on the following lines after a
// trailing backslash. next is the index of the line after the value's last.
void ParseValueLine(const std::vector<std::string>& lines, size_t& next, RegKey* key) {
    // The caller has already moved next past this line and has stored it back without its leading
    // blanks, so its first character is '@' or a quote.
    std::string line = lines[next - 1];
    RegValue value;
    size_t at = 0;
    if (line[0] == '@') {
        at = 1;
    } else if (!ReadQuoted(line, at, value.name)) {
        return;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] != '=') return;
    std::string data = TrimRight(TrimLeft(line.substr(at + 1)));
    // Only hex data is joined. The backslash goes, and so do the blanks around the next line:
    // "hex:01,\" followed by "  02" becomes "hex:01,02".
    if (data.rfind("hex", 0) == 0) {
        while (!data.empty() && data.back() == '\\' && next < lines.size()) {
            data.pop_back();
            data += TrimRight(TrimLeft(lines[next++]));
        }
    }
    // Tested only after the continuation lines are consumed, so that they are skipped together
    // with a value that has no key.
    if (key == nullptr) return;
    if (data == "-") {
        DeleteValue(*key, value.name);
        return;
    }
    // Data that does not parse is dropped, and a value already stored under the name stays as it
    // was.
    if (ParseData(data, value)) SetValue(*key, std::move(value));
}

// lineLength is the column that out has reached on its current line, prefix included. It decides
// where the data wraps.
void AppendHex(std::string& out, size_t lineLength, const std::string& bytes) {
    for (size_t index = 0; index < bytes.size(); ++index) {
        if (index > 0) {
            out += ',';
            ++lineLength;
            // Leaves room for two digits, a comma and the backslash. A continuation line starts at
            // column 2 and each byte takes 3, so after 25 bytes lineLength is 77, 77 + 3 exceeds
            // 79, and the line wraps.
            if (lineLength + 3 > kLineWidth - 1) {
                out += "\\\r\n  ";
                lineLength = 2;
            }
        }
        std::array<char, 3> digits;
        // Without the unsigned cast a byte from 80 up could be widened as a negative number and
        // print as ffffff80, cut to "ff" by the buffer.
        std::snprintf(digits.data(), digits.size(), "%02x", static_cast<unsigned char>(bytes[index]));
        out += digits.data();
        lineLength += 2;
    }
}

// A REG_SZ whose bytes are one line of text and one terminator shows as
// "text"; any other is written as hex(1): so that its bytes come back as
// they were.
bool IsPlainText(const RegValue& value) {
    if (value.type != REG_SZ || value.data.empty() || value.data.back() != '\0') return false;
    // The first NUL, \r or \n must be the last byte. The length 3 is spelled out because the set
    // itself begins with a NUL. The data a\0b\0 fails here and is written as hex.
    return value.data.find_first_of(std::string("\0\r\n", 3)) == value.data.size() - 1;
}

// Writes the shortest form that ParseData turns back into the same type and bytes. A REG_DWORD
// that is not four bytes long also goes out as hex, since dword: could not keep its length.
void AppendValue(std::string& out, const RegValue& value) {
    std::string line = value.name.empty() ? "@=" : Quote(value.name) + "=";
    if (IsPlainText(value)) {
        line += Quote(value.data.substr(0, value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        DWORD number = 0;
        // Reads from the highest byte down, the reverse of ParseData: 2a 00 00 00 prints as
        // 0000002a.
        for (int index = 3; index >= 0; --index) number = number * 256 + static_cast<unsigned char>(value.data[index]);
        std::array<char, 16> text;
        std::snprintf(text.data(), text.size(), "dword:%08x", number);
        line += text.data();
    } else {
        // The longest prefix, hex(ffffffff):, takes 14 characters and a terminator.
        std::array<char, 16> prefix;
        if (value.type == REG_BINARY) std::snprintf(prefix.data(), prefix.size(), "hex:");
        else std::snprintf(prefix.data(), prefix.size(), "hex(%x):", value.type);
        line += prefix.data();
        AppendHex(line, line.size(), value.data);
    }
    out += line + "\r\n";
}

void AppendKey(std::string& out, const RegKey& key, const std::string& fullName, bool isRoot) {
    bool hasFaults = key.unreadable || key.readOnly || key.notDeletable || !key.undeletableValues.empty();
    // A root with no values or faults needs no section, because EnsureRoots adds the roots before
    // a file is parsed. Any other key gets one even when empty, or it would be gone after the next
    // load.
    if (!isRoot || !key.values.empty() || hasFaults) {
        out += "[" + fullName + "]\r\n";
        if (key.unreadable) out += std::string(kFaultPrefix) + kUnreadable + "\r\n";
        if (key.readOnly) out += std::string(kFaultPrefix) + kReadOnly + "\r\n";
        if (key.notDeletable) out += std::string(kFaultPrefix) + kNotDeletable + "\r\n";
        for (const std::string& name : key.undeletableValues) {
            out += std::string(kFaultPrefix) + kValueNotDeletable + (name.empty() ? "@" : Quote(name)) + "\r\n";
        }
        for (const RegValue& value : key.values) AppendValue(out, value);
        out += "\r\n";
    }
    // The path is built from subkey->name, not from the folded map key, so the spelling of the
    // name survives a save.
    for (const auto& [folded, subkey] : key.subkeys) AppendKey(out, *subkey, fullName + "\\" + subkey->name, false);
}

}  // namespace

// Adds to whatever top already holds; nothing is cleared first. current is the key of the last
// section header, and while it is null, values and faults are dropped.
void ParseRegedit4(const std::string& text, RegKey& top) {
    std::vector<std::string> lines = SplitLines(text);
    RegKey* current = nullptr;
    size_t next = 0;
    while (next < lines.size()) {
        std::string line = TrimLeft(lines[next++]);
        if (line.empty()) continue;
        if (line[0] == '[') {
            current = OpenSection(top, TrimRight(line));
        } else if (line.rfind(kFaultPrefix, 0) == 0) {
            if (current != nullptr) ParseFault(line, *current);
        } else if (line[0] == '"' || line[0] == '@') {
            // ParseValueLine reads its line from the list and looks at the first character, so the
            // trimmed text has to be put back.
            lines[next - 1] = line;
            ParseValueLine(lines, next, current);
        }
        // The header, comments and lines of no known form are passed over.
    }
}

std::string SerialiseRegedit4(const RegKey& top) {
    std::string out = std::string(kHeader) + "\r\n\r\n";
    for (const auto& [folded, root] : top.subkeys) AppendKey(out, *root, root->name, true);
    return out;
}

}  // namespace winhost::registry
