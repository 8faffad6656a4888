// The shell-extension hand-over as the install-folder dialog runs it: which
// DLLs are waited for, what the dialog and the boxes show meanwhile, what is
// written into the install folder and the registry, and how the dialog ends.
// Other processes hold the DLLs open as a loaded shell extension would.
#include <sys/xattr.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "held_file.h"
#include "machine_fixture.h"
#include "resource.h"
#include "setup/setup_state.h"
#include "shellext/file_version.h"
#include "shellext/shell_extension.h"
#include "shown_to_user.h"
#include "win32.h"

namespace {

// Runs HandOverShellExtension inside the real install-folder dialog on a simulated machine and
// checks everything it leaves behind. A test seeds DLLs and registrations, holds some files open
// from this process or another, and calls RunHandOver, which keeps the transcript lines of that
// run. The helpers then turn those lines into dialog texts and boxes, and read the stub's bytes
// and times back from the install folder. SetupState is shared with the code under test, so the
// fixture must fill it before the dialog starts.
constexpr char kStub[] = "C:\\Kovalt\\KVSHLSTB.DLL";
constexpr char kWorker[] = "C:\\Kovalt\\kvshlex1.dll";
constexpr char kPleaseWait[] = "Please wait a moment while the Kovalt Shell Extension is unloaded.";
constexpr char kDefaultCaption[] = "Kovalt Setup";
// The dialog's result after the user answers Yes and the extension is turned off. It differs from
// IDOK, which the runs give that write the stub or keep one of the carried version.
constexpr int kEndedQuietly = 0;
// The dialog's result when the user answers No, when a sibling file is in use and when the stub
// cannot be created.
constexpr int kInstallationFailed = 1006;
// Messages from WM_APP upwards are left to applications, so this one cannot collide with a message
// the dialog manager sends.
constexpr UINT kRunHandOver = WM_APP + 1;
// In milliseconds: two minutes, well beyond the 16.5 seconds of waiting, so the files cannot come
// free during a run.
constexpr int kHoldThroughout = 120000;
// SETUP.EXE's last-write time: 1999-06-15 12:30:00.
constexpr WORD kSetupDate = ((1999 - 1980) << 9) | (6 << 5) | 15;
// The DOS format keeps hours from bit 11, minutes from bit 5 and two-second steps below: 12 * 2048
// + 30 * 32 = 25536.
constexpr WORD kSetupTime = (12 << 11) | (30 << 5);
// An earlier installation's time stamps: 1998-02-01 08:00:00.
constexpr WORD kOldDate = ((1998 - 1980) << 9) | (2 << 5) | 1;
constexpr WORD kOldTime = 8 << 11;

// The old shell extension's registrations, and a key of the product that is
// not one of them.
constexpr char kOldRegistrations[] =
    "[HKEY_CLASSES_ROOT\\CLSID\\{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}\\InProcServer32]\r\n"
    "@=\"C:\\\\Kovalt\\\\kvshlex1.dll\"\r\n"
    "[HKEY_CLASSES_ROOT\\*\\shellex\\ContextMenuHandlers\\Kovalt]\r\n"
    "@=\"{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}\"\r\n"
    "[HKEY_CLASSES_ROOT\\Kovalt\\shell\\open\\command]\r\n"
    "@=\"C:\\\\Kovalt\\\\KOVALT32.EXE %1\"\r\n";
// These two must disappear when the user answers Yes and stay on No. kProductKey belongs to the
// product itself and has to outlast the removal.
constexpr char kOldClassKey[] = "CLSID\\{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}";
constexpr char kOldMenuKey[] = "*\\shellex\\ContextMenuHandlers\\Kovalt";
constexpr char kProductKey[] = "Kovalt\\shell\\open\\command";
constexpr char kSettingsKey[] = "Software\\Brindlewood\\Kovalt\\fm";

// Nothing here ends the dialog, so HandOverShellExtension has to do it on every path; otherwise
// the modal loop would go on and DialogBoxParamA would not return.
INT_PTR CALLBACK HandOverProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // As from the OK handler: inside the dialog's own modal loop.
        PostMessageA(dialog, kRunHandOver, 0, 0);
        return TRUE;
    case kRunHandOver:
        HandOverShellExtension(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

// Joins the two 32-bit halves into one number, so that times compare as a whole and a failure
// prints a single value.
uint64_t Value(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

FILETIME FromDos(WORD date, WORD time) {
    FILETIME result{};
    // An ASSERT cannot stand in a function that returns a value. After a failed conversion the
    // test goes on with the zeroed time, already marked as failed.
    EXPECT_TRUE(DosDateTimeToFileTime(date, time, &result));
    return result;
}

std::string ReadBuiltDll(const char* kind) {
    std::ifstream in(std::string(KOVALT_TEST_DLLS) + "/" + kind + "/KVSHLSTB.DLL", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A missing or unopened file would give an empty string, which could pass for a DLL without a
    // version; the size check reports it instead.
    EXPECT_GT(bytes.str().size(), 512u) << kind;
    return bytes.str();
}

// The stub DLL as the program carries it.
std::string CarriedStub() {
    HMODULE program = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(program, "KV_SHL", "KVSHLEXT");
    EXPECT_NE(resource, nullptr);
    if (resource == nullptr) return "";
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(program, resource)));
    // Copied by size and not as a C string, since a DLL's bytes contain zeros.
    return std::string(bytes, SizeofResource(program, resource));
}

std::string Stars(int count) { return std::string(static_cast<size_t>(count), '*'); }

// A file this process holds open (not exclusively) until the timer that
// releases it fires; the timer can fire only while the queue is drained.
HFILE heldUntilTimer = HFILE_ERROR;

// Windows timers repeat until they are killed, so the callback ends its own. Setting the handle
// back to HFILE_ERROR keeps TearDown from closing the same file a second time.
void CALLBACK ReleaseHeldFile(HWND, UINT, UINT_PTR timer, DWORD) {
    if (heldUntilTimer != HFILE_ERROR) _lclose(heldUntilTimer);
    heldUntilTimer = HFILE_ERROR;
    KillTimer(nullptr, timer);
}

class HandOver : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        lstrcpynA(SetupState.caption, kDefaultCaption, kCaptionSize);
        UseInstallFolder("C:\\Kovalt");
        SetupState.setupExeTime = FromDos(kSetupDate, kSetupTime);
        heldUntilTimer = HFILE_ERROR;
    }
    void TearDown() override {
        // Still open if the dialog ended before the timer fired.
        if (heldUntilTimer != HFILE_ERROR) _lclose(heldUntilTimer);
        heldUntilTimer = HFILE_ERROR;
        MachineTest::TearDown();
    }

