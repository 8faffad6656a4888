// Share modes across processes. Every handle's open file description holds
// shared locks on bytes far beyond any real data: one that says "open", one
// for each access it has and one for each access it denies. An open that
// wants an access asks whether anyone else holds the matching "denies" byte,
// and an open that denies an access asks whether anyone holds the matching
// access byte. An open takes its locks and then tests, unguarded; only one
// that meets a conflict takes a machine-wide guard byte (in share.lock in
// the machine folder), which makes the test and the taking of the locks one
// step between processes, and tries again under it. The locks go with the
// descriptor when it is closed or its process ends.
#include "share_modes.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include "machine.h"

namespace winhost {
namespace {

constexpr off_t kShareBase = 0x7FFFFFFF00000000LL;
constexpr off_t kOpenByte = kShareBase + 0;
constexpr off_t kReadByte = kShareBase + 1;
constexpr off_t kWriteByte = kShareBase + 2;
constexpr off_t kDenyReadByte = kShareBase + 3;
constexpr off_t kDenyWriteByte = kShareBase + 4;
constexpr off_t kGuardBytes = 1LL << 40;
constexpr int kGuardedAttempts = 3;

int guardFd = -1;
std::mutex guardLock;

void CloseGuard() {
    std::lock_guard<std::mutex> hold(guardLock);
    if (guardFd >= 0) close(guardFd);
    guardFd = -1;
}

bool LockByte(int fd, int command, short type, off_t offset) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    while (fcntl(fd, command, &lock) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

constexpr int kShareBytes = 5;
using ShareBytes = std::array<bool, kShareBytes>;  // by offset from kShareBase

// Calls `each(start, length)` once for each run of neighbouring chosen bytes,
// so that a request touches the host once per run rather than once per byte:
// a lock or a test over a run is the same as one on each of its bytes.
template <typename Each>
bool ForEachRun(const ShareBytes& chosen, Each each) {
    for (int at = 0; at < kShareBytes; ++at) {
        if (!chosen[at]) continue;
        int end = at;
        while (end < kShareBytes && chosen[end]) ++end;
        if (!each(kShareBase + at, static_cast<off_t>(end - at))) return false;
        at = end;
    }
    return true;
}

// Takes shared locks on the chosen bytes; false when one cannot be taken.
bool LockShareBytes(int fd, const ShareBytes& chosen) {
    return ForEachRun(chosen, [fd](off_t start, off_t length) {
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = start;
        lock.l_len = length;
        while (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            if (errno != EINTR) return false;
        }
        return true;
    });
}

// True when another open file description holds a lock on any of the bytes
// from start on.
bool HeldByOthers(int fd, off_t start, off_t length = 1) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    if (fcntl(fd, F_OFD_GETLK, &lock) != 0) return false;
    return lock.l_type != F_UNLCK;
}

// The guard byte of a file: the files of a machine share one guard file, and
// each file takes the byte its identity hashes to.
off_t GuardOffset(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return 0;
    uint64_t key = static_cast<uint64_t>(info.st_ino) * 0x9E3779B97F4A7C15ULL ^ static_cast<uint64_t>(info.st_dev);
    return static_cast<off_t>(key % static_cast<uint64_t>(kGuardBytes));
}

// Answers the guard descriptor, or -1 when the machine folder cannot hold
// one: the locks are then taken unguarded, and two opens that race may both
// be refused, never both admitted.
int Guard() {
    std::lock_guard<std::mutex> hold(guardLock);
    if (guardFd < 0) guardFd = open(MachineFile("share.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return guardFd;
}

void ReleaseShareLocks(int fd) {
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareBase;
    lock.l_len = kShareBytes;
    fcntl(fd, F_OFD_SETLK, &lock);
}

// The bytes whose holders an open must not meet: the "denies" bytes of the
// accesses it wants and the access bytes of the accesses it denies.
bool Conflicts(int fd, const ShareRequest& request) {
    ShareBytes tested{};
    tested[kReadByte - kShareBase] = !request.shareRead;
    tested[kWriteByte - kShareBase] = !request.shareWrite;
    tested[kDenyReadByte - kShareBase] = request.read;
    tested[kDenyWriteByte - kShareBase] = request.write;
    return !ForEachRun(tested, [fd](off_t start, off_t length) { return !HeldByOthers(fd, start, length); });
}

// The guarded protocol: the guard byte makes the locks and the test one step
// between processes. Answers as AcquireShare does.
DWORD AcquireGuarded(int fd, const ShareRequest& request, const ShareBytes& held) {
    int guard = Guard();
    off_t guardOffset = guard >= 0 ? GuardOffset(fd) : 0;
    if (guard >= 0 && !LockByte(guard, F_OFD_SETLKW, F_WRLCK, guardOffset)) guard = -1;

    // An open that races unguarded and meets a conflict holds its locks for
    // two host calls, then lets them go and waits for the guard. Its locks
    // may be what this test sees, so a refusal is looked at again after
    // giving way; a conflict that lasts is a conflict.
    DWORD result = ERROR_SHARING_VIOLATION;
    for (int attempt = 0; attempt < kGuardedAttempts && result != ERROR_SUCCESS; ++attempt) {
        if (attempt > 0) sched_yield();
        if (LockShareBytes(fd, held) && !Conflicts(fd, request)) {
            result = ERROR_SUCCESS;
        } else {
            ReleaseShareLocks(fd);
        }
    }

    if (guard >= 0) LockByte(guard, F_OFD_SETLK, F_UNLCK, guardOffset);
    return result;
}

}  // namespace

DWORD AcquireShare(int fd, int hostAccess, const ShareRequest& request) {
    if (hostAccess == O_WRONLY) return ERROR_SUCCESS;
    ShareBytes held{};
    held[kOpenByte - kShareBase] = true;
    held[kReadByte - kShareBase] = request.read;
    held[kWriteByte - kShareBase] = request.write;
    held[kDenyReadByte - kShareBase] = !request.shareRead;
    held[kDenyWriteByte - kShareBase] = !request.shareWrite;

    // First without the guard: the locks are taken first and the test made
    // after, so that two opens that race can never both pass. Most opens
    // meet no conflict and are done here.
    if (LockShareBytes(fd, held) && !Conflicts(fd, request)) return ERROR_SUCCESS;
    ReleaseShareLocks(fd);
    return AcquireGuarded(fd, request, held);
}

bool IsOpenAnywhere(const std::string& hostPath) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool open = HeldByOthers(fd, kOpenByte);
    close(fd);
    return open;
}

namespace {
struct RegisterShareReset {
    RegisterShareReset() { RegisterResetHook(CloseGuard); }
} registerShareReset;
}  // namespace

}  // namespace winhost
