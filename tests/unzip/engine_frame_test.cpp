// The engine's entry: its outcome codes, every message it shows with its
// exact text, progress reports, cancel, the busy refusal, allocation
// failures, and that nothing is left open or half-written after a failure.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "password.h"
#include "setup/setup_state.h"
#include "winhost_testing.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";

class EngineFrameTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SeedFile("C:\\out\\.keep", "");
        DeleteFileA("C:\\out\\.keep");
    }
};

// Offsets into the first local header of an archive without a stub.
constexpr size_t kFirstCrc = 14;

TEST_F(EngineFrameTest, SucceedsWithResultLeftAtZeroAndFilesStamped) {
    Member first = Deflated("docs/readme.txt", SampleText(70000));
    first.dosDate = 0x5A8F;  // 2025-04-15
    first.dosTime = 0x6000;  // 12:00:00
    WriteArchive(kArchive, BuildArchive({first, Stored("bin/data.bin", RandomBytes(5000))}));
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    EXPECT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\readme.txt"), SampleText(70000));
    EXPECT_EQ(FileAt("C:\\out\\data.bin"), RandomBytes(5000));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"readme.txt", "data.bin"}));

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("C:\\out\\readme.txt", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    FILETIME local, expected;
    DosDateTimeToFileTime(0x5A8F, 0x6000, &local);
    LocalFileTimeToFileTime(&local, &expected);
    EXPECT_EQ(found.ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
    EXPECT_EQ(found.ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
    EXPECT_TRUE(OpensExclusively(kArchive));
}

TEST_F(EngineFrameTest, ArchiveNameWithoutDotIsOpenedWithZipAppended) {
    WriteArchive("C:\\pack\\PAYLOAD.ZIP", BuildArchive({Stored("a.txt", "one")}));
    WriteArchive("C:\\pack.d\\payload", BuildArchive({Stored("b.txt", "two")}));
    ExtractRequest request = Request("C:\\pack\\PAYLOAD", kDest);
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), "one");
    // A '.' in a folder name is a '.': the name is opened as it stands.
    request = Request("C:\\pack.d\\payload", kDest);
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\b.txt"), "two");
}

// Each of the engine's messages (the table's failures with one box, in
// engine_cases.cpp; engine_table_test.cpp runs them whole) shows its box with
// no caption of its own.
class EngineMessageTest : public EngineFrameTest, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(EngineMessageTest, BoxCarriesTheSystemsDefaultCaption) {
    std::string archivePath;
    // The request points into the places: they live as long as it does.
    const CasePlaces places{"C:\\pack", kDest};
    ExtractRequest request = LayDown(GetParam(), places, archivePath);
    EXPECT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxCaptions(), std::vector<std::string>{"Error"});
}

INSTANTIATE_TEST_SUITE_P(Messages, EngineMessageTest, ::testing::ValuesIn(MessageCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(EngineFrameTest, CrcMismatchWithCheckLeavesTheFinishedFile) {
    WriteArchive(kArchive, WithByte(BuildArchive({Stored("a.txt", "123456789")}), kFirstCrc, 0x27));
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), "123456789");
}

TEST_F(EngineFrameTest, CrcMismatchPassesSilentlyUnlessCheckIsOne) {
    WriteArchive(kArchive, WithByte(BuildArchive({Stored("a.txt", "123456789")}), kFirstCrc, 0x27));
    for (WORD check : {0, 2}) {
        ExtractRequest request = Request(kArchive, kDest);
        request.crcCheck = check;
        Run(request);
        EXPECT_EQ(request.result, 0) << check;
    }
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(EngineFrameTest, NoPasswordInForce) {
    if (BuiltInArchivePassword() != nullptr) GTEST_SKIP() << "this build has a built-in password";
    Member member = Stored("secret.txt", "data");
    member.password = "anything";
    WriteArchive(kArchive, BuildArchive({member}));
    ExtractRequest request = Request(kArchive, kDest);
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"NO PASSWORD"});
}

TEST_F(EngineFrameTest, BuiltInPasswordOpensThePayloadsMembers) {
    LPCSTR builtIn = BuiltInArchivePassword();
    if (builtIn == nullptr) GTEST_SKIP() << "built without an archive password";
    Member member = Deflated("kovalt32.ex_", SampleText(50000));
    member.password = builtIn;
    WriteArchive(kArchive, BuildArchive({member}));
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\kovalt32.ex_"), SampleText(50000));
}

// The window, the input buffer, the output buffer and the password copy are
// allocated in that order; each failure shows the same message and creates
// nothing.
TEST_F(EngineFrameTest, AllocationFailureAtEachBufferAndThePasswordCopy) {
    WriteArchive(kArchive, BuildArchive({Stored("a.txt", "data")}));
    for (int nth = 1; nth <= 4; ++nth) {
        ExtractRequest request = Request(kArchive, kDest);
        request.hasPassword = 1;
        request.password = "pw";
        winhost::testing::FailAllocation(nth);
        EXPECT_EQ(Run(request), 1);
        winhost::testing::FailAllocation(0);
        EXPECT_EQ(request.result, EXTRACT_FAILED) << nth;
        EXPECT_FALSE(Exists("C:\\out\\a.txt")) << nth;
        EXPECT_TRUE(OpensExclusively(kArchive));
    }
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(4, "Insufficient memory"));
    // The fifth allocation is past the request's own: it runs.
    ExtractRequest request = Request(kArchive, kDest);
    request.hasPassword = 1;
    request.password = "pw";
    winhost::testing::FailAllocation(5);
    Run(request);
    winhost::testing::FailAllocation(0);
    EXPECT_EQ(request.result, 0);
}

