// The companion files: checked against SETUP.EXE's time, sized for the
// Meter, and copied with progress, cancel and their time stamp.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/companion_files.h"
#include "machine_fixture.h"
#include "resource.h"
#include "setup/setup_state.h"
#include "ui/progress_window.h"
#include "util/util.h"

namespace fs = std::filesystem;

namespace {

// Exercises the estimate and copy passes over the companion files, and the single-file copy and
// error report beneath them. The fixture builds a distribution folder, an install folder and a
// live progress window, and fills the global SetupState that the copying code reads and updates.
// Tests then change one file, time or limit, call the code and check its result code, the boxes in
// the transcript, the installed bytes and the byte counters. The order of the names matters:
// README.TXT is handled first and KOVALT.TXT second, which the failure and cancel tests rely on.
constexpr const char* kCompanions[] = {"README.TXT", "KOVALT.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                                       "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};

// SETUP.EXE's last-write time in the tests: 2026-12-01 12:00:00.1234567 UTC.
constexpr FILETIME kSetupTime = {0x6B7FF8C7u, 0x01DC62B5u};
// The time given to the copies.
constexpr FILETIME kCopyTime = {0x12345678u, 0x01DC6000u};

// Puts the setup in the state it has just before the companions are copied. SetupState is global,
// so it is reset for every test and then filled again.
class CompanionFiles : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
        lstrcpyA(SetupState.sourceFolder, "C:\\DIST\\");
        lstrcpyA(SetupState.installFolderSlash, "C:\\Kovalt\\");
        fs::create_directories(Host("C:\\Kovalt"));
        // The two times differ on purpose: a copy that merely kept its source's stamp would be
        // told apart from one stamped with copyFileTime.
        SetupState.setupExeTime = kSetupTime;
        SetupState.copyFileTime = kCopyTime;
        for (const char* name : kCompanions) Seed(name, std::string("text of ") + name);
        // The window class must exist before the dialog is created, since a dialog template with a
        // control of an unknown class fails to open.
        RegisterMeterClass(SetupState.instance);
        SetupState.progressWindow =
            CreateDialogParamA(SetupState.instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
        ShowWindow(SetupState.progressWindow, SW_SHOW);
        // Starts the meter at zero, so that later positions count the steps made by the test.
        SendDlgItemMessageA(SetupState.progressWindow, ID_METER, MTM_SETPOS, 0, 0);
    }
    void TearDown() override {
        DestroyWindow(SetupState.progressWindow);
        MachineTest::TearDown();
    }

    // A file of the distribution folder with SETUP.EXE's time, or another.
    void Seed(const std::string& name, const std::string& content, FILETIME time = kSetupTime) {
        std::string path = "C:\\DIST\\" + name;
        SeedFile(path.c_str(), content);
        // The stamp is set after the content is written, because writing would move the last-write
        // time again.
        HFILE file = _lopen(path.c_str(), OF_READWRITE);
        // A fatal assertion only leaves this function; the calling test goes on.
        ASSERT_NE(file, HFILE_ERROR);
        // An HFILE is a handle held in an int, so it is widened through LONG_PTR before the cast
        // to a pointer type.
        SetFileTime(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(file)), nullptr, nullptr, &time);
        _lclose(file);
    }
    std::string Installed(const std::string& name) { return ReadHostFile(Host(("C:\\Kovalt\\" + name).c_str())); }
    FILETIME InstalledTime(const std::string& name) {
        WIN32_FIND_DATAA found = {};
        HANDLE search = FindFirstFileA(("C:\\Kovalt\\" + name).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        // A missing file gives the zero time, which equals neither of the two test times.
        return found.ftLastWriteTime;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        // The lines are raw JSON, so the texts expected in the tests carry doubled backslashes.
        for (const std::string& line : winhost::testing::Transcript()) {
            if (line.find("\"event\":\"box\"") != std::string::npos) boxes.push_back(line);
        }
        return boxes;
    }
    LRESULT MeterPosition() { return SendDlgItemMessageA(SetupState.progressWindow, ID_METER, MTM_GETPOS, 0, 0); }
};

bool SameTime(const FILETIME& left, const FILETIME& right) {
    return left.dwLowDateTime == right.dwLowDateTime && left.dwHighDateTime == right.dwHighDateTime;
}

TEST_F(CompanionFiles, EstimateAddsEverySize) {
    // Starting from 5 shows that the estimate adds to the total and does not replace it. The seven
    // texts hold 7 * 8 + 73 = 129 bytes, so 134 is expected.
    SetupState.companionBytes = 5;
    EXPECT_EQ(CopyCompanionFiles(nullptr, kCompanionModeEstimate), 1);
    DWORD expected = 5;
    for (const char* name : kCompanions) expected += static_cast<DWORD>(std::string("text of ").size() + std::strlen(name));
    EXPECT_EQ(SetupState.companionBytes, expected);
    // The estimate pass must not write anything.
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\README.TXT")));
}

