// The file probe and the exclusive-open tests, including a wait that a timer
// ends while the queue is drained.
#include <string>

#include "machine_fixture.h"
#include "util/util.h"

namespace {

using FileProbe = MachineTest;

// ProbeFile answers 0 for a match, whether file or folder, and 1 when nothing has the name. The
// expected size of 5 is the length of "hello".
TEST_F(FileProbe, MatchesFilesAndFolders) {
    SeedFile("C:\\Kovalt\\readme.txt", "hello");
    WIN32_FIND_DATAA found = {};
    EXPECT_EQ(ProbeFile("C:\\Kovalt\\readme.txt", &found), 0);
    EXPECT_STREQ(found.cFileName, "readme.txt");
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(ProbeFile("C:\\Kovalt", &found), 0);
    EXPECT_TRUE(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(ProbeFile("C:\\Kovalt\\missing.txt", &found), 1);
}

// A null or empty name counts as openable, while a named file that is missing does not. An answer
// of 0 therefore does not prove that somebody holds the file.
TEST_F(FileProbe, ExclusiveOpenOfNothingAndOfAMissingFile) {
    EXPECT_EQ(CanOpenExclusive(nullptr), 1);
    EXPECT_EQ(CanOpenExclusive(""), 1);
    EXPECT_EQ(CanOpenExclusive("C:\\missing.dll"), 0);
    SeedFile("C:\\free.dll", "MZ");
    EXPECT_EQ(CanOpenExclusive("C:\\free.dll"), 1);
}

// The holder denies nothing to others, so the refusal must come from the exclusive access that
// CanOpenExclusive asks for. Closing the handle is enough to turn the answer to 1.
TEST_F(FileProbe, ExclusiveOpenFailsWhileTheFileIsOpen) {
    SeedFile("C:\\held.dll", "MZ");
    HFILE held = _lopen("C:\\held.dll", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(held, HFILE_ERROR);
    EXPECT_EQ(CanOpenExclusive("C:\\held.dll"), 0);
    _lclose(held);
    EXPECT_EQ(CanOpenExclusive("C:\\held.dll"), 1);
}

// The file is free and one attempt would succeed, so the answer 0 shows that the time limit is
// tested before the first try.
TEST_F(FileProbe, WaitOfZeroMakesNoAttempt) {
    SeedFile("C:\\free.dll", "MZ");
    EXPECT_EQ(WaitForExclusiveOpen("C:\\free.dll", 0), 0);
}

TEST_F(FileProbe, WaitForAMissingFileRunsOut) {
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForExclusiveOpen("C:\\missing.dll", 50), 0);
    // The unsigned difference stays right even when the tick count wraps past zero between the two
    // readings.
    EXPECT_GE(GetTickCount() - start, 50u);
}

// A timer that closes the held file: it can fire only while the wait drains
// the message queue.
HFILE heldByTimer = HFILE_ERROR;

// The timer has no window, so its id is chosen by the system and must be taken from the parameter.
// Resetting heldByTimer keeps a second call from closing the handle twice and tells the test that
// the callback ran.
void CALLBACK ReleaseHeldFile(HWND, UINT, UINT_PTR timer, DWORD) {
    if (heldByTimer != HFILE_ERROR) _lclose(heldByTimer);
    heldByTimer = HFILE_ERROR;
    KillTimer(nullptr, timer);
}

TEST_F(FileProbe, WaitEndsWhenATimerReleasesTheFile) {
    SeedFile("C:\\held.dll", "MZ");
    heldByTimer = _lopen("C:\\held.dll", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(heldByTimer, HFILE_ERROR);
    // 100 ms falls well inside the 5000 ms limit, so the first attempts meet a held file and a
    // later one succeeds.
    SetTimer(nullptr, 0, 100, ReleaseHeldFile);
    EXPECT_EQ(WaitForExclusiveOpen("C:\\held.dll", 5000), 1);
    EXPECT_EQ(heldByTimer, HFILE_ERROR);
}

using WindowPlacement = MachineTest;

// The expected corner is half the difference from a 1024 by 768 screen: (1024 - 1224) / 2 = -100
// and (768 - 868) / 2 = -50. The position is not clamped to zero and the size stays as it was.
TEST_F(WindowPlacement, LargerThanTheScreenGoesNegative) {
    HWND window = CreateWindowExA(0, "Static", "big", WS_POPUP, 0, 0, 1224, 868, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    CentreWindow(window);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.left, -100);
    EXPECT_EQ(rect.top, -50);
    EXPECT_EQ(rect.right - rect.left, 1224);
    DestroyWindow(window);
}

}  // namespace