// The inflate decoder's tables come from the same heap: a deflated member
// has more allocations that can fail than a stored one, and a failure at any
// of them ends the request with the same message and no file.
TEST_F(EngineFrameTest, AllocationFailureAnywhereEndsWithInsufficientMemory) {
    auto failures = [this](const zipwriter::Member& member) {
        WriteArchive(kArchive, BuildArchive({member}));
        int failed = 0;
        for (int nth = 1; nth <= 12; ++nth) {
            DeleteFileA("C:\\out\\a.txt");
            ExtractRequest request = Request(kArchive, kDest);
            winhost::testing::FailAllocation(nth);
            Run(request);
            winhost::testing::FailAllocation(0);
            if (request.result == 0) {
                EXPECT_EQ(FileAt("C:\\out\\a.txt"), SampleText(40000)) << nth;
                continue;
            }
            ++failed;
            EXPECT_EQ(request.result, EXTRACT_FAILED) << nth;
            EXPECT_FALSE(Exists("C:\\out\\a.txt")) << nth;
            EXPECT_EQ(BoxTexts().back(), "Insufficient memory") << nth;
        }
        return failed;
    };
    int storedFailures = failures(Stored("a.txt", SampleText(40000)));
    int deflatedFailures = failures(Deflated("a.txt", SampleText(40000)));
    EXPECT_GT(deflatedFailures, storedFailures);
}

// 60,000 compressed bytes arrive in blocks of 28672, 28672 and 2656: a forced
// report at the member's start, one after each of the first two blocks, none
// after the third; the next member's start forces one more. The 12 bytes of
// an encryption header are not counted.
TEST_F(EngineFrameTest, ProgressOfASixtyThousandByteMember) {
    Member plain = Stored("big.bin", RandomBytes(60000));
    Member encrypted = plain;
    encrypted.password = "pw";
    for (const Member& first : {plain, encrypted}) {
        WriteArchive(kArchive, BuildArchive({first, Stored("next.txt", "x")}));
        log.progress.clear();
        ExtractRequest request = Request(kArchive, kDest);
        request.hasPassword = 1;
        request.password = "pw";
        Run(request);
        EXPECT_EQ(request.result, 0);
        EXPECT_EQ(log.progress, (std::vector<WPARAM>{0, 2, 5, 5}));
        EXPECT_EQ(FileAt("C:\\out\\big.bin"), RandomBytes(60000));
    }
}

// A cancel confirmed while a large member is written, seen either in the
// answer to the progress report or in the cancel flag that the message pump
// reads: no message, the member's file is gone, earlier members stay.
TEST_F(EngineFrameTest, CancelInTheMiddleOfALargeMember) {
    WriteArchive(kArchive, BuildArchive({Stored("first.txt", "kept"), Deflated("big.bin", RandomBytes(300000)),
                                         Stored("last.txt", "never")}));
    for (bool throughFlag : {false, true}) {
        DeleteFileA("C:\\out\\first.txt");
        ExtractRequest request = Request(kArchive, kDest);
        // Reports: first.txt's start, big.bin's start, then its blocks.
        RunCancelledAt(request, 3, throughFlag);
        EXPECT_EQ(request.result, EXTRACT_CANCELLED);
        EXPECT_EQ(log.progress.size(), 4u);
        EXPECT_EQ(FileAt("C:\\out\\first.txt"), "kept");
        EXPECT_FALSE(Exists("C:\\out\\big.bin"));
        EXPECT_FALSE(Exists("C:\\out\\last.txt"));
        EXPECT_TRUE(OpensExclusively(kArchive));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A second request from a window procedure that runs inside the first one is
// refused at once and changes nothing; the first goes on undisturbed.
TEST_F(EngineFrameTest, SecondRequestWhileOneRunsIsRefused) {
    WriteArchive(kArchive, BuildArchive({Stored("a.txt", RandomBytes(50000)), Stored("b.txt", "bee")}));
    WriteArchive("C:\\pack\\other.zip", BuildArchive({Stored("other.txt", "no")}));
    int answer = -1;
    ExtractRequest other = Request("C:\\pack\\other.zip", kDest);
    other.result = 7;
    log.onProgress = [&](size_t index) -> LRESULT {
        if (index == 1) answer = ExtractArchive(&other);
        return 0;
    };
    ExtractRequest request = Request(kArchive, kDest);
    Run(request);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(other.result, 7);
    EXPECT_FALSE(Exists("C:\\out\\other.txt"));
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), RandomBytes(50000));
    EXPECT_EQ(FileAt("C:\\out\\b.txt"), "bee");
    // Once the first has ended, the engine serves the next.
    EXPECT_EQ(ExtractArchive(&other), 1);
    EXPECT_EQ(FileAt("C:\\out\\other.txt"), "no");
}

}  // namespace
