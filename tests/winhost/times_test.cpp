// DOS date and time, local time in a fixed time zone, the tick count (also
// run faster for tests) and Sleep.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 bits is
// undefined and could not hold the result.
uint64_t Value(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// The first cast keeps the low 32 bits and the shift brings down the high 32, so Value(Make(x))
// gives x back for every 64-bit x.
FILETIME Make(uint64_t value) { return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

// Packs the day into bits 0-4, the month into bits 5-8 and the years since 1980 above them:
// 2024-06-15 is 44, 6 and 15, giving 0x58CF. Nothing is range-checked, so month 13 or day 0 still
// fits its field and reaches the conversion under test as a bad value.
WORD DosDate(unsigned year, unsigned month, unsigned day) {
    return static_cast<WORD>(((year - 1980) << 9) | (month << 5) | day);
}

// Seconds are stored in steps of two, so an odd second is rounded down: 12:34:56 packs 12, 34 and
// 28 into 0x645C.
WORD DosTime(unsigned hour, unsigned minute, unsigned second) {
    return static_cast<WORD>((hour << 11) | (minute << 5) | (second / 2));
}

struct DosCase {
    WORD date;
    WORD time;
    // Zero can stand for a refusal because even the earliest DOS date, 1980-01-01, has a far
    // larger file time.
    uint64_t fileTime;  // 0: refused
};

TEST(DosTimes, DosDateAndTimeBecomeFileTimesAndBadFieldsAreRefused) {
    // 2000 is a leap year but 2100 is not, being divisible by 100 and not by 400, so only the
    // first has a February 29. The last case writes the time word directly: 30 in the two-second
    // field means 60 seconds, one step past the highest valid value, 29.
    const DosCase cases[] = {
        {DosDate(1980, 1, 1), DosTime(0, 0, 0), 119600064000000000ULL},
        {DosDate(2107, 12, 31), DosTime(23, 59, 58), 159992927980000000ULL},
        {DosDate(2000, 2, 29), DosTime(12, 34, 56), 125963012960000000ULL},
        {DosDate(2024, 6, 15), DosTime(8, 5, 4), 133629123040000000ULL},
        {DosDate(2001, 2, 29), DosTime(0, 0, 0), 0},
        {DosDate(2100, 2, 29), DosTime(0, 0, 0), 0},
        {DosDate(2024, 4, 31), DosTime(0, 0, 0), 0},
        {DosDate(2024, 0, 1), DosTime(0, 0, 0), 0},
        {DosDate(2024, 13, 1), DosTime(0, 0, 0), 0},
        {DosDate(2024, 1, 0), DosTime(0, 0, 0), 0},
        {DosDate(2024, 1, 1), DosTime(24, 0, 0), 0},
        {DosDate(2024, 1, 1), DosTime(0, 60, 0), 0},
        {DosDate(2024, 1, 1), static_cast<WORD>(30), 0},
    };
    for (const DosCase& test : cases) {
        // The result starts at 1, which no case expects, so a call that reports success without
        // writing it fails the comparison. Clearing the last error likewise makes sure that an
        // error found below was set by this call.
        FILETIME result = Make(1);
        SetLastError(0);
        BOOL converted = DosDateTimeToFileTime(test.date, test.time, &result);
        EXPECT_EQ(converted, test.fileTime != 0 ? TRUE : FALSE) << std::hex << test.date << " " << test.time;
        if (converted) {
            EXPECT_EQ(Value(result), test.fileTime);
        } else {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
    }
}

// Sets TZ for one test and puts the old one back.
class LocalTimes : public ::testing::Test {
protected:
    // The value is copied into a string because a later setenv may invalidate the pointer getenv
    // returned. The flag keeps an unset TZ apart from one set to an empty string.
    void SetUp() override {
        const char* old = std::getenv("TZ");
        hadZone_ = old != nullptr;
        if (hadZone_) oldZone_ = old;
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", oldZone_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The environment is restored first, then both the C library and winhost drop the test's
        // zone, so that later tests see the old one.
        tzset();
        winhost::testing::ResetProcess();
    }
    // winhost reads the zone once per process: a new process state reads it
    // anew.
    static void UseZone(const char* zone) {
        // TZ has to be in place before the reset, or the new process state could pick up the
        // previous zone.
        setenv("TZ", zone, 1);
        winhost::testing::ResetProcess();
    }
    // The zone's offset east of UTC now, as the host gives it.
    static int64_t EastSecondsNow() {
        // localtime_r is not required to look at TZ itself, so tzset makes the C library take up
        // the zone that UseZone has just set.
        tzset();
        time_t now = time(nullptr);
        struct tm today {};
        localtime_r(&now, &today);
        return today.tm_gmtoff;
    }

private:
    bool hadZone_ = false;
    std::string oldZone_;
};

// File times count steps of 100 nanoseconds, 10,000,000 to a second.
constexpr uint64_t kTicksPerMinute = 600000000ULL;
constexpr uint64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr uint64_t kJanuary2024 = 133488864000000000ULL;  // 2024-01-01 00:00 UTC
constexpr uint64_t kJuly2024 = 133644384000000000ULL;     // 2024-07-01 00:00 UTC

struct ZoneCase {
    const char* zone;
    // The sign is the reverse of the one in the TZ string, where a positive number lies west of
    // UTC: "ABC5" is -300 minutes and "NPT-5:45" is 5 * 60 + 45 = 345.
    int64_t eastMinutes;
};

TEST_F(LocalTimes, ConversionsUseTheProcessTimeZone) {
    const ZoneCase cases[] = {{"UTC0", 0}, {"XYZ-3", 180}, {"ABC5", -300}, {"NPT-5:45", 345}};
    for (const ZoneCase& test : cases) {
        UseZone(test.zone);
        int64_t shift = test.eastMinutes * static_cast<int64_t>(kTicksPerMinute);
        FILETIME utc = Make(kJanuary2024), local{}, back{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << test.zone;
        // West of UTC the unsigned difference wraps around, and the cast to a signed type brings
        // the negative shift back: for "ABC5" it is -180,000,000,000.
        EXPECT_EQ(static_cast<int64_t>(Value(local) - kJanuary2024), shift) << test.zone;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back)) << test.zone;
        EXPECT_EQ(Value(back), kJanuary2024) << test.zone;
    }
}

struct BoundaryCase {
    const char* zone;
    uint64_t given;  // UTC, at or next to one of the zone's changes
};

// Times on either side of a change of the zone's bias all get the bias in
// force now, whichever season that is.
TEST_F(LocalTimes, TimesAtSummerTimeChangesGetTheBiasInForceNow) {
    constexpr uint64_t kMarch31Of2024 = 133563168000000000ULL;     // 2024-03-31 00:00 UTC
    constexpr uint64_t kOctober27Of2024 = 133744608000000000ULL;   // 2024-10-27 00:00 UTC
    constexpr uint64_t kNovember3Of2024 = 133750656000000000ULL;   // 2024-11-03 00:00 UTC
    // The European pairs straddle 01:00 UTC, the moment of both changes, by a single tick; the New
    // York pair straddles 06:00 UTC, which is 02:00 daylight time. The Australian cases have their
    // summer in January. The last rule starts daylight time at the opening of day 1 and ends it at
    // hour 25 of day 365, so it holds all year.
    const BoundaryCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", kMarch31Of2024 + kTicksPerHour - 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kMarch31Of2024 + kTicksPerHour},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kOctober27Of2024 + kTicksPerHour - 1},
        {"CET-1CEST,M3.5.0,M10.5.0/3", kOctober27Of2024 + kTicksPerHour},
        {"EST5EDT,M3.2.0,M11.1.0", kNovember3Of2024 + 6 * kTicksPerHour - 1},
        {"EST5EDT,M3.2.0,M11.1.0", kNovember3Of2024 + 6 * kTicksPerHour},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", kJanuary2024},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", kJuly2024},
        {"XST5XDT,J1/0,J365/25", kJuly2024},
    };
    for (const BoundaryCase& test : cases) {
        UseZone(test.zone);
        FILETIME utc = Make(test.given), local{}, back{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << test.zone;
        // The expected bias depends on the day the test runs, so it is asked of the host and not
        // listed in the table. Dividing by 60 gives ticks per second: 7200 seconds in Central
        // European summer become 72,000,000,000 ticks.
        int64_t bias = EastSecondsNow() * static_cast<int64_t>(kTicksPerMinute / 60);
        EXPECT_EQ(static_cast<int64_t>(Value(local) - test.given), bias) << test.zone << " at " << test.given;
        ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back)) << test.zone;
        // Both directions apply the same bias, so even a time in the hour that repeats in autumn
        // comes back exactly.
        EXPECT_EQ(Value(back), test.given) << test.zone;
    }
}

