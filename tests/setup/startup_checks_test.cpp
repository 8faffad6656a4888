// The start-up checks: Windows version, access to the class registrations,
// a running product, the tray tool and the File Manager extension.
#include "setup/startup_checks.h"
#include "setup_fixture.h"

namespace {

using StartupChecks = SetupTest;

// The version and platform are set on the simulated machine as text; accepted is both the expected
// return value and the choice between no box and exactly one error box.
struct VersionCase {
    const char* version;
    const char* platform;
    int accepted;
};

class WindowsVersions : public SetupTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(WindowsVersions, AreAcceptedOrRefusedWith1052) {
    SetMachineSetting("machine", "version", GetParam().version);
    SetMachineSetting("machine", "platform", GetParam().platform);
    EXPECT_EQ(CheckWindowsVersion(nullptr), GetParam().accepted);
    std::vector<std::string> boxes = Boxes();
    if (GetParam().accepted) {
        EXPECT_TRUE(boxes.empty());
    } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(Contains(boxes[0], "\"text\":\"Kovalt cannot be installed under this version of Windows\""));
        EXPECT_TRUE(Contains(boxes[0], "\"caption\":\"Kovalt Setup\""));
        EXPECT_TRUE(Contains(boxes[0], "MB_ICONERROR"));
    }
}

// Major version 4 passes on platform 1 as well as 2, while 3.51 is refused on the same platform 2
// that accepts 4.0, so there the version decides.
INSTANTIATE_TEST_SUITE_P(Versions, WindowsVersions,
                         ::testing::Values(VersionCase{"3.51.1057", "2", 0}, VersionCase{"4.0.1381", "2", 1},
                                           VersionCase{"4.0.950", "1", 1}, VersionCase{"5.0.2195", "2", 1},
                                           VersionCase{"3.10.0", "0", 0}));

// The same place in two spellings: the fault calls take the full machine path, while the registry
// calls reach it through HKEY_CLASSES_ROOT, which shows Software\\Classes of the machine.
const char kClsid[] = "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID";
const char kProbeKey[] = "CLSID\\{00000000-0000-0000-0000-000000000000}";

TEST_F(StartupChecks, WritableRegistrationsLeaveNothingBehind) {
    EXPECT_EQ(HasLimitedAccess(), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kProbeKey));
    // Searches the text of the registry for the value's name, so a probe value left under another
    // key would be found too.
    EXPECT_FALSE(Contains(RegistryText(), "X13D5SY3FG7KV"));
}

// Counterpart of the read-only case below: a CLSID key that cannot be read gives 0, and only the
// one that refuses writing gives 1.
TEST_F(StartupChecks, UnreadableRegistrationsAreNotLimited) {
    winhost::testing::SetKeyFault(kClsid, winhost::testing::KeyFault::Unreadable);
    EXPECT_EQ(HasLimitedAccess(), 0);
}

TEST_F(StartupChecks, ReadOnlyRegistrationsAreLimited) {
    winhost::testing::SetKeyFault(kClsid, winhost::testing::KeyFault::ReadOnly);
    EXPECT_EQ(HasLimitedAccess(), 1);
}

// The probe value can be written but not removed, and that alone makes the access limited. The
// value is then still there with its text "0", which shows that the write had succeeded.
TEST_F(StartupChecks, ProbeValueThatCannotBeDeletedStays) {
    SeedRegistry("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000000}]\r\n");
    winhost::testing::SetValueNotDeletable(std::string(kClsid) + "\\{00000000-0000-0000-0000-000000000000}",
                                           "X13D5SY3FG7KV");
    EXPECT_EQ(HasLimitedAccess(), 1);
    HKEY probe = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kProbeKey, 0, KEY_READ, &probe), ERROR_SUCCESS);
    char value[8] = {};
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExA(probe, "X13D5SY3FG7KV", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, "0");
    RegCloseKey(probe);
}

TEST_F(StartupChecks, ProbeSubkeyThatExistedBeforeIsNeverDeleted) {
    // The probe subkey exists but its value cannot be written: the write
    // fails and the subkey, which is someone else's, stays.
    SeedRegistry("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000000}]\r\n");
    // The fault sits on the probe subkey and not on CLSID itself, so the failure comes from
    // writing the value and not from reaching the subkey.
    winhost::testing::SetKeyFault(std::string(kClsid) + "\\{00000000-0000-0000-0000-000000000000}",
                                  winhost::testing::KeyFault::ReadOnly);
    EXPECT_EQ(HasLimitedAccess(), 1);
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kProbeKey));
}

// The two windows stand one at a time, so each class name has to be enough by itself; the last
// check shows that the answer falls back to 0 once both are gone.
TEST_F(StartupChecks, EitherProductWindowCountsAsRunning) {
    EXPECT_EQ(IsProductRunning(), 0);
    HWND second = MakeTopLevelWindow("Kovalt2WClass");
    EXPECT_EQ(IsProductRunning(), 1);
    DestroyWindow(second);
    HWND first = MakeTopLevelWindow("KovaltWClass");
    EXPECT_EQ(IsProductRunning(), 1);
    DestroyWindow(first);
    EXPECT_EQ(IsProductRunning(), 0);
}

// The tray tool's window counts the commands it receives.
int trayCommands = 0;
// SetUp resets only the count, so this holds a value of the current test only once trayCommands
// has risen above 0.
WPARAM lastTrayCommand = 0;

// The tests read the count straight after SignalSnaptray and run no message loop of their own, so
// the command has to reach this procedure before that call returns.
LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        ++trayCommands;
        lastTrayCommand = wParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Provides a live tray window but neither the atom nor the registry value. Each test adds what its