    // Makes folder the install folder, created as the dialog creates it.
    void UseInstallFolder(const char* folder) {
        // The folder is kept with and without its trailing backslash, and both must name the same
        // place, so they are set together.
        lstrcpynA(SetupState.installFolder, folder, kPathSize);
        wsprintfA(SetupState.installFolderSlash, "%s\\", folder);
        std::filesystem::create_directories(Host(folder));
    }

    // Runs the hand-over in the install-folder dialog; answers the dialog's
    // result and keeps what the run showed.
    INT_PTR RunHandOver() {
        // The transcript keeps growing through a test, and some tests run the dialog several times
        // in a loop. Remembering its length first lets shown_ hold only the lines of this run.
        size_t before = winhost::testing::Transcript().size();
        INT_PTR result =
            DialogBoxParamA(SetupState.instance, MAKEINTRESOURCEA(IDD_INSTALLDIR), nullptr, HandOverProcedure, 0);
        std::vector<std::string> lines = winhost::testing::Transcript();
        shown_.assign(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        return result;
    }

    std::vector<TextChange> ShownTexts() const { return TextChanges(shown_); }
    std::vector<ShownBox> ShownBoxes() const { return Boxes(shown_); }

    // The texts of the please-wait display: the notice, the emptied prompt
    // and one star more for each second that passed in vain.
    static std::vector<std::string> WaitingTexts(int stars) {
        // Each text is preceded by its control's number. With two stars the list is the notice in
        // 106, then 107 as empty, "*" and "**".
        std::vector<std::string> texts = {"106 " + std::string(kPleaseWait), "107 "};
        for (int count = 1; count <= stars; ++count) texts.push_back("107 " + Stars(count));
        return texts;
    }
    // Gives the changes in the same form as WaitingTexts, in the order they were shown, and checks
    // on the way that they belong to the install-folder dialog and to no other.
    std::vector<std::string> DialogTexts() const {
        std::vector<std::string> texts;
        for (const TextChange& change : ShownTexts()) {
            EXPECT_EQ(change.dialog, IDD_INSTALLDIR);
            texts.push_back(std::to_string(change.id) + " " + change.text);
        }
        return texts;
    }

    // Gives the file the old time stamps on purpose: a later rewrite shows in the write time even
    // if the bytes came out the same.
    void SeedDll(const char* path, const std::string& bytes) {
        SeedFile(path, bytes);
        FILETIME old = FromDos(kOldDate, kOldTime);
        HFILE file = _lopen(path, OF_READWRITE);
        ASSERT_NE(file, HFILE_ERROR);
        // HFILE is a plain int, so it is widened to pointer size before it is turned into the
        // HANDLE that SetFileTime takes.
        EXPECT_TRUE(SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), &old, &old, &old));
        _lclose(file);
    }

    // Holds path open in this process until a timer fires after milliseconds.
    void HoldUntilTimer(const char* path, UINT milliseconds) {
        heldUntilTimer = _lopen(path, OF_READ | OF_SHARE_DENY_NONE);
        ASSERT_NE(heldUntilTimer, HFILE_ERROR);
        // Without a window the timer's messages go to this thread's queue. The file therefore
        // comes free only if the hand-over dispatches messages while it waits, which these tests
        // check along with the wait itself.
        ASSERT_NE(SetTimer(nullptr, 0, milliseconds, ReleaseHeldFile), 0u);
    }

    // On failure the caller gets zeroed data, so its time comparisons fail as well instead of
    // reading stale values.
    WIN32_FIND_DATAA Found(const char* path) const {
        WIN32_FIND_DATAA data{};
        HANDLE search = FindFirstFileA(path, &data);
        EXPECT_NE(search, INVALID_HANDLE_VALUE) << path;
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        return data;
    }

    // The stub in the install folder carries the carried bytes and SETUP.EXE's
    // time as its creation (where the host keeps one), access and write time.
    void ExpectStubWritten() {
        // The times first: reading the bytes moves the host's access time.
        WIN32_FIND_DATAA data = Found(kStub);
        uint64_t setupTime = Value(SetupState.setupExeTime);
        if (HostKeepsCreationTimes()) {
            EXPECT_EQ(Value(data.ftCreationTime), setupTime);
        }
        EXPECT_EQ(Value(data.ftLastAccessTime), setupTime);
        EXPECT_EQ(Value(data.ftLastWriteTime), setupTime);
        EXPECT_EQ(ReadHostFile(Host(kStub)), CarriedStub());
    }

    // Reading the bytes first does no harm here, unlike in ExpectStubWritten, because only the
    // write time is compared afterwards.
    void ExpectUntouched(const char* path, const std::string& bytes) {
        EXPECT_EQ(ReadHostFile(Host(path)), bytes);
        EXPECT_EQ(Value(Found(path).ftLastWriteTime), Value(FromDos(kOldDate, kOldTime)));
    }

    // The creation time lives in a user extended attribute, which not every
    // host file system holds.
    bool HostKeepsCreationTimes() const {
        std::string probe = MachineFolder() + "/attribute-probe";
        // The temporary stream closes at the end of the statement, so the file exists when the
        // attribute is set on it.
        std::ofstream(probe) << "probe";
        return setxattr(probe.c_str(), "user.winhost.probe", "1", 1, 0) == 0;
    }

    static bool KeyExists(HKEY root, const char* path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
        RegCloseKey(key);
        return true;
    }

    std::vector<std::string> shown_;
};

