// Mutexes: CreateMutexA and CloseHandle. A named mutex belongs to the
// machine: it exists while some process holds a handle to it. Each handle to
// a named mutex is an open file in the machine's mutexes/ folder that holds a
// shared flock; a name is new when nobody else holds a lock on its file, which
// is tried with an exclusive lock under an exclusive flock of the folder. The
// host drops the locks of a process that ends, however it ends, so a killed
// program leaves no name behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine.h"
#include "win32.h"

namespace {

constexpr uintptr_t kFirstMutexHandle = 0x60000;
constexpr uintptr_t kHandleStep = 4;
constexpr int kUnnamed = -2;  // a handle to a mutex that has no name, and so no file
constexpr int kFree = -1;
constexpr char kGlobalPrefix[] = "Global\\";
constexpr char kLocalPrefix[] = "Local\\";

// Each slot is a handle: kFree, kUnnamed or the descriptor of its name's file.
std::vector<int>& Slots() {
    static std::vector<int> slots;
    return slots;
}

void CloseAllMutexes() {
    for (int& slot : Slots()) {
        if (slot >= 0) close(slot);
    }
    Slots().clear();
}

struct RegisterMutexesReset {
    RegisterMutexesReset() { winhost::RegisterResetHook(CloseAllMutexes); }
} registerMutexesReset;

HANDLE NewHandle(int value) {
    std::vector<int>& slots = Slots();
    size_t index = 0;
    while (index < slots.size() && slots[index] != kFree) ++index;
    if (index == slots.size()) slots.push_back(kFree);
    slots[index] = value;
    return reinterpret_cast<HANDLE>(kFirstMutexHandle + index * kHandleStep);
}

int* FindSlot(HANDLE handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kFirstMutexHandle || (value - kFirstMutexHandle) % kHandleStep != 0) return nullptr;
    size_t index = (value - kFirstMutexHandle) / kHandleStep;
    if (index >= Slots().size() || Slots()[index] == kFree) return nullptr;
    return &Slots()[index];
}

// The machine has one session, so the global and the local namespace are
// one. The file name keeps the name's bytes (names differ in case), with '/'
// and '%' written as %XX and a leading '.' too, so that no name is a folder.
std::string FileName(const std::string& name) {
    std::string file;
    for (size_t at = 0; at < name.size(); ++at) {
        unsigned char c = static_cast<unsigned char>(name[at]);
        if (c == '/' || c == '%' || (at == 0 && c == '.')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        } else {
            file.push_back(static_cast<char>(c));
        }
    }
    return file;
}

// Holds an exclusive flock on the mutexes folder while it lives.
class FolderGuard {
public:
    explicit FolderGuard(const std::string& folder) {
        fd_ = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FolderGuard() {
        if (fd_ >= 0) close(fd_);
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Opens and locks the name's file; answers the descriptor, or -1. `existed`
// tells whether another handle held the name already.
int OpenName(const std::string& name, bool& existed) {
    std::string folder = winhost::MachineFile("mutexes");
    mkdir(folder.c_str(), 0777);
    FolderGuard guard(folder);
    if (!guard.Held()) return -1;
    int fd = open((folder + "/" + FileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Only this guarded step ever takes the exclusive lock, so a shared lock
    // held anywhere means the name exists; the new holder then keeps a shared
    // lock like every other.
    existed = flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (flock(fd, LOCK_SH) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// Answers a handle, with the last error ERROR_ALREADY_EXISTS when the name
// was held already and 0 when the mutex is new; null with
// ERROR_FILENAME_EXCED_RANGE for a name beyond MAX_PATH, ERROR_PATH_NOT_FOUND
// for a backslash after the namespace prefix, ERROR_ACCESS_DENIED when the
// machine folder refuses the lock. The security and the initial owner are not
// kept: no wait or release call exists here.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR name) {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_SUCCESS);
        return NewHandle(kUnnamed);
    }
    std::string text = name;
    if (text.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (text.rfind(kGlobalPrefix, 0) == 0) text.erase(0, std::strlen(kGlobalPrefix));
    else if (text.rfind(kLocalPrefix, 0) == 0) text.erase(0, std::strlen(kLocalPrefix));
    if (text.find('\\') != std::string::npos) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return nullptr;
    }
    bool existed = false;
    int fd = OpenName(text, existed);
    if (fd < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE handle = NewHandle(fd);
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// Closes a mutex handle; the name goes with its last handle on the machine.
// Handles of other kinds are not known here: ERROR_INVALID_HANDLE.
BOOL CloseHandle(HANDLE object) {
    int* slot = FindSlot(object);
    if (slot == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (*slot >= 0) close(*slot);
    *slot = kFree;
    return TRUE;
}
