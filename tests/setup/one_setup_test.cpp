// One setup at a time on a machine: a run that finds another setup's mark
// says so before it changes anything and ends; a run lets go of the mark
// when it ends.
#include <string>

#include "setup/setup_driver.h"
#include "setup_fixture.h"

namespace {

constexpr char kMark[] = "Global\\Kovalt Setup Running";

class OneSetup : public SetupTest {
protected:
    int Run() {
        ResetSetupState();
        return RunSetup(GetModuleHandleA(nullptr), "");
    }
    bool ShowedDialog() const {
        for (const std::string& line : winhost::testing::Transcript()) {
            if (Contains(line, "\"event\":\"dialog\"")) return true;
        }
        return false;
    }
};

TEST_F(OneSetup, MarkHeldElsewhereEndsTheRunBeforeAnyChange) {
    // Read-only class registrations: had the access probe run, it would
    // have ended the run with 1057.
    winhost::testing::SetKeyFault("HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID",
                                  winhost::testing::KeyFault::ReadOnly);
    HANDLE other = CreateMutexA(nullptr, FALSE, kMark);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(Run(), 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(Contains(boxes[0], "\"text\":\"Setup is already running.\\n\\nComplete or cancel the other Kovalt "
                                   "Setup before you run Setup again.\""))
        << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "\"caption\":\"Kovalt Setup\""));
    EXPECT_TRUE(Contains(boxes[0], "\"owner\":\"none\""));
    EXPECT_TRUE(Contains(boxes[0], "MB_ICONINFORMATION"));
    EXPECT_FALSE(ShowedDialog());
    CloseHandle(other);
}

TEST_F(OneSetup, RunLetsGoOfItsMarkWhenItEnds) {
    winhost::testing::ScriptUser({"click 2", "box ok", "click 2", "box ok"});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Run(), 0);
    int dialogs = 0;
    for (const std::string& line : winhost::testing::Transcript()) {
        if (Contains(line, "{\"event\":\"dialog\",\"id\":100,\"phase\":\"open\"}")) ++dialogs;
    }
    EXPECT_EQ(dialogs, 2);
    HANDLE mark = CreateMutexA(nullptr, FALSE, kMark);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mark);
}

}  // namespace