TEST_F(HandOver, WithNeitherDllTheStubIsWrittenWithSetupsTimeWithoutWaiting) {
    EXPECT_EQ(RunHandOver(), IDOK);
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_TRUE(ShownBoxes().empty());
    ExpectStubWritten();
}

// The version decides, not the contents. The stub is also held open, so a hand-over that wanted to
// replace it would have to wait and would show the notice.
TEST_F(HandOver, InstalledStubOfTheCarriedVersionIsLeftAloneEvenWhileInUse) {
    // Other bytes than the carried ones, but the same file version.
    std::string installed = CarriedStub() + "left by an earlier installation";
    SeedDll(kStub, installed);
    HFILE inUse = _lopen(kStub, OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(inUse, HFILE_ERROR);

    EXPECT_EQ(RunHandOver(), IDOK);
    _lclose(inUse);
    EXPECT_TRUE(ShownTexts().empty());
    EXPECT_TRUE(ShownBoxes().empty());
    ExpectUntouched(kStub, installed);
}

// The stub stays open for the whole run, so waiting for it would add stars. The worker is let go
// after one second, before the first star is due at 1.5 seconds, which leaves the notice and the
// emptied prompt only.
TEST_F(HandOver, BesideAnInstalledStubOfTheCarriedVersionOnlyTheWorkerIsWaitedFor) {
    std::string installed = CarriedStub();
    SeedDll(kStub, installed);
    HFILE stubInUse = _lopen(kStub, OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(stubInUse, HFILE_ERROR);
    SeedFile(kWorker, "worker");
    // Free again within the first second after the first half second.
    HoldUntilTimer(kWorker, 1000);

    EXPECT_EQ(RunHandOver(), IDOK);
    _lclose(stubInUse);
    EXPECT_EQ(DialogTexts(), WaitingTexts(0));
    EXPECT_TRUE(ShownBoxes().empty());
    ExpectUntouched(kStub, installed);
}

TEST_F(HandOver, OutdatedStubIsWaitedForAndRewritten) {
    struct Case {
        const char* name;
        std::string installed;
    };
    // A DLL without a version resource reads as version 0, so it differs from the carried stub
    // just as the older one does.
    const Case cases[] = {
        {"another version", ReadBuiltDll("older")},
        {"no version resource", ReadBuiltDll("unversioned")},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Puts the outdated bytes and old times back, so the second case cannot pass on the stub
        // that the first one wrote.
        SeedDll(kStub, test.installed);
        HoldUntilTimer(kStub, 1000);

        EXPECT_EQ(RunHandOver(), IDOK);
        EXPECT_EQ(DialogTexts(), WaitingTexts(0));
        EXPECT_TRUE(ShownBoxes().empty());
        ExpectStubWritten();
    }
}

TEST_F(HandOver, WorkerHeldForThreeSecondsByAnotherProcessCostsTwoStars) {
    SeedFile(kWorker, "worker");
    HeldFile worker(BinaryPath("winhost_hold_file"), kWorker, OF_READ | OF_SHARE_DENY_NONE, 3000);
    // The other process must have the file open before the run starts, or the hand-over could find
    // it free and show nothing.
    ASSERT_EQ(worker.Status(), "ready");
    DWORD start = GetTickCount();

    EXPECT_EQ(RunHandOver(), IDOK);
    DWORD elapsed = GetTickCount() - start;
    // Half a second passes first, then a star follows each full second in vain: at 1.5 and 2.5
    // seconds. The worker comes free at about 3 seconds, before a third star.
    EXPECT_EQ(DialogTexts(), WaitingTexts(2));
    EXPECT_TRUE(ShownBoxes().empty());
    // Less than the 3000 of the hold, because the other process began to hold the file before the
    // start was taken.
    EXPECT_GE(elapsed, 2500u);
    EXPECT_LT(elapsed, 3500u);
    ExpectStubWritten();
}

// The one run of the whole wait on the real clock.
TEST_F(HandOver, DllsInUseThroughoutAskAfterSixteenAndAHalfSecondsAndYesTurnsTheExtensionOff) {
    SeedRegistry(kOldRegistrations);
    std::string installed = ReadBuiltDll("older");
    SeedDll(kStub, installed);
    SeedFile(kWorker, "worker");
    HeldFile stub(BinaryPath("winhost_hold_file"), kStub, OF_READ | OF_SHARE_DENY_NONE, kHoldThroughout);
    HeldFile worker(BinaryPath("winhost_hold_file"), kWorker, OF_READ | OF_SHARE_DENY_NONE, kHoldThroughout);
    ASSERT_EQ(stub.Status(), "ready");
    ASSERT_EQ(worker.Status(), "ready");
    DWORD askedAt = 0;
    // Waits other than boxes are passed over, so the dialog goes on undisturbed; at a box the tick
    // is noted before the answer is given.
    winhost::testing::ScriptUserCallback([&askedAt](const winhost::testing::UserWait& wait) {
        if (wait.kind != winhost::testing::UserWait::Kind::Box) return std::string("pass");
        askedAt = GetTickCount();
        return std::string("box yes");
    });
    DWORD start = GetTickCount();

    EXPECT_EQ(RunHandOver(), kEndedQuietly);
    // Half a second and sixteen full ones make 16500 milliseconds. The last of those seconds leads
    // to the question and not to a star, which is why only fifteen stars are expected.
    EXPECT_GE(askedAt - start, 16500u);
    EXPECT_LT(askedAt - start, 18000u);
    EXPECT_EQ(DialogTexts(), WaitingTexts(15));
    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].owner, "100");
    EXPECT_EQ(boxes[0].caption, kDefaultCaption);
    // A reverse search limited to position 0 answers 0 only if the text begins with these words,
    // so the rest of the message stays open.
    EXPECT_EQ(boxes[0].text.rfind("Setup can not close the \"Kovalt Shell Extension\" from your existing version", 0),
              0u)
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("If you choose \"No\", Setup will exit"), std::string::npos);
    EXPECT_EQ(boxes[0].style, "[\"MB_YESNO\",\"MB_ICONERROR\"]");
    EXPECT_EQ(boxes[0].answer, "yes");
    EXPECT_EQ(boxes[1].owner, "100");
    EXPECT_EQ(boxes[1].text.rfind("\nKovalt's Shell Extension has been temporarily turned off.", 0), 0u)
        << boxes[1].text;
    EXPECT_NE(boxes[1].text.find("will automatically be turned on when you are done.\n"), std::string::npos);
    EXPECT_EQ(boxes[1].style, "[\"MB_OK\",\"MB_ICONINFORMATION\"]");

    HKEY settings = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &settings), ERROR_SUCCESS);
    char data[8] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    EXPECT_EQ(RegQueryValueExA(settings, "shlExt", nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(settings);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The text "0" and its terminator: the setting is stored as a string, not as a number.
    EXPECT_EQ(size, 2u);
    EXPECT_STREQ(data, "0");
    // Yes removes the old extension's class and menu registrations, while the product's own
    // command beside them remains.
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kOldClassKey));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kOldMenuKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kProductKey));
    stub.Release();
    ExpectUntouched(kStub, installed);
}

