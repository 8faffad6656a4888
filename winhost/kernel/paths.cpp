// Windows paths on the machine. A path is first made full (drive or UNC
// prefix, backslashes, "." and ".." folded, trailing dots and spaces of each
// component dropped, as Windows does), then walked component by component
// through the host folders: an exact match first, then a match without regard
// to case, then a match of the 8.3 alias.
#include "paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "codepage.h"
#include "machine.h"

namespace winhost {
namespace {

constexpr size_t kShortBaseLength = 6;
const std::string kHostRoot = "/";
// Characters a short name cannot hold. A host name may hold any of them, and
// '?' stands for each character the ANSI code page cannot hold: such a name
// answers to an alias with '_' in their place.
constexpr const char* kNotInShortNames = "+,;=[]*?\"<>|:";
// Characters Windows refuses in any name, beside the control characters.
constexpr const char* kNotInNames = "<>:\"|";

// The bytes of a set of characters as a table, so that testing a byte is one
// look-up. Like strchr, it holds the terminating zero too.
constexpr std::array<bool, 256> ByteSet(const char* characters) {
    std::array<bool, 256> set{};
    for (const char* c = characters;; ++c) {
        set[static_cast<unsigned char>(*c)] = true;
        if (*c == '\0') break;
    }
    return set;
}

constexpr std::array<bool, 256> kNotInShortNamesSet = ByteSet(kNotInShortNames);
constexpr std::array<bool, 256> kNotInNamesSet = ByteSet(kNotInNames);

// The current folder is a drive's, or one on a network share; each drive
// keeps its own current folder meanwhile, for names such as "D:file".
struct CurrentFolders {
    bool initialised = false;
    char drive = 'C';
    std::map<char, std::string> folders;  // drive letter -> "\\folder" without trailing backslash, "" for the root
    std::string share;                    // "\\\\server\\share" when the current folder is on it, else ""
    std::string shareFolder;              // the folder below the share, as in `folders`
};

CurrentFolders current;

// Host folders as last listed. A listing stands while the folder's device,
// inode, size and change times are those it was taken at; an entry that
// winhost itself creates is added to it, so that creating many files in one
// folder does not list it once per file. It keeps only a 64-bit hash of each
// name's case-folded ANSI form, so that its size barely grows with the
// folder's: a name whose hash is missing is in the folder in no case, and
// one whose hash is there is looked for on the host.
//
// The folder's 8.3 aliases are worked out at most once per listing, when a
// name that may be an alias is looked for or an entry's alias is asked: an
// alias depends on every sibling that shares its stem, and working it out
// from a fresh listing of the folder for each entry made the cost of a
// lookup grow with the square of the folder's size. They go with the
// listing when the folder changes, and an entry winhost creates joins them.
//
// The aliases are kept as the names that are not valid short names, in
// groups of one stem, each group in name order, so that a name's alias
// number is its place in its group.
struct AliasTable {
    // (extension, base) -> host names in byte order
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> groups;
};

struct FolderListing {
    struct stat info {};
    std::unordered_set<uint64_t> foldedHashes;
    std::unique_ptr<AliasTable> aliases;  // null until first needed
};

std::map<std::string, FolderListing> listings;

// Host folder listings read in this process, for tests that check how many
// a file call costs.
unsigned long listingsRead = 0;

void ResetCurrentFolders() {
    current = CurrentFolders();
    listings.clear();
}

bool SameFolderState(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Finds the next component of path from `at`: start and end bound it and
// `at` is left past its separator. Steps over double-byte characters, so
// that a trail byte 0x5C is never taken for a backslash. False at the end.
bool NextComponent(const std::string& path, size_t& at, size_t& start, size_t& end) {
    while (at < path.size()) {
        start = at;
        while (at < path.size()) {
            unsigned char c = static_cast<unsigned char>(path[at]);
            if (IsAnsiLeadByte(c) && at + 1 < path.size()) at += 2;
            else if (IsSeparator(static_cast<char>(c))) break;
            else ++at;
        }
        end = at++;
        if (end > start) return true;
    }
    return false;
}

// Splits at separators from `from` on, skipping empty components.
std::vector<std::string> SplitComponents(const std::string& path, size_t from = 0) {
    std::vector<std::string> parts;
    // Room for the components of most paths, so that the list is not grown
    // and moved as it fills.
    parts.reserve(8);
    size_t at = from;
    size_t start = 0;
    size_t end = 0;
    // Each component is copied once, at its own length.
    while (NextComponent(path, at, start, end)) parts.emplace_back(path, start, end - start);
    return parts;
}

// Where the last component appended to full after its first `from` bytes
// begins (its backslash), found by the same scan as every component, for
// the sake of double-byte characters; `from` when there is none.
size_t LastAppendedComponent(const std::string& full, size_t from) {
    size_t last = from;
    size_t at = from;
    size_t start = 0;
    size_t end = 0;
    // Each appended component is a backslash and at least one byte.
    while (NextComponent(full, at, start, end)) last = start - 1;
    return last;
}

// Appends the components of rest to full, each after a backslash, as
// Windows folds them: trailing dots and spaces dropped, empty ones and "."
// skipped, ".." taking back the last one appended but never what full held
// before. Built in place: every file call makes its name full.
void AppendFolded(std::string& full, const std::string& rest) {
    size_t from = full.size();
    size_t at = 0;
    size_t start = 0;
    size_t end = 0;
    while (NextComponent(rest, at, start, end)) {
        size_t length = end - start;
        const char* part = rest.data() + start;
        if (length == 1 && part[0] == '.') continue;
        if (length == 2 && part[0] == '.' && part[1] == '.') {
            full.resize(LastAppendedComponent(full, from));
            continue;
        }
        while (length > 0 && (part[length - 1] == '.' || part[length - 1] == ' ')) --length;
        if (length == 0) continue;
        full += '\\';
        full.append(part, length);
    }
}

bool HasInvalidCharacter(const std::string& part) {
    for (size_t at = 0; at < part.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(part[at]);
        if (IsAnsiLeadByte(c)) {
            ++at;
            continue;
        }
        if (c < 32 || kNotInNamesSet[c]) return true;
    }
    return false;
}

// Makes a full Windows path (as FullWindowsPath gives it) the current folder.
void MakeCurrent(const std::string& full) {
    if (full[0] == '\\') {
        std::vector<std::string> parts = SplitComponents(full);
        current.share = "\\\\" + parts[0] + "\\" + parts[1];
        current.shareFolder.clear();
        for (size_t at = 2; at < parts.size(); ++at) current.shareFolder += "\\" + parts[at];
        return;
    }
    current.share.clear();
    current.shareFolder.clear();
    current.drive = full[0];
    current.folders[full[0]] = full.size() > 3 ? full.substr(2) : "";
}

void InitialiseCurrentFolders() {
    if (current.initialised) return;
    current.initialised = true;
    std::array<char, 4096> hostCwd{};
    std::string windowsCwd;
    if (getcwd(hostCwd.data(), hostCwd.size()) == nullptr || !HostToWindowsPath(hostCwd.data(), windowsCwd)) return;
    // HostToWindowsPath answers "X:\\..." or "\\\\server\\share...".
    if ((windowsCwd.size() >= 2 && windowsCwd[1] == ':') || windowsCwd.compare(0, 2, "\\\\") == 0) {
        MakeCurrent(windowsCwd);
    }
}

std::string DriveFolder(char drive) {
    auto found = current.folders.find(drive);
    return found == current.folders.end() ? "" : found->second;
}

// Hands each byte of a name's form without case to `take`: every character
// upper-cased but the two bytes of a double-byte character, which are kept
// as they are.
template <typename Take>
void FoldName(std::string_view ansi, Take take) {
    for (size_t at = 0; at < ansi.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(ansi[at]);
        if (IsAnsiLeadByte(c) && at + 1 < ansi.size()) {
            take(c);
            take(static_cast<unsigned char>(ansi[++at]));
        } else {
            take(AnsiUpper(c));
        }
    }
}

std::string FoldedName(const std::string& ansi) {
    std::string folded;
    folded.reserve(ansi.size());
    FoldName(ansi, [&folded](unsigned char c) { folded.push_back(static_cast<char>(c)); });
    return folded;
}

// FNV-1a over the bytes of the name's form without case, taken as the name
// is folded rather than from a folded copy: every name looked up or created
// is hashed.
uint64_t FoldedHash(std::string_view ansi) {
    uint64_t hash = 0xCBF29CE484222325ULL;
    FoldName(ansi, [&hash](unsigned char c) {
        hash ^= c;
        hash *= 0x100000001B3ULL;
    });
    return hash;
}

// A host name of ASCII alone is its own ANSI form.
uint64_t HostNameHash(std::string_view hostName) {
    if (IsAscii(hostName.data(), hostName.size())) return FoldedHash(hostName);
    return FoldedHash(Utf8ToAnsi(std::string(hostName)));
}

// The folder's names, listed anew when the folder changed since the last
// listing; null when it cannot be read. `known` is the folder's state when
// the caller has just taken it, else null.
FolderListing* Listing(const std::string& hostFolder, const struct stat* known) {
    struct stat info {};
    if (known != nullptr) {
        info = *known;
    } else if (stat(hostFolder.c_str(), &info) != 0) {
        return nullptr;
    }
    auto found = listings.find(hostFolder);
    if (found != listings.end() && SameFolderState(found->second.info, info)) return &found->second;
    FolderListing listing;
    listing.info = info;
    for (const std::string& name : ListFolder(hostFolder)) listing.foldedHashes.insert(HostNameHash(name));
    return &(listings[hostFolder] = std::move(listing));
}

bool IsValidShortName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3) return false;
    if (extension.find('.') != std::string::npos) return false;
    for (size_t at = 0; at < name.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(name[at]);
        if (IsAnsiLeadByte(c)) {
            ++at;
            continue;
        }
        if (c == ' ' || kNotInShortNamesSet[c]) return false;
    }
    return true;
}

// The alias stem of a long name: its legal characters upper-cased, the base
// cut to six, the extension (after the last dot) to three.
std::pair<std::string, std::string> AliasParts(const std::string& longName) {
    size_t lastDot = longName.rfind('.');
    if (lastDot == 0) lastDot = std::string::npos;
    std::string base, extension;
    auto legal = [](std::string& out, const std::string& from, size_t limit) {
        for (size_t at = 0; at < from.size() && out.size() < limit; ++at) {
            unsigned char c = static_cast<unsigned char>(from[at]);
            if (c == ' ' || c == '.') continue;
            if (IsAnsiLeadByte(c)) {
                if (out.size() + 2 > limit || at + 1 >= from.size()) break;
                out.push_back(from[at]);
                out.push_back(from[++at]);
                continue;
            }
            out.push_back(kNotInShortNamesSet[c] ? '_' : static_cast<char>(AnsiUpper(c)));
        }
    };
    legal(base, lastDot == std::string::npos ? longName : longName.substr(0, lastDot), kShortBaseLength);
    if (lastDot != std::string::npos) legal(extension, longName.substr(lastDot + 1), 3);
    if (base.empty()) base = "_";
    return {base, extension};
}

void AddAliasName(AliasTable& table, const std::string& hostName) {
    std::string ansi = Utf8ToAnsi(hostName);
    if (IsValidShortName(ansi)) return;
    auto [base, extension] = AliasParts(ansi);
    std::vector<std::string>& group = table.groups[{extension, base}];
    auto at = std::lower_bound(group.begin(), group.end(), hostName);
    if (at == group.end() || *at != hostName) group.insert(at, hostName);
}

// The aliases of a current listing's folder, worked out on first need.
const AliasTable& Aliases(FolderListing& listing, const std::string& hostFolder) {
    if (listing.aliases == nullptr) {
        auto table = std::make_unique<AliasTable>();
        for (const std::string& name : ListFolder(hostFolder)) AddAliasName(*table, name);
        listing.aliases = std::move(table);
    }
    return *listing.aliases;
}

// The stem cut short enough for its number: ~1 to ~9 leave six characters
// of the base, ~10 to ~99 five, and so on.
std::string NumberedAlias(const std::string& base, const std::string& extension, size_t number) {
    std::string suffix = "~" + std::to_string(number);
    size_t kept = suffix.size() <= 8 ? 8 - suffix.size() : base.size();
    std::string alias = base.substr(0, std::min(base.size(), kept)) + suffix;
    if (!extension.empty()) alias += "." + extension;
    return alias;
}

std::string TableAlias(const AliasTable& table, const std::string& hostName) {
    std::string ansi = Utf8ToAnsi(hostName);
    if (IsValidShortName(ansi)) return "";
    auto [base, extension] = AliasParts(ansi);
    size_t number = 1;
    auto group = table.groups.find({extension, base});
    if (group != table.groups.end()) {
        const std::vector<std::string>& names = group->second;
        auto at = std::lower_bound(names.begin(), names.end(), hostName);
        // A name the folder no longer holds takes the number after its group's.
        number = at != names.end() && *at == hostName ? static_cast<size_t>(at - names.begin()) + 1 : names.size();
    }
    return NumberedAlias(base, extension, number);
}

// A component can be an alias only when it has the form of one: a stem cut
// to fit, '~' and a number, then the extension. Its number picks the entry
// in each group whose stem begins with the cut stem; of several such
// entries whose alias it is, the first in name order wins.
std::string AliasedName(const AliasTable& table, const std::string& component) {
    std::string folded = FoldedName(component);
    size_t dot = folded.find('.');
    std::string extension = dot == std::string::npos ? "" : folded.substr(dot + 1);
    std::string stem = folded.substr(0, dot);
    size_t tilde = stem.rfind('~');
    if (tilde == std::string::npos) return "";
    std::string digits = stem.substr(tilde + 1);
    if (digits.empty() || digits.size() > 9 || digits[0] == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return "";
    }
    size_t number = std::stoul(digits);
    std::string cut = stem.substr(0, tilde);
    std::string best;
    for (auto group = table.groups.lower_bound({extension, cut});
         group != table.groups.end() && group->first.first == extension &&
         group->first.second.compare(0, cut.size(), cut) == 0;
         ++group) {
        const std::vector<std::string>& names = group->second;
        if (number > names.size()) continue;
        const std::string& name = names[number - 1];
        if (!best.empty() && best < name) continue;
        if (AnsiEqualNoCase(NumberedAlias(group->first.second, extension, number), component)) best = name;
    }
    return best;
}

// Only a name of the 8.3 form with '~' can be an alias, or one whose number
// has grown so long that its stem is no longer cut.
bool MayBeAlias(const std::string& component) {
    size_t tilde = component.rfind('~');
    if (tilde == std::string::npos) return false;
    if (IsValidShortName(component)) return true;
    size_t end = tilde + 1;
    while (end < component.size() && std::isdigit(static_cast<unsigned char>(component[end]))) ++end;
    return end - (tilde + 1) >= 8;
}

bool IsDirectory(const std::string& host) {
    struct stat info {};
    return stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// What the walk knows of an entry it found: when the name matched exactly,
// the host's lstat of it, which also answers "is it a folder" for anything
// but a symbolic link without a second look.
struct FoundEntry {
    bool known = false;
    struct stat info {};
};

bool IsDirectory(const std::string& host, const FoundEntry& found) {
    if (found.known && !S_ISLNK(found.info.st_mode)) return S_ISDIR(found.info.st_mode);
    return IsDirectory(host);
}

// The remembered listing of a folder whose state the caller has just taken,
// when the folder has not changed since it was listed; else null.
FolderListing* CurrentListing(const std::string& hostFolder, const struct stat* known) {
    if (known == nullptr) return nullptr;
    auto found = listings.find(hostFolder);
    if (found == listings.end() || !SameFolderState(found->second.info, *known)) return nullptr;
    return &found->second;
}

// Finds the host entry of `folder` that the ANSI component names; "" when
// none. `folderInfo` is the folder's state when the caller has just taken it,
// else null. With PathUse::CreateExclusive a name that the folder's current
// listing does not hold in any case is not asked of the host.
std::string FindEntry(const std::string& folder, const std::string& component, FoundEntry& found,
                      const struct stat* folderInfo = nullptr, PathUse use = PathUse::Look) {
    std::string utf8 = AnsiToUtf8(component);
    uint64_t hash = FoldedHash(component);
    FolderListing* listing =
        use == PathUse::CreateExclusive ? CurrentListing(folder, folderInfo) : nullptr;
    found.known = false;
    if (listing == nullptr || listing->foldedHashes.count(hash) != 0) {
        found.known = lstat((folder + "/" + utf8).c_str(), &found.info) == 0;
        if (found.known) return utf8;
        listing = Listing(folder, folderInfo);
    }
    if (listing == nullptr) return "";
    if (listing->foldedHashes.count(hash) != 0) {
        // The listing keeps no names: the folder is read again for them, in
        // name order, so that of names that differ only in case the first
        // one wins.
        for (const std::string& name : ListFolder(folder)) {
            if (AnsiEqualNoCase(Utf8ToAnsi(name), component)) return name;
        }
    }
    if (!MayBeAlias(component)) return "";
    return AliasedName(Aliases(*listing, folder), component);
}

// Finds at once the folders of a path (all its components but the last) that
// name their host folders exactly, as most paths do. When none of them holds
// a character Windows refuses and the host resolves their joined host path
// to a folder, every prefix of it exists and is a folder (the host reaches
// the end only through them), so the walk would match each one exactly and
// end in the same folder: host is then set to it and the number of folders
// answered. Else 0, and host is left as it was for the walk.
// `info` is then the folder's state.
size_t ExactFolders(const std::vector<std::string>& parts, std::string& host, struct stat& info) {
    if (parts.size() < 2) return 0;
    std::string joined = host;
    for (size_t at = 0; at + 1 < parts.size(); ++at) {
        if (HasInvalidCharacter(parts[at])) return 0;
        joined += '/';
        joined += AnsiToUtf8(parts[at]);
    }
    if (stat(joined.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    host = joined;
    return parts.size() - 1;
}

}  // namespace

std::vector<std::string> ListFolder(const std::string& hostFolder) {
    std::vector<std::string> names;
    DIR* folder = opendir(hostFolder.c_str());
    if (folder == nullptr) return names;
    ++listingsRead;
    while (dirent* entry = readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShortAlias(const std::string& folder, const std::string& longNameUtf8) {
    std::string longName = Utf8ToAnsi(longNameUtf8);
    if (IsValidShortName(longName)) return "";
    FolderListing* listing = Listing(folder, nullptr);
    if (listing == nullptr) {
        auto [base, extension] = AliasParts(longName);
        return NumberedAlias(base, extension, 1);
    }
    return TableAlias(Aliases(*listing, folder), longNameUtf8);
}

unsigned long FolderListingsRead() { return listingsRead; }

void NoteEntryCreated(const std::string& hostPath) {
    size_t slash = hostPath.rfind('/');
    if (slash == std::string::npos) return;
    std::string folder = slash == 0 ? "/" : hostPath.substr(0, slash);
    auto found = listings.find(folder);
    if (found == listings.end()) return;
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) {
        listings.erase(found);
        return;
    }
    FolderListing& listing = found->second;
    std::string_view name = std::string_view(hostPath).substr(slash + 1);
    listing.foldedHashes.insert(HostNameHash(name));
    if (listing.aliases != nullptr) AddAliasName(*listing.aliases, std::string(name));
    listing.info = info;
}

bool FullWindowsPath(const char* windowsPath, std::string& full) {
    if (windowsPath == nullptr || windowsPath[0] == '\0') return false;
    InitialiseCurrentFolders();
    std::string path = windowsPath;
    std::string prefix;  // "C:" or "\\server\share"
    std::string rest;

    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        std::vector<std::string> parts = SplitComponents(path);
        if (parts.size() < 2) return false;
        prefix = "\\\\" + parts[0] + "\\" + parts[1];
        for (size_t at = 2; at < parts.size(); ++at) rest += "\\" + parts[at];
    } else if (path.size() >= 2 && IsLetter(path[0]) && path[1] == ':') {
        char drive = UpperLetter(path[0]);
        prefix = std::string(1, drive) + ":";
        rest = path.substr(2);
        if (rest.empty() || !IsSeparator(rest[0])) rest = DriveFolder(drive) + "\\" + rest;
    } else if (IsSeparator(path[0])) {
        // A rooted name is on the current folder's drive or share.
        prefix = current.share.empty() ? std::string(1, current.drive) + ":" : current.share;
        rest = path;
    } else if (!current.share.empty()) {
        prefix = current.share;
        rest = current.shareFolder + "\\" + path;
    } else {
        prefix = std::string(1, current.drive) + ":";
        rest = DriveFolder(current.drive) + "\\" + path;
    }

    full = prefix;
    AppendFolded(full, rest);
    if (full.size() == prefix.size()) full += "\\";
    return full.size() < MAX_PATH;
}

DWORD ResolvePath(const char* windowsPath, ResolvedPath& out, PathUse use) {
    std::string full;
    if (windowsPath == nullptr || windowsPath[0] == '\0') return ERROR_PATH_NOT_FOUND;
    if (!FullWindowsPath(windowsPath, full)) return ERROR_FILENAME_EXCED_RANGE;

    std::string hostRoot;
    std::vector<std::string> parts;
    if (full[0] == '\\') {
        parts = SplitComponents(full);
        hostRoot = Machine().root + "/unc/" + AnsiToUtf8(parts[0]) + "/" + AnsiToUtf8(parts[1]);
        FoundEntry unused;
        std::string server = FindEntry(Machine().root + "/unc", parts[0], unused);
        std::string share = server.empty() ? "" : FindEntry(Machine().root + "/unc/" + server, parts[1], unused);
        if (share.empty()) return ERROR_BAD_NETPATH;
        hostRoot = Machine().root + "/unc/" + server + "/" + share;
        parts.erase(parts.begin(), parts.begin() + 2);
    } else {
        auto drive = Machine().drives.find(full[0]);
        if (drive == Machine().drives.end()) return ERROR_INVALID_DRIVE;
        hostRoot = drive->second == "/" ? "" : drive->second;
        parts = SplitComponents(full, 2);
    }

    std::string host = hostRoot;
    FoundEntry found;
    struct stat folderInfo {};
    size_t exactFolders = ExactFolders(parts, host, folderInfo);
    for (size_t at = exactFolders; at < parts.size(); ++at) {
        bool last = at + 1 == parts.size();
        if (HasInvalidCharacter(parts[at])) return ERROR_INVALID_NAME;
        const std::string& folder = host.empty() ? kHostRoot : host;
        // The exact folders' walk ended in `folder` just now, so its state
        // then serves the last component's lookup.
        bool folderKnown = exactFolders > 0 && at == exactFolders;
        std::string entry = FindEntry(folder, parts[at], found, folderKnown ? &folderInfo : nullptr, use);
        if (entry.empty()) {
            if (!last) return ERROR_PATH_NOT_FOUND;
            out.host = host;
            out.host += '/';
            out.host += AnsiToUtf8(parts[at]);
            out.exists = false;
            out.isDirectory = false;
            out.isLink = false;
            return ERROR_SUCCESS;
        }
        host += '/';
        host += entry;
        if (!last && !IsDirectory(host, found)) return ERROR_PATH_NOT_FOUND;
    }
    out.host = host.empty() ? "/" : host;
    if (parts.empty() || !found.known) {
        struct stat info {};
        out.exists = lstat(out.host.c_str(), &info) == 0;
        out.isLink = !parts.empty() && out.exists && S_ISLNK(info.st_mode);
        out.isDirectory = IsDirectory(out.host);
    } else {
        out.exists = true;
        out.isLink = S_ISLNK(found.info.st_mode);
        out.isDirectory = IsDirectory(out.host, found);
    }
    return ERROR_SUCCESS;
}

bool HostToWindowsPath(const std::string& hostPath, std::string& windowsPath) {
    const std::string uncRoot = Machine().root + "/unc/";
    std::string rest;
    std::string prefix;
    if (hostPath.compare(0, uncRoot.size(), uncRoot) == 0) {
        std::vector<std::string> parts = SplitComponents(hostPath.substr(uncRoot.size()));
        if (parts.size() < 2) return false;
        windowsPath = "\\\\" + Utf8ToAnsi(parts[0]) + "\\" + Utf8ToAnsi(parts[1]);
        for (size_t at = 2; at < parts.size(); ++at) windowsPath += "\\" + Utf8ToAnsi(parts[at]);
        return true;
    }
    size_t bestLength = 0;
    char bestDrive = 0;
    for (const auto& [letter, root] : Machine().drives) {
        bool matches = root == "/" ? hostPath[0] == '/'
                                   : hostPath.compare(0, root.size(), root) == 0 &&
                                         (hostPath.size() == root.size() || hostPath[root.size()] == '/');
        size_t length = root == "/" ? 1 : root.size() + 1;
        if (matches && (bestDrive == 0 || length > bestLength)) {
            bestLength = length;
            bestDrive = letter;
        }
    }
    if (bestDrive == 0) return false;
    windowsPath = std::string(1, bestDrive) + ":";
    rest = bestLength <= hostPath.size() ? hostPath.substr(std::min(bestLength, hostPath.size())) : "";
    std::vector<std::string> parts = SplitComponents(rest);
    for (const std::string& part : parts) windowsPath += "\\" + Utf8ToAnsi(part);
    if (parts.empty()) windowsPath += "\\";
    return true;
}

DWORD SetCurrentFolder(const char* windowsPath) {
    ResolvedPath resolved;
    DWORD status = ResolvePath(windowsPath, resolved);
    if (status != ERROR_SUCCESS) return status;
    if (!resolved.exists) return ERROR_FILE_NOT_FOUND;
    if (!resolved.isDirectory) return ERROR_PATH_NOT_FOUND;
    std::string full;
    FullWindowsPath(windowsPath, full);
    MakeCurrent(full);
    return ERROR_SUCCESS;
}

std::string CurrentFolder() {
    InitialiseCurrentFolders();
    if (!current.share.empty()) return current.share + (current.shareFolder.empty() ? "\\" : current.shareFolder);
    std::string folder = DriveFolder(current.drive);
    return std::string(1, current.drive) + ":" + (folder.empty() ? "\\" : folder);
}

namespace {
struct RegisterPathsReset {
    RegisterPathsReset() { RegisterResetHook(ResetCurrentFolders); }
} registerPathsReset;
}  // namespace

}  // namespace winhost
