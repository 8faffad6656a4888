// File times: SetFileTime through an HFILE, read back by FindFirstFileA at
// 100 ns, and the host's own times.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdint>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using FileTimes = MachineTest;

// Sets file times through an open handle and reads them back through a search and through the
// host's stat. Make and Value convert between a 64-bit tick count and the two halves of a
// FILETIME, and Probe fetches the find record for one path. The tests cover exact round trips,
// null times left unchanged, handles that must be refused, and times set by the host itself.
FILETIME Make(uint64_t value) { return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)}; }

// The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t Value(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

WIN32_FIND_DATAA Probe(const char* path) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA(path, &data);
    // A failed search is reported without stopping the test; the caller then gets the zeroed
    // record, whose times all read as 0.
    EXPECT_NE(search, INVALID_HANDLE_VALUE) << path;
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return data;
}

// The creation time is kept in a user extended attribute, which not every
// host file system holds.
bool HoldsUserAttributes(const std::string& hostPath) {
    // Finds out by really setting an attribute, which stays on the file. Flags of 0 create or
    // replace it, so repeated calls give the same answer.
    return setxattr(hostPath.c_str(), "user.winhost.probe", "1", 1, 0) == 0;
}

struct TimesCase {
    uint64_t creation;
    uint64_t lastAccess;
    uint64_t lastWrite;
};

TEST_F(FileTimes, SetTimesComeBackFromSearchAtOneHundredNanoseconds) {
    const TimesCase cases[] = {
        {132537600001234567ULL, 132537600009876543ULL, 133629123040000001ULL},  // 2021, 2024
        {119600064000000000ULL, 119600064000000099ULL, 119600064000000100ULL},  // 1980-01-01
        {116444736000000000ULL, 116444736000000001ULL, 116444735999999999ULL},  // around 1970-01-01
    };
    for (const TimesCase& test : cases) {
        // Each row creates the same name again, so after the loop the file carries the times of
        // the last row.
        HFILE file = _lcreat("C:\\stamped.txt", 0);
        ASSERT_NE(file, HFILE_ERROR);
        _lwrite(file, "data", 4);
        FILETIME creation = Make(test.creation), access = Make(test.lastAccess), write = Make(test.lastWrite);
        // Stamped after the write and before the close, so the search below also shows that
        // closing does not put a newer time in place.
        EXPECT_TRUE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), &creation, &access, &write));
        _lclose(file);

        WIN32_FIND_DATAA data = Probe("C:\\stamped.txt");
        // Where the host file system refuses user attributes, only the creation time goes
        // unchecked.
        if (HoldsUserAttributes(Host("C:\\stamped.txt"))) {
            EXPECT_EQ(Value(data.ftCreationTime), test.creation);
        }
        EXPECT_EQ(Value(data.ftLastAccessTime), test.lastAccess);
        EXPECT_EQ(Value(data.ftLastWriteTime), test.lastWrite);
    }
    // The host file carries the last-write time to the nanosecond.
    struct stat info {};
    ASSERT_EQ(stat(Host("C:\\stamped.txt").c_str(), &info), 0);
    // The last row's write time is one tick before 1970, or -100 ns. With nanoseconds kept
    // positive, that is -1 second plus 999999900 ns.
    EXPECT_EQ(info.st_mtim.tv_sec, -1);
    EXPECT_EQ(info.st_mtim.tv_nsec, 999999900);
}

TEST_F(FileTimes, NullTimeIsLeftAlone) {
    SeedFile("C:\\kept.txt", "kept");
    WIN32_FIND_DATAA before = Probe("C:\\kept.txt");
    // Nothing is read or written through this handle, so SetFileTime is the only call between the
    // probes that could alter a time.
    HFILE file = _lopen("C:\\kept.txt", OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR);
    FILETIME write = Make(133629123040000000ULL);
    EXPECT_TRUE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), nullptr, nullptr, &write));
    _lclose(file);
    WIN32_FIND_DATAA after = Probe("C:\\kept.txt");
    EXPECT_EQ(Value(after.ftLastWriteTime), 133629123040000000ULL);
    EXPECT_EQ(Value(after.ftLastAccessTime), Value(before.ftLastAccessTime));
    EXPECT_EQ(Value(after.ftCreationTime), Value(before.ftCreationTime));
}

TEST_F(FileTimes, SetTimeNeedsAHandleOpenForWriting) {
    SeedFile("C:\\kept.txt", "kept");
    FILETIME write = Make(133629123040000000ULL);
    HFILE reader = _lopen("C:\\kept.txt", OF_READ);
    ASSERT_NE(reader, HFILE_ERROR);
    SetLastError(0);
    EXPECT_FALSE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(reader)), nullptr, nullptr, &write));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    _lclose(reader);
    // The same handle value now fails for another reason: open for reading gave access denied,
    // closed gives invalid handle.
    SetLastError(0);
    EXPECT_FALSE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(reader)), nullptr, nullptr, &write));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // Neither refused call may have stamped the file.
    EXPECT_NE(Value(Probe("C:\\kept.txt").ftLastWriteTime), 133629123040000000ULL);
}

TEST_F(FileTimes, SearchReportsTheHostsNanosecondTimes) {
    SeedFile("C:\\host.txt", "host");
    // utimensat takes the access time first and the modification time second.
    struct timespec times[2] = {{1700000000, 123456789}, {1600000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, Host("C:\\host.txt").c_str(), times, 0), 0);
    WIN32_FIND_DATAA data = Probe("C:\\host.txt");
    // 1700000000 s is 17000000000000000 ticks, and 123456789 ns adds 1234567; the last 89 ns are
    // less than a tick and are dropped.
    EXPECT_EQ(Value(data.ftLastAccessTime), 116444736000000000ULL + 17000000001234567ULL);
    EXPECT_EQ(Value(data.ftLastWriteTime), 116444736000000000ULL + 16000000009876543ULL);
}

}  // namespace
