// Share modes hold between handles of different processes and of one
// process: a second process (winhost_hold_file) holds the file open while
// this one tries its own open.
#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <new>
#include <string>

#include "held_file.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

class ShareModes : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SeedFile("C:\\shared.dat", "shared");
    }
    static std::string Probe() { return BinaryPath("winhost_hold_file"); }
};

struct ShareCase {
    int held;    // flags of the other process's open
    int second;  // flags of this process's open
    bool opens;
};

constexpr int kRead = OF_READ;
constexpr int kWrite = OF_WRITE;
constexpr int kBoth = OF_READWRITE;

TEST_F(ShareModes, OpensAreAdmittedOrRefusedAcrossProcessesByTheirShareModes) {
    const ShareCase cases[] = {
        {kBoth | OF_SHARE_EXCLUSIVE, kRead | OF_SHARE_DENY_NONE, false},
        {kRead | OF_SHARE_EXCLUSIVE, kRead | OF_SHARE_COMPAT, false},
        {kRead | OF_SHARE_DENY_NONE, kBoth | OF_SHARE_EXCLUSIVE, false},
        {kRead | OF_SHARE_COMPAT, kRead | OF_SHARE_EXCLUSIVE, false},
        {kRead | OF_SHARE_DENY_WRITE, kRead | OF_SHARE_DENY_WRITE, true},
        {kRead | OF_SHARE_DENY_WRITE, kWrite | OF_SHARE_DENY_NONE, false},
        {kRead | OF_SHARE_DENY_WRITE, kBoth | OF_SHARE_DENY_NONE, false},
        {kWrite | OF_SHARE_DENY_NONE, kRead | OF_SHARE_DENY_WRITE, false},
        {kWrite | OF_SHARE_DENY_NONE, kRead | OF_SHARE_DENY_NONE, true},
        {kRead | OF_SHARE_DENY_READ, kRead | OF_SHARE_DENY_NONE, false},
        {kRead | OF_SHARE_DENY_READ, kWrite | OF_SHARE_DENY_NONE, true},
        {kWrite | OF_SHARE_DENY_READ, kWrite | OF_SHARE_DENY_READ, true},
        {kBoth | OF_SHARE_DENY_NONE, kBoth | OF_SHARE_COMPAT, true},
        {kRead | OF_SHARE_DENY_NONE, kRead | OF_SHARE_DENY_READ, false},
    };
    for (const ShareCase& test : cases) {
        HeldFile held(Probe(), "C:\\shared.dat", test.held);
        ASSERT_EQ(held.Status(), "ready") << std::hex << test.held;
        SetLastError(0);
        HFILE second = _lopen("c:\\SHARED.DAT", test.second);
        EXPECT_EQ(second != HFILE_ERROR, test.opens) << std::hex << test.held << " then " << test.second;
        if (second == HFILE_ERROR) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        } else {
            _lclose(second);
        }
    }
}

