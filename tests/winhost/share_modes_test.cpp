// Share modes hold between handles of different processes and of one
// process: a second process (winhost_hold_file) holds the file open while
// this one tries its own open.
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

}  // namespace
