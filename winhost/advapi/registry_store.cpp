// The registry tree and the file that holds it. Every process of a machine
// reads registry.reg again when another process has replaced it, and saves a
// change by writing registry.reg.new, flushing it to the disk and renaming it
// over registry.reg under an exclusive lock on registry.reg.lock: a reader
// sees the old file or the new one whole, a killed writer or a power cut
// leaves one of them, and two writers take turns so that neither loses the
// other's change. A file that cannot be read whole is an error, never a
// smaller registry.
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>

#include "codepage.h"
#include "machine.h"
#include "winhost_testing.h"

namespace winhost::registry {
namespace {

constexpr const char* kRootNames[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_USERS",
                                      "HKEY_CURRENT_CONFIG"};

// What identifies the file that the tree was read from. The file stays open
// while the tree is loaded, so its inode cannot be reused by a later save and
// a changed inode always means a changed file.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

struct LoadedRegistry {
    std::unique_ptr<RegKey> top;
    FileStamp stamp;
    int fileHandle = -1;  // the loaded registry.reg, held open (see FileStamp)
};

LoadedRegistry loaded;
bool hookRegistered = false;
int readFailCountdown = 0;  // the read of registry.reg that fails when it reaches 1; 0 = none

// One read of registry.reg, or -1 with errno set; a test may make one fail as
// a failing disk would.
ssize_t ReadBlock(int file, char* buffer, size_t size) {
    if (readFailCountdown > 0 && --readFailCountdown == 0) {
        errno = EIO;
        return -1;
    }
    return read(file, buffer, size);
}

FileStamp StampOf(const struct stat& info) {
    FileStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedSeconds = info.st_mtim.tv_sec;
    stamp.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return stamp;
}

void CloseLoadedFile() {
    if (loaded.fileHandle >= 0) close(loaded.fileHandle);
    loaded.fileHandle = -1;
}

void Forget() {
    CloseLoadedFile();
    loaded.top.reset();
    loaded.stamp = FileStamp{};
}

void ForgetAll() {
    Forget();
    readFailCountdown = 0;
}

// Reads registry.reg again unless it is the file already loaded. A missing
// file is an empty registry. A file that cannot be opened or read to its end
// answers ERROR_REGISTRY_IO_FAILED and leaves no tree loaded: a change made
// to part of the registry would be saved over the whole of it.
LONG Refresh() {
    if (!hookRegistered) {
        RegisterResetHook(ForgetAll);
        hookRegistered = true;
    }
    int file = open(RegistryFile().c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        bool missing = errno == ENOENT;
        Forget();
        if (!missing) return ERROR_REGISTRY_IO_FAILED;
        loaded.top = std::make_unique<RegKey>();
        EnsureRoots(*loaded.top);
        return ERROR_SUCCESS;
    }
    struct stat info {};
    if (fstat(file, &info) != 0) {
        close(file);
        Forget();
        return ERROR_REGISTRY_IO_FAILED;
    }
    FileStamp stamp = StampOf(info);
    if (loaded.top && loaded.fileHandle >= 0 && stamp == loaded.stamp) {
        close(file);
        return ERROR_SUCCESS;
    }
    std::string text;
    std::array<char, 8192> buffer;
    for (;;) {
        ssize_t got = ReadBlock(file, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(file);
            Forget();
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (got == 0) break;
        text.append(buffer.data(), static_cast<size_t>(got));
    }
    Forget();
    loaded.top = std::make_unique<RegKey>();
    EnsureRoots(*loaded.top);
    ParseRegedit4(text, *loaded.top);
    loaded.stamp = stamp;
    loaded.fileHandle = file;
    return ERROR_SUCCESS;
}

bool WriteAll(int file, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(file, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Flushes the folder that holds registry.reg, so that its rename is on the
// disk too. Some file systems cannot; the rename has happened either way.
void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) return;
    fsync(handle);
    close(handle);
}

// Writes the tree to registry.reg.new, flushes it to the disk and renames it
// over registry.reg, so that a crash or a power cut at any moment leaves the
// old file or the new one whole; the new file becomes the loaded one.
// Answers false when it could not.
bool Save() {
    std::string text = SerialiseRegedit4(*loaded.top);
    std::string target = RegistryFile();
    std::string fresh = target + ".new";
    int file = open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) return false;
    struct stat info {};
    if (!WriteAll(file, text) || fsync(file) != 0 || fstat(file, &info) != 0 ||
        rename(fresh.c_str(), target.c_str()) != 0) {
        close(file);
        unlink(fresh.c_str());
        return false;
    }
    SyncFolderOf(target);
    CloseLoadedFile();
    loaded.fileHandle = file;
    loaded.stamp = StampOf(info);
    return true;
}

// Holds the machine's registry lock for as long as it lives.
class RegistryLock {
public:
    RegistryLock() {
        handle_ = open((RegistryFile() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (handle_ < 0) return;
        while (flock(handle_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~RegistryLock() {
        if (handle_ >= 0) close(handle_);  // closing releases the lock
    }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    int handle_ = -1;
};

}  // namespace

std::string FoldName(const std::string& name) {
    std::string folded = name;
    for (size_t at = 0; at < folded.size(); ++at) {
        unsigned char byte = static_cast<unsigned char>(folded[at]);
        if (IsAnsiLeadByte(byte) && at + 1 < folded.size()) {
            ++at;
            continue;
        }
        folded[at] = static_cast<char>(AnsiUpper(byte));
    }
    return folded;
}

void EnsureRoots(RegKey& top) {
    for (const char* root : kRootNames) {
        if (FindSubkey(top, root) == nullptr) AddSubkey(top, root);
    }
}

RegKey* FindSubkey(RegKey& parent, const std::string& name) {
    auto found = parent.subkeys.find(FoldName(name));
    return found == parent.subkeys.end() ? nullptr : found->second.get();
}

RegKey& AddSubkey(RegKey& parent, const std::string& name) {
    auto key = std::make_unique<RegKey>();
    key->name = name;
    RegKey& added = *key;
    parent.subkeys[FoldName(name)] = std::move(key);
    return added;
}

RegKey* FindKey(RegKey& top, const KeyPath& path) {
    RegKey* key = &top;
    for (const std::string& name : path) {
        key = FindSubkey(*key, name);
        if (key == nullptr) return nullptr;
    }
    return key;
}

RegValue* FindValue(RegKey& key, const std::string& name) {
    for (RegValue& value : key.values) {
        if (AnsiEqualNoCase(value.name, name)) return &value;
    }
    return nullptr;
}

bool IsValueUndeletable(const RegKey& key, const std::string& name) {
    for (const std::string& undeletable : key.undeletableValues) {
        if (AnsiEqualNoCase(undeletable, name)) return true;
    }
    return false;
}

bool ParseFullKeyName(const std::string& fullName, KeyPath& path) {
    path.clear();
    size_t start = 0;
    while (start <= fullName.size()) {
        size_t end = fullName.find('\\', start);
        if (end == std::string::npos) end = fullName.size();
        if (end > start) path.push_back(fullName.substr(start, end - start));
        start = end + 1;
    }
    if (path.empty()) return false;
    if (AnsiEqualNoCase(path[0], "HKEY_CLASSES_ROOT")) {
        path[0] = "Classes";
        path.insert(path.begin(), {"HKEY_LOCAL_MACHINE", "Software"});
        return true;
    }
    for (const char* root : kRootNames) {
        if (AnsiEqualNoCase(path[0], root)) {
            path[0] = root;
            return true;
        }
    }
    return false;
}

LONG CurrentRegistry(RegKey*& top) {
    top = nullptr;
    LONG error = Refresh();
    if (error == ERROR_SUCCESS) top = loaded.top.get();
    return error;
}

LONG ChangeRegistry(const RegistryChange& change) {
    RegistryLock lock;
    if (LONG error = Refresh(); error != ERROR_SUCCESS) return error;
    bool changed = false;
    LONG result = change(*loaded.top, changed);
    if (result != ERROR_SUCCESS && changed) Forget();
    if (result != ERROR_SUCCESS || !changed) return result;
    if (!Save()) {
        // The tree now differs from the file: read the file again next time.
        Forget();
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

void ForgetRegistry() { Forget(); }

}  // namespace winhost::registry

namespace winhost::testing {

void FailRegistryRead(int nth) { winhost::registry::readFailCountdown = nth > 0 ? nth : 0; }

}  // namespace winhost::testing