TEST_F(ShareModes, ExclusiveOpenIsRefusedWhileAnotherProcessHoldsTheFileAndAdmittedAfter) {
    HeldFile held(Probe(), "C:\\shared.dat", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_EQ(held.Status(), "ready");
    SetLastError(0);
    EXPECT_EQ(_lopen("C:\\shared.dat", OF_READWRITE | OF_SHARE_EXCLUSIVE), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    held.Release();
    HFILE file = _lopen("C:\\shared.dat", OF_READWRITE | OF_SHARE_EXCLUSIVE);
    EXPECT_NE(file, HFILE_ERROR);
    _lclose(file);
}

TEST_F(ShareModes, AnotherProcessIsRefusedWhileThisOneHoldsTheFileExclusively) {
    HFILE file = _lopen("C:\\shared.dat", OF_READWRITE | OF_SHARE_EXCLUSIVE);
    ASSERT_NE(file, HFILE_ERROR);
    {
        HeldFile refused(Probe(), "C:\\shared.dat", OF_READ | OF_SHARE_DENY_NONE);
        EXPECT_EQ(refused.Status(), "error 32");
    }
    _lclose(file);
    HeldFile admitted(Probe(), "C:\\shared.dat", OF_READ | OF_SHARE_DENY_NONE);
    EXPECT_EQ(admitted.Status(), "ready");
}

TEST_F(ShareModes, HandlesOfOneProcessAreBoundByEachOthersShareModes) {
    HFILE first = _lopen("C:\\shared.dat", OF_READ | OF_SHARE_DENY_WRITE);
    ASSERT_NE(first, HFILE_ERROR);
    EXPECT_EQ(_lopen("C:\\shared.dat", OF_WRITE | OF_SHARE_DENY_NONE), HFILE_ERROR);
    EXPECT_EQ(_lcreat("C:\\shared.dat", 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(ReadHostFile(Host("C:\\shared.dat")), "shared");
    HFILE reader = _lopen("C:\\shared.dat", OF_READ | OF_SHARE_DENY_NONE);
    EXPECT_NE(reader, HFILE_ERROR);
    _lclose(reader);
    _lclose(first);
    HFILE writer = _lopen("C:\\shared.dat", OF_WRITE | OF_SHARE_DENY_NONE);
    EXPECT_NE(writer, HFILE_ERROR);
    _lclose(writer);
}

TEST_F(ShareModes, OpenFileCannotBeDeletedOrRenamedByAnotherProcess) {
    HeldFile held(Probe(), "C:\\shared.dat", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_EQ(held.Status(), "ready");
    SetLastError(0);
    EXPECT_FALSE(DeleteFileA("C:\\shared.dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    SetLastError(0);
    EXPECT_FALSE(MoveFileA("C:\\shared.dat", "C:\\renamed.dat"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    held.Release();
    EXPECT_TRUE(MoveFileA("C:\\shared.dat", "C:\\renamed.dat"));
    EXPECT_TRUE(DeleteFileA("C:\\renamed.dat"));
    EXPECT_FALSE(HostExists(MachineFolder() + "/drive_c/renamed.dat"));
}

constexpr int kRaceRounds = 1000;
constexpr int kRacers = 2;

// What the racing processes and this one share: the round each racer may
// start, the racers' answers ('y' admitted, 'n' refused), the round whose
// handles may close, and counts of the racers that answered and closed.
struct Race {
    std::atomic<int> go{0};
    std::atomic<int> answered{0};
    std::atomic<int> release{0};
    std::atomic<int> closed{0};
    std::array<std::array<char, kRacers>, kRaceRounds> answers{};
};

// A racer spins until its round starts, so that both try their exclusive
// open at the same moment, and holds the file until the round is released.
[[noreturn]] void RaceForTheFile(Race& race, int racer) {
    winhost::testing::ResetProcess();
    for (int round = 0; round < kRaceRounds; ++round) {
        while (race.go.load() <= round) {
        }
        HFILE file = _lopen("C:\\shared.dat", OF_READWRITE | OF_SHARE_EXCLUSIVE);
        bool refused = file == HFILE_ERROR && GetLastError() == ERROR_SHARING_VIOLATION;
        race.answers[round][racer] = file != HFILE_ERROR ? 'y' : refused ? 'n' : '?';
        race.answered.fetch_add(1);
        while (race.release.load() <= round) sched_yield();
        if (file != HFILE_ERROR) _lclose(file);
        race.closed.fetch_add(1);
    }
    _exit(0);
}

// Waits until count reaches target; false after ten seconds.
bool AwaitCount(const std::atomic<int>& count, int target) {
    for (int waited = 0; waited < 100000; ++waited) {
        if (count.load() >= target) return true;
        usleep(100);
    }
    return false;
}

// Two processes that open at the same moment may each meet the other's
// locks while they race unguarded; trying again under the guard must admit
// exactly one of them, never both and never neither.
TEST_F(ShareModes, ExactlyOneOfTwoRacingExclusiveOpensIsAdmitted) {
    void* memory = mmap(nullptr, sizeof(Race), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Race& race = *new (memory) Race();
    std::array<pid_t, kRacers> racers{};
    for (int racer = 0; racer < kRacers; ++racer) {
        racers[racer] = fork();
        if (racers[racer] == 0) RaceForTheFile(race, racer);
    }
    for (int round = 0; round < kRaceRounds; ++round) {
        race.go.store(round + 1);
        ASSERT_TRUE(AwaitCount(race.answered, kRacers * (round + 1))) << "round " << round;
        std::string answers(race.answers[round].begin(), race.answers[round].end());
        EXPECT_TRUE(answers == "yn" || answers == "ny") << "round " << round << ": " << answers;
        race.release.store(round + 1);
        ASSERT_TRUE(AwaitCount(race.closed, kRacers * (round + 1))) << "round " << round;
    }
    for (pid_t racer : racers) waitpid(racer, nullptr, 0);
    munmap(memory, sizeof(Race));
}

}  // namespace