TEST_F(CompanionFiles, CopyCopiesEveryFileWithTheInstallTime) {
    EXPECT_EQ(CopyCompanionFiles(SetupState.progressWindow, kCompanionModeCopy), 1);
    for (const char* name : kCompanions) {
        EXPECT_EQ(Installed(name), std::string("text of ") + name);
        EXPECT_TRUE(SameTime(InstalledTime(name), kCopyTime)) << name;
    }
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(CompanionFiles, MissingSecondRowIsNamedAndOnlyTheFirstSizeAdded) {
    fs::remove(Host("C:\\DIST\\KOVALT.TXT"));
    EXPECT_EQ(CopyCompanionFiles(nullptr, kCompanionModeEstimate), 0);
    // README.TXT's 18 bytes were added before the missing second file ended the pass; the total is
    // not rolled back.
    EXPECT_EQ(SetupState.companionBytes, std::string("text of README.TXT").size());
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"text\":\"Cannot find required file KOVALT.TXT.  Please verify that the file exists on "
                            "the installation disk.\""),
              std::string::npos)
        << boxes[0];
    EXPECT_NE(boxes[0].find("MB_ICONERROR"), std::string::npos);
}

TEST_F(CompanionFiles, TimeStampOffBy100NanosecondsIsRefused) {
    FILETIME close = kSetupTime;
    // The low word counts units of 100 nanoseconds, and adding one does not carry into the high
    // word. The comparison is exact, with no tolerance.
    close.dwLowDateTime += 1;
    Seed("VENDOR.TXT", "text of VENDOR.TXT", close);
    EXPECT_EQ(CopyCompanionFiles(nullptr, kCompanionModeEstimate), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("\"text\":\"Date/time stamp on the file VENDOR.TXT does not match the date/time stamp "
                              "on SETUP.EXE.\""),
              std::string::npos);
}

TEST_F(CompanionFiles, CompressedFileCountsItsExpandedSizeAndIsCopiedUnchanged) {
    // An SZDD header is 8 signature bytes, a mode, a character and the expanded size, low byte
    // first: 10 27 00 00 is 0x2710, or 10000. The literal is split before the A so that it is not
    // read as part of the hex escape, and the length 24 is given because of the embedded zeros.
    std::string szdd("SZDD\x88\xF0\x27\x33" "A\0" "\x10\x27\0\0" "compressed", 24);
    Seed("ORDER.TXT", szdd);
    EXPECT_EQ(GetExpandedSize("C:\\DIST\\ORDER.TXT", 7), 10000u);
    // The second argument is the fallback, returned for a file that is not compressed and for one
    // that cannot be opened.
    EXPECT_EQ(GetExpandedSize("C:\\DIST\\README.TXT", 7), 7u);
    EXPECT_EQ(GetExpandedSize("C:\\DIST\\MISSING.TXT", 7), 7u);
    EXPECT_EQ(CopyCompanionFiles(SetupState.progressWindow, kCompanionModeCopy), 1);
    EXPECT_EQ(Installed("ORDER.TXT"), szdd);
}

class CopySizes : public CompanionFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(CopySizes, AreCopiedWholeAndStamped) {
    std::string content(GetParam(), 'k');
    // The alphabet does not divide the block size: 15360 % 26 is 20, so the second block starts
    // with 'u' and a lost or repeated block changes the content.
    for (size_t at = 0; at < content.size(); ++at) content[at] = static_cast<char>('a' + at % 26);
    Seed("README.TXT", content);
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 0);
    // Compared inside EXPECT_TRUE so that a failure does not print tens of thousands of
    // characters.
    EXPECT_TRUE(Installed("README.TXT") == content);
    EXPECT_TRUE(SameTime(InstalledTime("README.TXT"), kCopyTime));
}

// Empty, a single byte, exactly one block of 15360, exactly two, and two blocks with a remainder
// of 9280.
INSTANTIATE_TEST_SUITE_P(Blocks, CopySizes, ::testing::Values(0u, 1u, 15360u, 30720u, 40000u));

TEST_F(CompanionFiles, ExistingDestinationIsOverwritten) {
    // Longer than the new content, so a destination that was not truncated would show its old
    // tail.
    SeedFile("C:\\Kovalt\\README.TXT", std::string(50000, 'x'));
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 0);
    EXPECT_EQ(Installed("README.TXT"), "text of README.TXT");
}

TEST_F(CompanionFiles, MeterMovesOncePer10240BytesAndCarriesOn) {
    // The blocks are 15360 and 9640 bytes. The first passes 10240, so the meter moves once and
    // bytesReported becomes 15360, not 10240; the second is 9640 further on and moves nothing.
    Seed("README.TXT", std::string(25000, 'r'));
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 0);
    EXPECT_EQ(SetupState.bytesCopied, 25000u);
    EXPECT_EQ(SetupState.bytesReported, 15360u);
    EXPECT_EQ(MeterPosition(), 1);
    // These 600 bytes bring the distance to 25600 - 15360 = 10240, exactly the threshold, which
    // counts. The remainder therefore carries over from one file to the next.
    Seed("KOVALT.TXT", std::string(600, 'k'));
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\KOVALT.TXT", "C:\\Kovalt\\KOVALT.TXT"), 0);
    EXPECT_EQ(SetupState.bytesCopied, 25600u);
    EXPECT_EQ(SetupState.bytesReported, 25600u);
    EXPECT_EQ(MeterPosition(), 2);
}

