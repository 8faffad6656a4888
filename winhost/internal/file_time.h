// FILETIME (100 ns since 1601-01-01 UTC) and the host's nanosecond times.
// Internal to winhost.
#ifndef WINHOST_INTERNAL_FILE_TIME_H
#define WINHOST_INTERNAL_FILE_TIME_H

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "win32.h"

namespace winhost {

uint64_t FileTimeValue(const FILETIME& time);
FILETIME MakeFileTime(uint64_t value);

// Host time to FILETIME, exact at 100 ns (the nanoseconds below are dropped).
// Times before 1601 become 0.
FILETIME FileTimeFromHost(const struct timespec& time);
struct timespec HostTimeFromFileTime(const FILETIME& time);

struct FileTimes {
    FILETIME creation;
    FILETIME lastAccess;
    FILETIME lastWrite;
};

// The three times of a host file. Linux keeps no settable birth time, so the
// creation time is the one SetFileTime stored in the user.winhost.ctime
// extended attribute, else the host's birth time, else its change time.
FileTimes HostFileTimes(const std::string& hostPath, const struct stat& info);

}  // namespace winhost

#endif