TEST_F(HandOver, DllsInUseThroughoutAndNoLeavesEverythingAndFails) {
    SeedRegistry(kOldRegistrations);
    std::string installed = ReadBuiltDll("older");
    SeedDll(kStub, installed);
    SeedFile(kWorker, "worker");
    HeldFile stub(BinaryPath("winhost_hold_file"), kStub, OF_READ | OF_SHARE_DENY_NONE, kHoldThroughout);
    HeldFile worker(BinaryPath("winhost_hold_file"), kWorker, OF_READ | OF_SHARE_DENY_NONE, kHoldThroughout);
    ASSERT_EQ(stub.Status(), "ready");
    ASSERT_EQ(worker.Status(), "ready");
    winhost::testing::ScriptUser({"box no"});
    // The waits count their seconds by the tick count; here it runs ten
    // times faster than the host's clock.
    winhost::testing::RunClockFaster(10);

    // At ten times the speed the 16.5 seconds take about 1.65 on the host's clock. The texts are
    // compared as before, but no elapsed time is.
    EXPECT_EQ(RunHandOver(), kInstallationFailed);
    EXPECT_EQ(DialogTexts(), WaitingTexts(15));
    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Setup can not close the \"Kovalt Shell Extension\"", 0), 0u) << boxes[0].text;
    EXPECT_EQ(boxes[0].style, "[\"MB_YESNO\",\"MB_ICONERROR\"]");
    EXPECT_EQ(boxes[0].answer, "no");
    // After No nothing may have been prepared for turning the extension off: the settings key is
    // not even created, and both registrations are still there.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kSettingsKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kOldClassKey));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kOldMenuKey));
    stub.Release();
    ExpectUntouched(kStub, installed);
}

