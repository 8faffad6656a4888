// Global atoms: GlobalAddAtomA, GlobalFindAtomA and GlobalDeleteAtom. The
// global atom table belongs to the machine, not to a process, so it lives in
// the machine folder (atoms.txt) and every call reads and rewrites it under an
// exclusive flock. One line per atom: its value in hex, its reference count
// and its name, with '%', control characters and DEL written as %XX.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codepage.h"
#include "machine.h"
#include "win32.h"

namespace {

constexpr unsigned kFirstStringAtom = 0xC000;
constexpr unsigned kLastStringAtom = 0xFFFF;
constexpr size_t kMaxNameLength = 255;

struct AtomEntry {
    unsigned atom = 0;
    unsigned references = 0;
    std::string name;
};

std::string Escape(const std::string& name) {
    std::string escaped;
    for (unsigned char c : name) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            escaped += hex;
        } else {
            escaped.push_back(static_cast<char>(c));
        }
    }
    return escaped;
}

std::string Unescape(const std::string& text) {
    std::string name;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '%' && at + 2 < text.size()) {
            name.push_back(static_cast<char>(std::strtoul(text.substr(at + 1, 2).c_str(), nullptr, 16)));
            at += 2;
        } else {
            name.push_back(text[at]);
        }
    }
    return name;
}

// The atom table, open and locked for the length of one call.
class LockedTable {
public:
    LockedTable() {
        fd_ = open(winhost::MachineFile("atoms.txt").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) return;
        if (flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
            return;
        }
        Read();
    }
    ~LockedTable() {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    LockedTable(const LockedTable&) = delete;
    LockedTable& operator=(const LockedTable&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    std::vector<AtomEntry>& Entries() { return entries_; }

    // Rewrites the file from the entries; answers false when it cannot.
    bool Save() {
        std::string text;
        for (const AtomEntry& entry : entries_) {
            char head[32];
            std::snprintf(head, sizeof(head), "%04X %u ", entry.atom, entry.references);
            text += head + Escape(entry.name) + "\n";
        }
        if (ftruncate(fd_, 0) != 0) return false;
        size_t written = 0;
        while (written < text.size()) {
            ssize_t done = pwrite(fd_, text.data() + written, text.size() - written, static_cast<off_t>(written));
            if (done <= 0) return false;
            written += static_cast<size_t>(done);
        }
        return true;
    }

private:
    void Read() {
        std::string text;
        char chunk[4096];
        off_t offset = 0;
        for (;;) {
            ssize_t got = pread(fd_, chunk, sizeof(chunk), offset);
            if (got <= 0) break;
            text.append(chunk, static_cast<size_t>(got));
            offset += got;
        }
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            unsigned atom = 0, references = 0;
            int consumed = 0;
            if (std::sscanf(line.c_str(), "%x %u %n", &atom, &references, &consumed) != 2 || consumed <= 0) continue;
            if (atom < kFirstStringAtom || atom > kLastStringAtom || references == 0) continue;
            entries_.push_back({atom, references, Unescape(line.substr(static_cast<size_t>(consumed)))});
        }
    }

    int fd_ = -1;
    std::vector<AtomEntry> entries_;
};

enum class NameKind { Integer, String, Invalid };

// Sorts a name into an integer atom (a pointer whose high word is zero, or
// "#" and decimal digits), a string atom, or an invalid name; `integer`
// receives an integer atom's value.
NameKind ClassifyName(LPCSTR name, unsigned& integer) {
    // Every bit above the low word is zero, not just the high word: on this
    // host a string can lie where bits 16 to 31 of its address are zero.
    ULONG_PTR value = reinterpret_cast<ULONG_PTR>(name);
    if ((value >> 16) == 0) {
        integer = LOWORD(value);
        return integer >= 1 && integer < kFirstStringAtom ? NameKind::Integer : NameKind::Invalid;
    }
    std::string text(name);
    if (text.size() > 1 && text[0] == '#' && text.find_first_not_of("0123456789", 1) == std::string::npos) {
        unsigned long long number = std::strtoull(text.c_str() + 1, nullptr, 10);  // saturates on overflow
        integer = static_cast<unsigned>(number);
        return number >= 1 && number < kFirstStringAtom ? NameKind::Integer : NameKind::Invalid;
    }
    if (text.empty() || text.size() > kMaxNameLength) return NameKind::Invalid;
    return NameKind::String;
}

AtomEntry* FindEntry(std::vector<AtomEntry>& entries, const std::string& name) {
    for (AtomEntry& entry : entries) {
        if (winhost::AnsiEqualNoCase(entry.name, name)) return &entry;
    }
    return nullptr;
}

}  // namespace

// Answers the atom (an existing one gains a reference), or 0 with
// ERROR_INVALID_PARAMETER for a bad name or ERROR_NOT_ENOUGH_MEMORY when the
// table is full or cannot be written.
ATOM GlobalAddAtomA(LPCSTR name) {
    unsigned integer = 0;
    switch (ClassifyName(name, integer)) {
        case NameKind::Integer:
            return static_cast<ATOM>(integer);
        case NameKind::Invalid:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        case NameKind::String:
            break;
    }
    LockedTable table;
    if (!table.IsOpen()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::vector<AtomEntry>& entries = table.Entries();
    AtomEntry* existing = FindEntry(entries, name);
    unsigned atom = 0;
    if (existing != nullptr) {
        ++existing->references;
        atom = existing->atom;
    } else {
        std::vector<bool> used(kLastStringAtom - kFirstStringAtom + 1, false);
        for (const AtomEntry& entry : entries) used[entry.atom - kFirstStringAtom] = true;
        for (unsigned candidate = kFirstStringAtom; candidate <= kLastStringAtom && atom == 0; ++candidate) {
            if (!used[candidate - kFirstStringAtom]) atom = candidate;
        }
        if (atom == 0) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        entries.push_back({atom, 1, name});
    }
    if (!table.Save()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    return static_cast<ATOM>(atom);
}

// Answers the atom, or 0 with ERROR_FILE_NOT_FOUND when no such atom exists
// (ERROR_INVALID_PARAMETER for a bad name).
ATOM GlobalFindAtomA(LPCSTR name) {
    unsigned integer = 0;
    switch (ClassifyName(name, integer)) {
        case NameKind::Integer:
            return static_cast<ATOM>(integer);
        case NameKind::Invalid:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        case NameKind::String:
            break;
    }
    LockedTable table;
    AtomEntry* entry = table.IsOpen() ? FindEntry(table.Entries(), name) : nullptr;
    if (entry == nullptr) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    return static_cast<ATOM>(entry->atom);
}

// Answers 0 when the reference was dropped (the atom goes with its last
// reference; an integer atom needs nothing), else the atom itself with
// ERROR_INVALID_HANDLE.
ATOM GlobalDeleteAtom(ATOM atom) {
    if (atom >= 1 && atom < kFirstStringAtom) return 0;
    LockedTable table;
    if (atom != 0 && table.IsOpen()) {
        std::vector<AtomEntry>& entries = table.Entries();
        for (auto entry = entries.begin(); entry != entries.end(); ++entry) {
            if (entry->atom != atom) continue;
            if (--entry->references == 0) entries.erase(entry);
            if (table.Save()) return 0;
            break;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
}