TEST_F(LocalTimes, ConversionUsesTheBiasInForceNowNotAtTheGivenTime) {
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    time_t now = time(nullptr);
    struct tm today {};
    localtime_r(&now, &today);
    bool summerNow = today.tm_isdst > 0;
    // A time in the other season still gets today's bias.
    uint64_t given = summerNow ? kJanuary2024 : kJuly2024;
    // Central Europe is two hours ahead in summer and one in winter. A run in summer therefore
    // expects January 1 to become 02:00, where the bias of that date itself would give 01:00.
    uint64_t bias = (summerNow ? 2 : 1) * kTicksPerHour;
    FILETIME utc = Make(given), local{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    EXPECT_EQ(Value(local), given + bias);
    FILETIME back{};
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(Value(back), given);
}

// The DOS conversion applies no zone, so its result is still local time. Three hours east of UTC,
// 08:05:04 becomes 05:05:04.
TEST_F(LocalTimes, DosTimeTakenAsLocalBecomesUtc) {
    UseZone("XYZ-3");
    FILETIME local{}, utc{};
    ASSERT_TRUE(DosDateTimeToFileTime(DosDate(2024, 6, 15), DosTime(8, 5, 4), &local));
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc));
    EXPECT_EQ(Value(utc), 133629123040000000ULL - 3 * kTicksPerHour);
}

TEST(TickCount, FollowsTheMonotonicClockInMillisecondsAndSleepWaits) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast wraps the count at 2^32 milliseconds, about 49.7 days of uptime, as the tick count
    // does.
    DWORD expected = static_cast<DWORD>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    DWORD start = GetTickCount();
    // Unsigned subtraction stays right across a wrap: from 4294967290 to 5 is 11. It also catches
    // a count that lies behind the clock, since the difference then becomes huge.
    EXPECT_LT(static_cast<DWORD>(start - expected), 1000u);
    Sleep(50);
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 50u);
}

using FasterClock = MachineTest;

TEST_F(FasterClock, TickCountRunsAheadFromWhereItStoodUntilAReset) {
    DWORD before = GetTickCount();
    winhost::testing::RunClockFaster(20);
    DWORD start = GetTickCount();
    // Changing the rate must not make the count jump; the small margin leaves room for the time
    // that passes between the two readings.
    EXPECT_LT(static_cast<DWORD>(start - before), 20u);
    Sleep(50);
    // 50 ms at twenty times the rate is 1000 ticks, the least that may have passed. After the
    // reset the same sleep has to stay below that.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - start), 1000u);
    winhost::testing::ResetProcess();
    start = GetTickCount();
    Sleep(50);
    EXPECT_LT(static_cast<DWORD>(GetTickCount() - start), 1000u);
}

}  // namespace