TEST_F(CompanionFiles, CancelBeforeAFileStopsAfterItsFirstBlock) {
    Seed("README.TXT", std::string(40000, 'r'));
    // The cancel is confirmed in the drain before the first file.
    winhost::testing::ScriptUser({"click 2", "box yes"});
    EXPECT_EQ(CopyCompanionFiles(SetupState.progressWindow, kCompanionModeCopy), 0);
    EXPECT_EQ(SetupState.cancelRequested, 1);
    // The request is already set when the copy begins, but it takes effect only after a block, so
    // one block is written and still stamped.
    EXPECT_EQ(Installed("README.TXT").size(), 15360u);
    EXPECT_TRUE(SameTime(InstalledTime("README.TXT"), kCopyTime));
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\KOVALT.TXT")));
}

TEST_F(CompanionFiles, SourceThatCannotBeOpenedGives1017) {
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\MISSING.TXT", "C:\\Kovalt\\MISSING.TXT"), 1017);
    EXPECT_EQ(ReportCopyError(1017, "C:\\DIST\\MISSING.TXT", "C:\\Kovalt\\MISSING.TXT"), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    // The box belongs to the progress window, dialog 300.
    EXPECT_NE(Boxes()[0].find("\"owner\":300"), std::string::npos) << Boxes()[0];
    EXPECT_NE(Boxes()[0].find("\"text\":\"Cannot open C:\\\\DIST\\\\MISSING.TXT\""), std::string::npos);
}

TEST_F(CompanionFiles, NoMemoryForTheBufferGives1017) {
    winhost::testing::FailAllocation(1);
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 1017);
    // The failed allocation must leave no destination behind and no open handle on the source; the
    // exclusive open would fail if one remained.
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\README.TXT")));
    EXPECT_EQ(CanOpenExclusive("C:\\DIST\\README.TXT"), 1);
}

TEST_F(CompanionFiles, DestinationThatCannotBeCreatedGives1018) {
    SeedFile("C:\\Kovalt\\README.TXT", "locked");
    // An existing file without write permission cannot be opened for writing. This needs an
    // ordinary user, as root is not held back by permission bits.
    fs::permissions(Host("C:\\Kovalt\\README.TXT"), fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 1018);
    EXPECT_EQ(ReportCopyError(1018, "C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 0);
    EXPECT_NE(Boxes()[0].find("\"text\":\"Cannot open C:\\\\Kovalt\\\\README.TXT for writing\""), std::string::npos);
}

// The distribution folder reached by another name as the install folder:
// each destination is its own source, which is never cut to nothing.
class SourceAsDestination : public CompanionFiles, public ::testing::WithParamInterface<const char*> {};

TEST_P(SourceAsDestination, IsRefusedWith1018AndKeepsItsBytes) {
    lstrcpyA(SetupState.installFolderSlash, GetParam());
    EXPECT_EQ(CopyCompanionFiles(SetupState.progressWindow, kCompanionModeCopy), 0);
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("for writing"), std::string::npos) << boxes[0];
    // Opening a destination for creation would empty it, so all seven sources are compared, not
    // just the one named in the box.
    for (const char* name : kCompanions) {
        EXPECT_EQ(ReadHostFile(Host((std::string("C:\\DIST\\") + name).c_str())), std::string("text of ") + name);
    }
}

// Comparing the path strings would miss these: other slashes, other case, a step through the
// parent, and a drive-relative path that depends on the current folder of C:.
INSTANTIATE_TEST_SUITE_P(Spellings, SourceAsDestination,
                         ::testing::Values("C:/DIST/", "c:\\dist\\", "C:\\Kovalt\\..\\DIST\\", "C:DIST\\"));

TEST_F(CompanionFiles, ShortWriteGives1019AndKeepsThePartialFile) {
    // A file-size limit of 20000 bytes stands in for a full disk: the second
    // block's write stops short.
    Seed("README.TXT", std::string(40000, 'w'));
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. With it ignored the
    // write merely falls short: 15360 bytes, then 4640 of the second block.
    void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges.
    limit.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &limit);
    int result = CopyFileWithProgress("C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT");
    // Restored ahead of the checks, so that no other file written by this process meets the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, savedHandler);

    EXPECT_EQ(result, 1019);
    EXPECT_TRUE(Installed("README.TXT") == std::string(20000, 'w'));
    // A failed copy keeps its partial bytes but not the install time.
    EXPECT_FALSE(SameTime(InstalledTime("README.TXT"), kCopyTime));
    EXPECT_EQ(ReportCopyError(result, "C:\\DIST\\README.TXT", "C:\\Kovalt\\README.TXT"), 0);
    EXPECT_NE(Boxes()[0].find("\"text\":\"Error writing to C:\\\\Kovalt\\\\README.TXT\""), std::string::npos);
}

}  // namespace