TEST_F(HandOver, SiblingInUseIsReportedByItsBareName) {
    struct Case {
        const char* folder;
        std::vector<const char*> free;
        std::vector<const char*> readOnly;
        std::vector<const char*> held;
        const char* reported;
    };
    // A read-only file is reported like a held one, though nobody has it open: kvsnap.exe in the
    // first case. In the second the read-only kvcab3.dll goes unmentioned and the held kvbld32.exe
    // is named.
    const Case cases[] = {
        {"C:\\ReadOnly", {"kovalt32.exe"}, {"kvsnap.exe"}, {}, "kvsnap.exe"},
        {"C:\\Held", {"kovalt32.exe", "kvsnap.exe"}, {"kvcab3.dll"}, {"kvbld32.exe"}, "kvbld32.exe"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.folder);
        UseInstallFolder(test.folder);
        std::string folder = std::string(test.folder) + "\\";
        for (const char* name : test.free) SeedFile((folder + name).c_str(), "free");
        for (const char* name : test.readOnly) {
            // Attribute 1 creates the file read-only, so later attempts to open it for writing
            // fail even after this handle is closed.
            HFILE file = _lcreat((folder + name).c_str(), 1);
            ASSERT_NE(file, HFILE_ERROR);
            _lclose(file);
        }
        std::vector<HFILE> held;
        for (const char* name : test.held) {
            SeedFile((folder + name).c_str(), "held");
            held.push_back(_lopen((folder + name).c_str(), OF_READ | OF_SHARE_DENY_NONE));
            ASSERT_NE(held.back(), HFILE_ERROR);
        }

        EXPECT_EQ(RunHandOver(), kInstallationFailed);
        // Closed before the ASSERT below, which could leave the test with the files still open.
        for (HFILE file : held) _lclose(file);
        std::vector<ShownBox> boxes = ShownBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].owner, "100");
        EXPECT_EQ(boxes[0].caption, kDefaultCaption);
        EXPECT_EQ(boxes[0].text, "The file " + std::string(test.reported) +
                                     " is in use, possibly by another user. That user must log off before you can "
                                     "install Kovalt.");
        EXPECT_EQ(boxes[0].style, "[\"MB_OK\",\"MB_ICONERROR\"]");
        // The siblings are checked before the stub is written, so a refusal leaves no new DLL in
        // the folder.
        EXPECT_FALSE(HostExists(Host((folder + "KVSHLSTB.DLL").c_str())));
    }
}