// case needs, so that the missing piece is what stops the command.
class Snaptray : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        trayCommands = 0;
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = TrayWindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "KovaltTray";
        RegisterClassA(&windowClass);
        tray_ = CreateWindowExA(0, "KovaltTray", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(tray_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(tray_);
        SetupTest::TearDown();
    }
    // As the tray tool records it: its window handle as decimal text.
    void RecordHandle(const std::string& text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Brindlewood\\Kovalt\\Kovalt", &key), ERROR_SUCCESS);
        RegSetValueExA(key, "Snaptray Window Handle", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
        RegCloseKey(key);
    }
    // The pointer-sized number must lie within the range of LONG, or reading it back would
    // saturate instead of giving the handle.
    std::string HandleText() const { return std::to_string(reinterpret_cast<LONG_PTR>(tray_)); }

    HWND tray_ = nullptr;
};

TEST_F(Snaptray, RunningTrayToolReceivesCommandThree) {
    GlobalAddAtomA("Kovalt Snaptray Active");
    // Leading blanks and a trailing word are allowed around the number, as atol skips the former
    // and stops at the latter.
    RecordHandle("  " + HandleText() + " (tray)");
    EXPECT_EQ(GetSnaptrayWindow(), static_cast<LONG>(reinterpret_cast<LONG_PTR>(tray_)));
    SignalSnaptray();
    EXPECT_EQ(trayCommands, 1);
    // Compares the whole wParam, so the notification code in its high word must be 0 as well.
    EXPECT_EQ(lastTrayCommand, 3u);
}

TEST_F(Snaptray, NothingIsSentWithoutTheAtom) {
    RecordHandle(HandleText());
    SignalSnaptray();
    EXPECT_EQ(trayCommands, 0);
}

// The atom is present throughout, so only the handle stops the command: first there is no value,
// then a text without digits that reads as 0.
TEST_F(Snaptray, NothingIsSentForAMissingOrNonNumericHandle) {
    GlobalAddAtomA("Kovalt Snaptray Active");
    SignalSnaptray();
    EXPECT_EQ(trayCommands, 0);
    RecordHandle("tray");
    EXPECT_EQ(GetSnaptrayWindow(), 0);
    SignalSnaptray();
    EXPECT_EQ(trayCommands, 0);
}

// Converted, so many digits would saturate at a limit of LONG; the 0 shows that the overlong text
// never got as far as the conversion.
TEST_F(Snaptray, HandleTextLongerThanItsBufferReadsAsZero) {
    RecordHandle(HandleText() + std::string(40, '0'));
    EXPECT_EQ(GetSnaptrayWindow(), 0);
}

// File Manager: a window of its frame class that, on the reload message,
// would release the extension DLL.
class FileManager : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        SeedFile("C:\\Kovalt\\kvfm.dll", "MZ");
        WritePrivateProfileStringA("AddOns", "Kovalt", "C:\\Kovalt\\kvfm.dll", "winfile.ini");
    }
    // The default is empty too, so an entry that was removed and one that was set to nothing look
    // the same here.
    std::string AddOn() const {
        char value[MAX_PATH] = {};
        GetPrivateProfileStringA("AddOns", "Kovalt", "", value, MAX_PATH, "winfile.ini");
        return value;
    }
};

TEST_F(FileManager, NoEntryOrNotRunningChangesNothing) {
    // A null string deletes the entry, which gives the first case; the second has the entry again
    // but no File Manager window.
    WritePrivateProfileStringA("AddOns", "Kovalt", nullptr, "winfile.ini");
    EXPECT_EQ(UnloadFileManagerExtension(), 1);
    WritePrivateProfileStringA("AddOns", "Kovalt", "C:\\Kovalt\\kvfm.dll", "winfile.ini");
    EXPECT_EQ(UnloadFileManagerExtension(), 1);
    EXPECT_EQ(AddOn(), "C:\\Kovalt\\kvfm.dll");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileManager, RunningWithTheDllFreeUnloadsIt) {
    HWND frame = MakeTopLevelWindow("WFS_Frame");
    EXPECT_EQ(UnloadFileManagerExtension(), 1);
    EXPECT_EQ(AddOn(), "");
    EXPECT_TRUE(Boxes().empty());
    DestroyWindow(frame);
}

// The entry is removed even though the unloading fails with 0; a failed run does not put it back.
TEST_F(FileManager, DllHeldPastTwoSecondsShowsTheJoinedMessage) {
    HWND frame = MakeTopLevelWindow("WFS_Frame");
    // This hold denies others neither reading nor writing, so the DLL counts as in use merely by
    // being open.
    HFILE held = _lopen("C:\\Kovalt\\kvfm.dll", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(held, HFILE_ERROR);
    DWORD start = GetTickCount();
    EXPECT_EQ(UnloadFileManagerExtension(), 0);
    EXPECT_GE(GetTickCount() - start, 2000u);
    // Released before the ASSERT below, which would leave the test early and the file open.
    _lclose(held);
    EXPECT_EQ(AddOn(), "");
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // The transcript keeps its lines in JSON, so quotes and line breaks in the box's text are
    // matched in their escaped form.
    EXPECT_TRUE(Contains(boxes[0], "\"text\":\"The Kovalt installation procedure can not close the \\\"Kovalt File "
                                   "Manager Extension\\\" from your existing version of Kovalt.\\n\\nTo install this "
                                   "new version of Kovalt, please\\n\\n1) Close the File Manager"))
        << boxes[0];
    EXPECT_TRUE(Contains(boxes[0], "\"owner\":\"none\""));
    EXPECT_TRUE(Contains(boxes[0], "\"caption\":\"Kovalt Setup\""));
    DestroyWindow(frame);
}

}  // namespace
