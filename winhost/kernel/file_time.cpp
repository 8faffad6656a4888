// File times: FILETIME from and to the host's nanosecond times, the three
// times of a host file, and SetFileTime. Linux has no settable birth time, so
// the creation time that SetFileTime sets is kept in the file's extended
// attribute user.winhost.ctime (8 bytes, little-endian FILETIME).
#include "file_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <array>
#include <cerrno>

#include "files.h"

namespace winhost {
namespace {

// Converts between host times and 64-bit tick counts, and reads and writes the times of files. A
// creation time travels from SetFileTime through EncodeFileTime into an extended attribute, and
// StoredCreationTime decodes it again when HostFileTimes asks for it. Writing goes through an open
// descriptor and reading through a path, so the attribute on the file itself is the only link
// between them. Both sides must therefore agree on its name, size and byte order.
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kNanosecondsPerTick = 100;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ULL;
constexpr const char* kCreationAttribute = "user.winhost.ctime";
constexpr size_t kCreationBytes = 8;

// Shifting puts the lowest byte first whatever the host's own byte order: 0x0102 is stored as 02
// 01 and six zeros.
std::array<unsigned char, kCreationBytes> EncodeFileTime(uint64_t value) {
    std::array<unsigned char, kCreationBytes> bytes{};
    for (size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<unsigned char>(value >> (8 * at));
    return bytes;
}

bool StoredCreationTime(const std::string& hostPath, FILETIME& time) {
    std::array<unsigned char, kCreationBytes> bytes{};
    // Only a value of exactly eight bytes is accepted. A missing or shorter one gives another
    // count and a longer one fails, and the time is then left untouched for the next source.
    if (getxattr(hostPath.c_str(), kCreationAttribute, bytes.data(), bytes.size()) !=
        static_cast<ssize_t>(bytes.size())) {
        return false;
    }
    uint64_t value = 0;
    for (size_t at = 0; at < bytes.size(); ++at) value |= static_cast<uint64_t>(bytes[at]) << (8 * at);
    time = MakeFileTime(value);
    return true;
}

bool BirthTime(const std::string& hostPath, FILETIME& time) {
    struct statx info {};
    // The call can succeed on a file system that records no birth time, so the returned mask has
    // to be tested as well.
    if (statx(AT_FDCWD, hostPath.c_str(), 0, STATX_BTIME, &info) != 0 || (info.stx_mask & STATX_BTIME) == 0) {
        return false;
    }
    struct timespec birth {};
    birth.tv_sec = info.stx_btime.tv_sec;
    birth.tv_nsec = info.stx_btime.tv_nsec;
    time = FileTimeFromHost(birth);
    return true;
}

// A zero FILETIME, like a null pointer, leaves that time as it is.
struct timespec HostTimeOrOmit(const FILETIME* time) {
    struct timespec host {};
    if (time == nullptr || FileTimeValue(*time) == 0) {
        // futimens skips a time whose nanoseconds hold this marker, and ignores its seconds.
        host.tv_nsec = UTIME_OMIT;
        return host;
    }
    return HostTimeFromFileTime(*time);
}

}  // namespace

uint64_t FileTimeValue(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME MakeFileTime(uint64_t value) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(value);
    time.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return time;
}

FILETIME FileTimeFromHost(const struct timespec& time) {
    int64_t seconds = time.tv_sec;
    int64_t minimum = -static_cast<int64_t>(kUnixEpochTicks / kTicksPerSecond);
    // FILETIME cannot express moments before 1601, so they become 0; this also keeps the unsigned
    // subtraction below from wrapping.
    if (seconds < minimum) return MakeFileTime(0);
    uint64_t ticks = static_cast<uint64_t>(seconds - minimum) * kTicksPerSecond +
                     static_cast<uint64_t>(time.tv_nsec) / kNanosecondsPerTick;
    return MakeFileTime(ticks);
}

struct timespec HostTimeFromFileTime(const FILETIME& time) {
    uint64_t ticks = FileTimeValue(time);
    struct timespec host {};
    // The subtraction is signed because dates before 1970 give negative seconds, while the
    // nanoseconds still count forward: one tick before 1970 is -1 s and 999999900 ns.
    host.tv_sec = static_cast<time_t>(static_cast<int64_t>(ticks / kTicksPerSecond) -
                                      static_cast<int64_t>(kUnixEpochTicks / kTicksPerSecond));
    host.tv_nsec = static_cast<long>((ticks % kTicksPerSecond) * kNanosecondsPerTick);
    return host;
}

FileTimes HostFileTimes(const std::string& hostPath, const struct stat& info) {
    FileTimes times{};
    times.lastAccess = FileTimeFromHost(info.st_atim);
    times.lastWrite = FileTimeFromHost(info.st_mtim);
    // A time set by a program outranks the host's birth time, and the inode's change time serves
    // only when neither can be read.
    if (!StoredCreationTime(hostPath, times.creation) && !BirthTime(hostPath, times.creation)) {
        times.creation = FileTimeFromHost(info.st_ctim);
    }
    return times;
}

}  // namespace winhost

// The handle must have been opened for writing. The creation time is kept
// only where the host file system holds user extended attributes.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
    bool canWrite = false;
    int fd = winhost::FileDescriptorOfHandle(file, canWrite);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // futimens expects the access time first and the write time second.
    std::array<struct timespec, 2> times{winhost::HostTimeOrOmit(lastAccessTime),
                                         winhost::HostTimeOrOmit(lastWriteTime)};
    if (futimens(fd, times.data()) != 0) {
        SetLastError(winhost::FileErrorFromErrno(errno));
        return FALSE;
    }
    // Runs after futimens has succeeded, so a failure there leaves the stored creation time as it
    // was.
    if (creationTime != nullptr && winhost::FileTimeValue(*creationTime) != 0) {
        auto bytes = winhost::EncodeFileTime(winhost::FileTimeValue(*creationTime));
        fsetxattr(fd, winhost::kCreationAttribute, bytes.data(), bytes.size(), 0);
    }
    return TRUE;
}
