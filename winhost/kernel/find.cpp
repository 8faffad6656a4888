// File search: FindFirstFileA, FindNextFileA and FindClose. The last
// component may hold '*' and '?', matched without regard to case against
// each entry's long name and its 8.3 alias, with the DOS rules Windows keeps:
// '?' also matches nothing at a dot or at the end of the name, "*." stops at
// the last dot, and a '.' before a wildcard or at the end of the pattern also
// matches the end of a name (so "*.*" matches every name and "*." the names
// without an extension). Folders other than a drive's root list "." and "..".
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "codepage.h"
#include "file_time.h"
#include "files.h"
#include "machine.h"
#include "paths.h"
#include "win32.h"

namespace winhost {
namespace {

constexpr uintptr_t kFirstFindHandle = 0x40000;
constexpr uintptr_t kHandleStep = 4;
constexpr size_t kMaxSearches = 128;
constexpr size_t kAlternateNameSize = sizeof(WIN32_FIND_DATAA::cAlternateFileName);

struct FoundEntry {
    std::string name;      // ANSI, as reported
    std::string hostPath;  // the entry itself (for ".." its parent folder)
    std::string hostName;  // the host directory entry; "" for "." and ".."
};

struct Search {
    bool used = false;
    std::string folderHost;
    std::vector<FoundEntry> entries;
    size_t next = 0;
};

std::array<Search, kMaxSearches> searches;

void CloseAllSearches() {
    for (Search& search : searches) search = Search();
}

Search* FindSearch(HANDLE handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstFindHandle || (value - kFirstFindHandle) % kHandleStep != 0) return nullptr;
    size_t index = (value - kFirstFindHandle) / kHandleStep;
    if (index >= searches.size() || !searches[index].used) return nullptr;
    return &searches[index];
}

enum class Token { Literal, Star, DosStar, DosQuestion, DosDot };

struct PatternUnit {
    Token token;
    unsigned value;
};

// A name as characters: a double-byte character is one unit; single bytes
// are upper-cased in the ANSI code page.
std::vector<unsigned> NameUnits(const std::string& name) {
    std::vector<unsigned> units;
    for (size_t at = 0; at < name.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(name[at]);
        if (IsAnsiLeadByte(c) && at + 1 < name.size()) {
            units.push_back((static_cast<unsigned>(c) << 8) | static_cast<unsigned char>(name[++at]));
        } else {
            units.push_back(AnsiUpper(c));
        }
    }
    return units;
}

std::vector<PatternUnit> PatternUnits(const std::string& pattern) {
    std::vector<unsigned> units = NameUnits(pattern);
    std::vector<PatternUnit> tokens;
    for (size_t at = 0; at < units.size(); ++at) {
        unsigned unit = units[at];
        bool nextIsDot = at + 1 < units.size() && units[at + 1] == '.';
        bool dotEnds = at + 1 == units.size() || units[at + 1] == '*' || units[at + 1] == '?';
        if (unit == '*') {
            tokens.push_back({nextIsDot ? Token::DosStar : Token::Star, 0});
        } else if (unit == '?') {
            tokens.push_back({Token::DosQuestion, 0});
        } else if (unit == '.' && dotEnds) {
            tokens.push_back({Token::DosDot, 0});
        } else {
            tokens.push_back({Token::Literal, unit});
        }
    }
    return tokens;
}

class Matcher {
public:
    Matcher(const std::vector<PatternUnit>& pattern, const std::vector<unsigned>& name)
        : pattern_(pattern), name_(name), memo_((pattern.size() + 1) * (name.size() + 1), kUnknown) {
        lastDot_ = name.size();
        for (size_t at = 0; at < name.size(); ++at) {
            if (name[at] == '.') lastDot_ = at;
        }
    }

    bool Matches(size_t p, size_t n) {
        char& known = memo_[p * (name_.size() + 1) + n];
        if (known == kUnknown) known = Compute(p, n) ? kYes : kNo;
        return known == kYes;
    }

private:
    static constexpr char kUnknown = 0, kYes = 1, kNo = 2;

