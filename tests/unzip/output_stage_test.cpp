// Member files written by the output stage's worker: exact bytes and times,
// a failed write reported for the member it hit with the files left as the
// engine leaves them when it writes inline, a cancel with earlier members
// still being written, a CRC failure after a large member, and a member
// written again under the same name.
#include <gtest/gtest.h>

#include <ostream>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "winhost_testing.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";
constexpr size_t kBlock = 28672;

// The output stage's ring: sixteen buffers. The decrypt-ahead worker's ring
// is as large, but these requests have no encrypted member to ask for it.
constexpr SIZE_T kRingAllocation = 16 * 28692;

class OutputStageTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SeedFile("C:\\out\\.keep", "");
        DeleteFileA("C:\\out\\.keep");
    }

    static std::string OutPath(const std::string& name) { return std::string(kDest) + "\\" + name; }
    std::string Out(const std::string& name) const { return FileAt(OutPath(name).c_str()); }
    bool OutExists(const std::string& name) const { return Exists(OutPath(name).c_str()); }

    // Runs the request with the output stage, or (ringFails) with its ring
    // refused so that the engine writes inline.
    void RunWith(ExtractRequest& request, bool ringFails) {
        if (ringFails) winhost::testing::FailAllocationsOfSize(kRingAllocation);
        EXPECT_EQ(Run(request), 1);
        winhost::testing::FailAllocationsOfSize(0);
    }
};

FILETIME LastWriteTime(const std::string& windowsPath) {
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(windowsPath.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    return found.ftLastWriteTime;
}

FILETIME StampOf(const Member& member) {
    FILETIME local, universal;
    DosDateTimeToFileTime(member.dosDate, member.dosTime, &local);
    LocalFileTimeToFileTime(&local, &universal);
    return universal;
}

// Sizes around the block size, empty members, and large stored and deflated
// members among many small ones, each with its own time: the ring wraps many
// times and members end in every position of a block.
TEST_F(OutputStageTest, ManyMembersExtractExactlyWithTheirTimes) {
    std::vector<Member> members;
    const size_t sizes[] = {0, 1, 100, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock, 5000, 0, 17};
    for (unsigned i = 0; i < 60; ++i) {
        std::string name = "m" + std::to_string(i) + ".bin";
        std::string data = i % 3 == 0 ? SampleText(sizes[i % 10], i) : RandomBytes(sizes[i % 10], i);
        Member member = i % 2 == 0 ? Deflated(name, data) : Stored(name, data);
        member.dosDate = static_cast<uint16_t>((45 << 9) | ((1 + i % 12) << 5) | (1 + i % 28));  // in 2025
        member.dosTime = static_cast<uint16_t>((8 << 11) | (i << 5) | (i % 30));                  // 08:i:2i
        members.push_back(member);
    }
    members.insert(members.begin() + 20, Deflated("large.txt", SampleText(700000, 7)));
    members.insert(members.begin() + 40, Stored("large.bin", RandomBytes(400000, 8)));
    members[20].dosDate = 0x4C21;  // 2018-01-01
    members[40].dosTime = 0x7BE0;  // 15:31:00
    WriteArchive(kArchive, BuildArchive(members));

    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_TRUE(BoxTexts().empty());
    for (const Member& member : members) {
        EXPECT_TRUE(Out(member.name) == member.data) << member.name;
        FILETIME stamped = LastWriteTime(OutPath(member.name));
        FILETIME expected = StampOf(member);
        EXPECT_EQ(stamped.dwLowDateTime, expected.dwLowDateTime) << member.name;
        EXPECT_EQ(stamped.dwHighDateTime, expected.dwHighDateTime) << member.name;
    }
    EXPECT_TRUE(OpensExclusively(kArchive));
}

// A disk that fills up: the write error names the member whose write failed,
// that member and every later one are gone, earlier ones are complete; the
// same with the worker and with the engine writing inline.
struct WriteFailureCase {
    const char* name;
    std::vector<Member> members;
    rlim_t limit;
    const char* failed;
    size_t completeBefore;  // members[0, completeBefore) are complete
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class OutputStageWriteFailureTest : public OutputStageTest,
                                    public ::testing::WithParamInterface<std::tuple<WriteFailureCase, bool>> {};

std::vector<Member> SmallMembers(const std::string& prefix, unsigned count) {
    std::vector<Member> members;
    for (unsigned i = 0; i < count; ++i)
        members.push_back(Stored(prefix + std::to_string(i) + ".txt", RandomBytes(3000 + 100 * i, i)));
    return members;
}

std::vector<Member> Joined(std::vector<Member> first, const std::vector<Member>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

const WriteFailureCase kWriteFailureCases[] = {
    {"StoredMiddleMember",
     Joined(Joined(SmallMembers("a", 5), {Stored("big.bin", RandomBytes(300000, 3))}), SmallMembers("z", 12)),
     100000, "big.bin", 5},
    {"DeflatedMiddleMember",
     Joined(Joined(SmallMembers("a", 5), {Deflated("big.txt", SampleText(300000, 3))}), SmallMembers("z", 12)),
     100000, "big.txt", 5},
    // Three full blocks fit; the member's last, partial block does not.
    {"LastBlockOfTheLastMember",
     Joined(SmallMembers("a", 3), {Stored("last.bin", RandomBytes(3 * kBlock + 2000, 4))}),
     3 * kBlock + 1000, "last.bin", 3},
};

TEST_P(OutputStageWriteFailureTest, ReportsTheMemberWhoseWriteFailed) {
    const auto& [c, ringFails] = GetParam();
    WriteArchive(kArchive, BuildArchive(c.members));
    ExtractRequest request = Request(kArchive, kDest);
    {
        FileSizeLimit limit(c.limit);
        RunWith(request, ringFails);
    }
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error writing to " + OutPath(c.failed) +
                                                   ".  Possible cause: disk full"});
    for (size_t i = 0; i < c.members.size(); ++i) {
        if (i < c.completeBefore) EXPECT_TRUE(Out(c.members[i].name) == c.members[i].data) << c.members[i].name;
        else EXPECT_FALSE(OutExists(c.members[i].name)) << c.members[i].name;
    }
    EXPECT_TRUE(OpensExclusively(kArchive));
}

INSTANTIATE_TEST_SUITE_P(Failures, OutputStageWriteFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kWriteFailureCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Inline" : "WithWorker");
                         });

