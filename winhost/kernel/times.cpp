// DOS date and time, local time and the tick count. Local time follows the
// process's time zone (TZ, else the host's), and like Windows it converts with
// the bias in force now, whatever the time converted.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "file_time.h"
#include "machine.h"
#include "win32.h"
#include "winhost_testing.h"

namespace winhost {
namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr unsigned kDosBaseYear = 1980;
constexpr long kNanosecondsPerMillisecond = 1000000;
constexpr DWORD kSleepForever = 0xFFFFFFFF;

bool IsLeapYear(unsigned year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned DaysInMonth(unsigned year, unsigned month) {
    constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1601-01-01 to the first of the month.
uint64_t DaysSince1601(unsigned year, unsigned month, unsigned day) {
    uint64_t years = year - 1601;
    uint64_t days = years * 365 + years / 4 - years / 100 + years / 400;
    for (unsigned m = 1; m < month; ++m) days += DaysInMonth(year, m);
    return days + day - 1;
}

// The zone is read once per process: tzset reads the zone's file (or TZ)
// anew each time, and localtime_r uses what was read last.
std::mutex zoneLock;
bool zoneRead = false;

void ForgetZone() {
    std::lock_guard<std::mutex> hold(zoneLock);
    zoneRead = false;
}

bool zoneRegistered = (RegisterResetHook(ForgetZone), true);

// The local time's offset east of UTC now, in 100 ns ticks.
int64_t CurrentBiasTicks() {
    {
        std::lock_guard<std::mutex> hold(zoneLock);
        if (!zoneRead) tzset();
        zoneRead = true;
    }
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<int64_t>(local.tm_gmtoff) * static_cast<int64_t>(kTicksPerSecond);
}

// Adds a signed offset to a FILETIME; false when the result leaves the range
// of FILETIME values Windows accepts (below 0 or with the top bit set).
bool ShiftFileTime(const FILETIME* from, int64_t ticks, LPFILETIME to) {
    if (from == nullptr || to == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    int64_t value = static_cast<int64_t>(FileTimeValue(*from));
    if (value < 0 || (ticks < 0 && value < -ticks) || (ticks > 0 && value > INT64_MAX - ticks)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *to = MakeFileTime(static_cast<uint64_t>(value + ticks));
    return true;
}

// The tick count's rate: tests may run it faster than the host's clock, so
// that long timed waits pass quickly, or hold it still (a factor of 0). The
// count goes on from where it stood when the rate changed.
struct TickRate {
    uint64_t factor = 1;
    uint64_t hostAtChange = 0;
    uint64_t ticksAtChange = 0;
} tickRate;

void ResetTickRate() { tickRate = TickRate{}; }

bool tickRateRegistered = (RegisterResetHook(ResetTickRate), true);

uint64_t HostMilliseconds() {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec / kNanosecondsPerMillisecond);
}

uint64_t Ticks() { return tickRate.ticksAtChange + (HostMilliseconds() - tickRate.hostAtChange) * tickRate.factor; }

}  // namespace

namespace testing {

void RunClockFaster(unsigned factor) {
    uint64_t ticks = Ticks();
    tickRate.factor = factor > 0 ? factor : 1;
    tickRate.hostAtChange = HostMilliseconds();
    tickRate.ticksAtChange = ticks;
}

void HoldTickCount(DWORD ticks) {
    tickRate.factor = 0;
    tickRate.hostAtChange = HostMilliseconds();
    tickRate.ticksAtChange = ticks;
}

}  // namespace testing
}  // namespace winhost

// The date holds day (bits 0-4), month (5-8) and years since 1980 (9-15); the
// time holds seconds / 2 (0-4), minutes (5-10) and hours (11-15). A field out
// of range, or a day the month does not have, is refused.
BOOL DosDateTimeToFileTime(WORD fatDate, WORD fatTime, LPFILETIME fileTime) {
    unsigned day = fatDate & 0x1F;
    unsigned month = (fatDate >> 5) & 0x0F;
    unsigned year = winhost::kDosBaseYear + (fatDate >> 9);
    unsigned second = (fatTime & 0x1F) * 2;
    unsigned minute = (fatTime >> 5) & 0x3F;
    unsigned hour = fatTime >> 11;
    if (fileTime == nullptr || month < 1 || month > 12 || day < 1 || day > winhost::DaysInMonth(year, month) ||
        hour > 23 || minute > 59 || second > 59) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    uint64_t seconds = winhost::DaysSince1601(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    *fileTime = winhost::MakeFileTime(seconds * winhost::kTicksPerSecond);
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
    return winhost::ShiftFileTime(localFileTime, -winhost::CurrentBiasTicks(), fileTime) ? TRUE : FALSE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    return winhost::ShiftFileTime(fileTime, winhost::CurrentBiasTicks(), localFileTime) ? TRUE : FALSE;
}

// Milliseconds of a monotonic clock; the count wraps at 2^32 (about 49.7 days).
DWORD GetTickCount() { return static_cast<DWORD>(winhost::Ticks()); }

// Sleep(0) gives up the rest of the time slice; 0xFFFFFFFF sleeps for ever.
void Sleep(DWORD milliseconds) {
    if (milliseconds == winhost::kSleepForever) {
        for (;;) pause();
    }
    struct timespec left {};
    left.tv_sec = milliseconds / 1000;
    left.tv_nsec = static_cast<long>(milliseconds % 1000) * winhost::kNanosecondsPerMillisecond;
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