    bool Compute(size_t p, size_t n) {
        if (p == pattern_.size()) return n == name_.size();
        const PatternUnit& unit = pattern_[p];
        bool atEnd = n == name_.size();
        switch (unit.token) {
        case Token::Star:
            for (size_t k = n; k <= name_.size(); ++k) {
                if (Matches(p + 1, k)) return true;
            }
            return false;
        case Token::DosStar: {
            size_t limit = lastDot_ >= n && lastDot_ < name_.size() ? lastDot_ : name_.size();
            for (size_t k = n; k <= limit; ++k) {
                if (Matches(p + 1, k)) return true;
            }
            return false;
        }
        case Token::DosQuestion:
            if (atEnd || name_[n] == '.') {
                size_t after = p;
                while (after < pattern_.size() && pattern_[after].token == Token::DosQuestion) ++after;
                return Matches(after, n);
            }
            return Matches(p + 1, n + 1);
        case Token::DosDot:
            if (atEnd) return Matches(p + 1, n);
            return name_[n] == '.' && Matches(p + 1, n + 1);
        case Token::Literal:
            return !atEnd && name_[n] == unit.value && Matches(p + 1, n + 1);
        }
        return false;
    }

    const std::vector<PatternUnit>& pattern_;
    const std::vector<unsigned>& name_;
    std::vector<char> memo_;
    size_t lastDot_;
};

bool NameMatches(const std::vector<PatternUnit>& pattern, const std::string& ansiName) {
    std::vector<unsigned> name = NameUnits(ansiName);
    return Matcher(pattern, name).Matches(0, 0);
}

bool HasWildcard(const std::string& pattern) { return pattern.find_first_of("*?") != std::string::npos; }

bool HasInvalidPatternCharacter(const std::string& pattern) {
    for (size_t at = 0; at < pattern.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(pattern[at]);
        if (IsAnsiLeadByte(c)) {
            ++at;
            continue;
        }
        if (c < 32 || std::strchr("<>:\"|", c) != nullptr) return true;
    }
    return false;
}

// Splits a search path at its last separator (stepping over double-byte
// characters) into the folder, as typed, and the pattern.
void SplitSearchPath(const std::string& path, std::string& folder, std::string& pattern) {
    size_t cut = std::string::npos;
    for (size_t at = 0; at < path.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(path[at]);
        if (IsAnsiLeadByte(c) && at + 1 < path.size()) {
            ++at;
        } else if (c == '\\' || c == '/') {
            cut = at;
        }
    }
    if (cut != std::string::npos) {
        folder = path.substr(0, cut + 1);
        pattern = path.substr(cut + 1);
    } else if (path.size() >= 2 && path[1] == ':') {
        folder = path.substr(0, 2);
        pattern = path.substr(2);
    } else {
        folder = ".";
        pattern = path;
    }
}

bool IsRootFolder(const std::string& folder) {
    std::string full;
    if (!FullWindowsPath(folder.c_str(), full)) return false;
    if (full.size() == 3 && full[1] == ':') return true;
    if (full.compare(0, 2, "\\\\") != 0) return false;
    return std::count(full.begin() + 2, full.end(), '\\') == 1;
}

std::string HostParent(const std::string& hostPath) {
    size_t separator = hostPath.rfind('/');
    if (separator == std::string::npos || separator == 0) return "/";
    return hostPath.substr(0, separator);
}

std::string JoinHost(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Collects the entries of one search. Answers ERROR_SUCCESS (the list may be
// empty) or the error of a folder that cannot be searched.
DWORD CollectEntries(const std::string& folder, const std::string& pattern, Search& search) {
    ResolvedPath resolved;
    DWORD status = ResolvePath(folder.c_str(), resolved);
    if (status == ERROR_INVALID_DRIVE) return ERROR_PATH_NOT_FOUND;
    if (status != ERROR_SUCCESS) return status;
    if (!resolved.exists || !resolved.isDirectory) return ERROR_PATH_NOT_FOUND;
    if (HasInvalidPatternCharacter(pattern)) return ERROR_INVALID_NAME;
    search.folderHost = resolved.host;
    bool root = IsRootFolder(folder);

    if (pattern == "." || pattern == "..") {
        if (!root) search.entries.push_back({pattern, pattern == "." ? resolved.host : HostParent(resolved.host), ""});
        return ERROR_SUCCESS;
    }
    if (!HasWildcard(pattern)) {
        ResolvedPath entry;
        std::string whole = folder + (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':' ? "" : "\\") +
                            pattern;
        status = ResolvePath(whole.c_str(), entry);
        if (status != ERROR_SUCCESS) return status;
        if (!entry.exists) return ERROR_SUCCESS;
        std::string hostName = entry.host.substr(entry.host.rfind('/') + 1);
        search.entries.push_back({Utf8ToAnsi(hostName), entry.host, hostName});
        return ERROR_SUCCESS;
    }

    std::vector<PatternUnit> tokens = PatternUnits(pattern);
    if (!root) {
        for (const char* dots : {".", ".."}) {
            if (NameMatches(tokens, dots)) {
                search.entries.push_back({dots, dots[1] == '\0' ? resolved.host : HostParent(resolved.host), ""});
            }
        }
    }
    for (const std::string& hostName : ListFolder(resolved.host)) {
        std::string name = Utf8ToAnsi(hostName);
        bool matches = NameMatches(tokens, name);
        if (!matches) {
            std::string alias = ShortAlias(resolved.host, hostName);
            matches = !alias.empty() && NameMatches(tokens, alias);
        }
        if (matches) search.entries.push_back({name, JoinHost(resolved.host, hostName), hostName});
    }
    return ERROR_SUCCESS;
}

void CopyBounded(char* destination, size_t size, const std::string& text) {
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(destination, text.data(), length);
    destination[length] = '\0';
}

// Fills the record from the host; false when the entry has gone meanwhile.
// A host symbolic link in the folder is a reparse point, reported with the
// attributes, times and size of what it points to (a link that points
// nowhere: an empty file with the link's own times), as GetFileAttributesA
// reports it. "." and ".." are the folders themselves, never links.
bool FillFindData(const Search& search, const FoundEntry& entry, WIN32_FIND_DATAA& data) {
    struct stat info {};
    bool isLink = false, dangling = false;
    if (entry.hostName.empty()) {
        if (stat(entry.hostPath.c_str(), &info) != 0) return false;
    } else {
        if (lstat(entry.hostPath.c_str(), &info) != 0) return false;
        isLink = S_ISLNK(info.st_mode);
        if (isLink) {
            struct stat target {};
            dangling = stat(entry.hostPath.c_str(), &target) != 0;
            if (!dangling) info = target;
        }
    }
    data = WIN32_FIND_DATAA{};
    data.dwFileAttributes = dangling ? FILE_ATTRIBUTE_ARCHIVE : HostFileAttributes(info);
    if (isLink) data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    FileTimes times = HostFileTimes(entry.hostPath, info);
    data.ftCreationTime = times.creation;
    data.ftLastAccessTime = times.lastAccess;
    data.ftLastWriteTime = times.lastWrite;
    if (!S_ISDIR(info.st_mode) && !dangling) {
        uint64_t size = static_cast<uint64_t>(info.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
    }
    CopyBounded(data.cFileName, sizeof(data.cFileName), entry.name);
    if (!entry.hostName.empty()) {
        CopyBounded(data.cAlternateFileName, kAlternateNameSize, ShortAlias(search.folderHost, entry.hostName));
    }
    return true;
}

// Reports the next entry that still exists; false at the end.
bool ReportNext(Search& search, WIN32_FIND_DATAA& data) {
    while (search.next < search.entries.size()) {
        const FoundEntry& entry = search.entries[search.next++];
        if (FillFindData(search, entry, data)) return true;
    }
    return false;
}

}  // namespace
}  // namespace winhost

// Answers a search handle, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA findData) {
    if (fileName == nullptr || findData == nullptr || fileName[0] == '\0') {
        SetLastError(fileName != nullptr && findData != nullptr ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    size_t index = 0;
    while (index < winhost::searches.size() && winhost::searches[index].used) ++index;
    if (index == winhost::searches.size()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder, pattern;
    winhost::SplitSearchPath(fileName, folder, pattern);
    winhost::Search search;
    DWORD status = pattern.empty() ? ERROR_FILE_NOT_FOUND : winhost::CollectEntries(folder, pattern, search);
    if (status == ERROR_SUCCESS && !winhost::ReportNext(search, *findData)) status = ERROR_FILE_NOT_FOUND;
    if (status != ERROR_SUCCESS) {
        SetLastError(status);
        return INVALID_HANDLE_VALUE;
    }
    search.used = true;
    winhost::searches[index] = std::move(search);
    return reinterpret_cast<HANDLE>(winhost::kFirstFindHandle + index * winhost::kHandleStep);
}

BOOL FindNextFileA(HANDLE findFile, LPWIN32_FIND_DATAA findData) {
    winhost::Search* search = winhost::FindSearch(findFile);
    if (search == nullptr || findData == nullptr) {
        SetLastError(search == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!winhost::ReportNext(*search, *findData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    winhost::Search* search = winhost::FindSearch(findFile);
    if (search == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *search = winhost::Search();
    return TRUE;
}

namespace {
struct RegisterFindReset {
    RegisterFindReset() { winhost::RegisterResetHook(winhost::CloseAllSearches); }
} registerFindReset;
}  // namespace