// A cancel in the middle of a large member while the small members before it
// may still be waiting to be written: they are complete, the large one is
// gone, and nothing after it was created.
TEST_F(OutputStageTest, CancelKeepsEarlierMembersCompleteAndDropsTheCurrentOne) {
    std::vector<Member> members = SmallMembers("a", 10);
    members.push_back(Deflated("big.bin", RandomBytes(600000, 5)));
    members.push_back(Stored("after.txt", "never"));
    WriteArchive(kArchive, BuildArchive(members));
    for (bool ringFails : {false, true}) {
        for (const Member& member : members) DeleteFileA(OutPath(member.name).c_str());
        log.progress.clear();
        // Reports: one at each small member's start, big.bin's start, then
        // its blocks; the cancel comes at the third of those.
        log.onProgress = [](size_t index) -> LRESULT { return index >= 13 ? 1 : 0; };
        ExtractRequest request = Request(kArchive, kDest);
        RunWith(request, ringFails);
        EXPECT_EQ(request.result, EXTRACT_CANCELLED);
        for (size_t i = 0; i < 10; ++i) EXPECT_TRUE(Out(members[i].name) == members[i].data) << members[i].name;
        EXPECT_FALSE(OutExists("big.bin"));
        EXPECT_FALSE(OutExists("after.txt"));
        EXPECT_TRUE(OpensExclusively(kArchive));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// A bad CRC found while a large member's blocks are still being written
// names its own member; both files are complete, as the CRC is checked only
// after a member's last block.
TEST_F(OutputStageTest, BadCrcAfterALargeMemberNamesItsOwnMember) {
    std::string large = RandomBytes(250000, 6);
    Member bad = Stored("bad.txt", "123456789");
    std::string archive = BuildArchive({Stored("large.bin", large), bad, Stored("after.txt", "never")});
    // The second local header's CRC, its lowest byte off by one.
    size_t crcOffset = 30 + std::string("large.bin").size() + large.size() + 14;
    archive[crcOffset] = 0x27;
    WriteArchive(kArchive, archive);
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ZIP damaged: file C:\\out\\bad.txt: Bad CRC cbf43926 (should be cbf43927)"});
    EXPECT_TRUE(Out("large.bin") == large);
    EXPECT_EQ(Out("bad.txt"), "123456789");
    EXPECT_FALSE(OutExists("after.txt"));
}

// A member written again under the same name, in another case or with a
// trailing dot, replaces the earlier file whole: none of the earlier,
// longer member's late blocks may land in it. Members of a few blocks, and
// large ones whose last blocks may still be waiting.
TEST_F(OutputStageTest, MemberWrittenAgainUnderTheSameNameReplacesTheEarlierFile) {
    const char* const spellings[] = {"dup%u.bin", "DUP%u.BIN", "Dup%u.bin."};
    std::vector<Member> members;
    for (unsigned i = 0; i < 12; ++i) {
        char first[32], again[32];
        std::snprintf(first, sizeof first, "dup%u.bin", i);
        std::snprintf(again, sizeof again, spellings[i % 3], i);
        members.push_back(Stored(first, RandomBytes(i % 2 == 0 ? 2 * kBlock + 100 : 300000, i)));
        members.push_back(Stored(again, "short"));
    }
    WriteArchive(kArchive, BuildArchive(members));
    ExtractRequest request = Request(kArchive, kDest);
    Run(request);
    EXPECT_EQ(request.result, 0);
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(Out("dup" + std::to_string(i) + ".bin").size(), 5u) << i;
}

}  // namespace