TEST_F(HandOver, StubThatCannotBeCreatedFailsWith1054) {
    // The install folder has gone by the time the stub is written.
    lstrcpynA(SetupState.installFolder, "C:\\Gone", kPathSize);
    // Both spellings are set by hand, since UseInstallFolder would create the folder that has to
    // be missing here.
    lstrcpynA(SetupState.installFolderSlash, "C:\\Gone\\", kPathSlashSize);

    EXPECT_EQ(RunHandOver(), kInstallationFailed);
    std::vector<ShownBox> boxes = ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, "100");
    EXPECT_EQ(boxes[0].caption, kDefaultCaption);
    EXPECT_EQ(boxes[0].text, "Setup cannot create the shell extension file for this version of Kovalt");
    EXPECT_EQ(boxes[0].style, "[\"MB_OK\",\"MB_ICONERROR\",\"MB_TASKMODAL\"]");
    // No DLL exists under the missing folder, so the run gets to the writing without a wait.
    EXPECT_TRUE(ShownTexts().empty());
}

TEST_F(HandOver, FileVersionThatCannotBeReadIsZero) {
    SeedFile("C:\\Kovalt\\plain.dll", ReadBuiltDll("unversioned"));
    // Filled with other numbers first, so the zeros below can only come from the call, which
    // clears the version even when it answers 0.
    FileVersion version = {0x12345678, 0x9abcdef0};
    EXPECT_EQ(ReadFileVersion("C:\\Kovalt\\plain.dll", &version), 0);
    EXPECT_EQ(version.mostSignificant, 0u);
    EXPECT_EQ(version.leastSignificant, 0u);

    SeedFile("C:\\Kovalt\\older.dll", ReadBuiltDll("older"));
    EXPECT_EQ(ReadFileVersion("C:\\Kovalt\\older.dll", &version), 1);
    // Each half packs two 16-bit parts: 0x00010000 is 1.0 and 0x00130007 is 19.7, which together
    // give version 1.0.19.7.
    EXPECT_EQ(version.mostSignificant, 0x00010000u);
    EXPECT_EQ(version.leastSignificant, 0x00130007u);
}

}  // namespace
