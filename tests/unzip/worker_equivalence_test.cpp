// The engine with its two workers and without them: the same archives under
// the same faults (a disk that fills up at each block of a member, a read
// failure, a cancel at each report, later faults of every kind, a later
// member whose file exists before the run) must show the same messages in
// the same order and the same names, and leave the same files with the same
// bytes. Progress may run ahead only inside the member whose write failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "setup/setup_state.h"
#include "winhost_testing.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";
constexpr size_t kBlock = 28672;
constexpr size_t kSmall = 150;
// Both workers' rings are sixteen blocks of 28692 bytes; refusing exactly
// that size leaves the whole request to the main thread.
constexpr SIZE_T kWorkerRing = 16 * 28692;
// A write limit this far into a block lets every small member through and
// stops the large one in that block.
constexpr size_t kLimitSlack = 2 * kSmall;

// The archives: a large member among small ones (ArchiveKinds, in the
// engine's table, engine_cases.h); late.txt exists in the destination
// before every run.

// One run's faults.
struct Fault {
    size_t writeLimit = 0;      // 0: no limit
    size_t truncateAt = 0;      // 0: the whole archive; else its first bytes
    long cancelAt = -1;         // the report whose answer cancels; -1: none
    bool cancelThroughFlag = false;
};

std::ostream& operator<<(std::ostream& os, const Fault& fault) {
    return os << "limit " << fault.writeLimit << ", truncated at " << fault.truncateAt << ", cancel at "
              << fault.cancelAt << (fault.cancelThroughFlag ? " (flag)" : "");
}

// What a user and the disk show after a run.
struct Observed {
    LONG result = 0;
    std::vector<std::string> boxes;
    std::vector<std::string> names;
    std::vector<WPARAM> progress;
    std::map<std::string, std::string> files;
};

class WorkerEquivalenceTest : public EngineTest, public ::testing::WithParamInterface<ArchiveKind> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _mkdir("C:\\out");
    }

    std::map<std::string, std::string> OutputFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Host(kDest))) {
            std::string name = entry.path().filename().string();
            files[name] = FileAt((std::string(kDest) + "\\" + name).c_str());
        }
        return files;
    }

    Observed RunOnce(const std::string& archive, const Fault& fault, bool workers) {
        for (const auto& file : OutputFiles()) DeleteFileA((std::string(kDest) + "\\" + file.first).c_str());
        Put("C:\\out\\late.txt", kPreviousFile);
        WriteArchive(kArchive, fault.truncateAt == 0 ? archive : archive.substr(0, fault.truncateAt));
        log.fileNames.clear();
        log.progress.clear();
        log.onProgress = [fault](size_t index) -> LRESULT {
            if (fault.cancelAt < 0 || static_cast<long>(index) < fault.cancelAt) return 0;
            if (!fault.cancelThroughFlag) return 1;
            SetupState.cancelRequested = 1;
            return 0;
        };
        size_t boxesBefore = BoxTexts().size();
        ExtractRequest request = Request(kArchive, kDest);
        request.crcCheck = 1;
        request.hasPassword = 1;
        request.password = kKindPassword;
        if (!workers) winhost::testing::FailAllocationsOfSize(kWorkerRing);
        {
            FileSizeLimit limit(fault.writeLimit == 0 ? RLIM_INFINITY : fault.writeLimit);
            EXPECT_EQ(Run(request), 1);
        }
        winhost::testing::FailAllocationsOfSize(0);
        log.onProgress = nullptr;
        SetupState.cancelRequested = 0;

        Observed observed;
        observed.result = request.result;
        std::vector<std::string> boxes = BoxTexts();
        observed.boxes.assign(boxes.begin() + static_cast<long>(boxesBefore), boxes.end());
        observed.names = log.fileNames;
        observed.progress = log.progress;
        observed.files = OutputFiles();
        EXPECT_TRUE(OpensExclusively(kArchive));
        return observed;
    }

    // Runs the fault with the workers and without them and compares.
    void Compare(const Fault& fault) {
        SCOPED_TRACE(::testing::Message() << GetParam().name << ": " << fault);
        std::string archive = ArchiveBytes(GetParam());
        Observed alone = RunOnce(archive, fault, false);
        Observed withWorkers = RunOnce(archive, fault, true);
        EXPECT_EQ(withWorkers.result, alone.result);
        EXPECT_EQ(withWorkers.boxes, alone.boxes);
        EXPECT_EQ(withWorkers.names, alone.names);
        EXPECT_TRUE(withWorkers.files == alone.files) << "files differ";
        for (const auto& [name, bytes] : alone.files)
            EXPECT_TRUE(withWorkers.files.count(name) != 0 && withWorkers.files[name] == bytes) << name;
        for (const auto& [name, bytes] : withWorkers.files) EXPECT_EQ(alone.files.count(name), 1u) << name;
        bool writeFailed = !alone.boxes.empty() && alone.boxes.front().rfind("Error writing to ", 0) == 0;
        if (!writeFailed) {
            EXPECT_EQ(withWorkers.progress, alone.progress);
        } else {
            // The worker learns of a failed write a few blocks late; until
            // then the member's own progress may run on.
            ASSERT_GE(withWorkers.progress.size(), alone.progress.size());
            EXPECT_TRUE(std::equal(alone.progress.begin(), alone.progress.end(), withWorkers.progress.begin()));
        }
    }

    // The number of progress reports of a run without faults.
    size_t Reports() {
        Observed clean = RunOnce(ArchiveBytes(GetParam()), Fault{}, false);
        return clean.progress.size();
    }

    // Write limits that stop the large member in each of its blocks.
    std::vector<size_t> LimitsInEachBlock() const {
        std::vector<size_t> limits;
        for (size_t block = 0; block * kBlock < GetParam().largeSize; ++block) limits.push_back(block * kBlock + kLimitSlack);
        return limits;
    }

    // Where the large member's data is cut short, two blocks in.
    size_t TruncationInTheLargeMember() const {
        std::string archive = ArchiveBytes(GetParam());
        size_t at = 0;
        for (size_t i = 0; i < GetParam().largeIndex; ++i) at = archive.find("PK\x03\x04", at + 4);
        return at + 30 + GetParam().members[GetParam().largeIndex].name.size() + 2 * kBlock + 100;
    }
};

TEST_P(WorkerEquivalenceTest, WithoutFaults) { Compare(Fault{}); }

TEST_P(WorkerEquivalenceTest, DiskFullInEachBlockOfTheLargeMember) {
    for (size_t limit : LimitsInEachBlock()) Compare(Fault{limit});
}

// The first small member meets the full disk.
TEST_P(WorkerEquivalenceTest, DiskFullInASmallMember) { Compare(Fault{kSmall / 2}); }

TEST_P(WorkerEquivalenceTest, ReadFailureAloneAndAfterAFailedWrite) {
    size_t truncateAt = TruncationInTheLargeMember();
    Compare(Fault{0, truncateAt});
    for (size_t limit : LimitsInEachBlock()) Compare(Fault{limit, truncateAt});
}

TEST_P(WorkerEquivalenceTest, CancelAtEachReport) {
    size_t reports = Reports();
    for (size_t report = 0; report < reports; ++report) Compare(Fault{0, 0, static_cast<long>(report), report % 2 == 1});
}

TEST_P(WorkerEquivalenceTest, CancelAtEachReportAfterAFailedWrite) {
    size_t reports = Reports();
    for (size_t limit : {kLimitSlack, kBlock + kLimitSlack})
        for (size_t report = 0; report < reports; ++report)
            Compare(Fault{limit, 0, static_cast<long>(report), report % 2 == 1});
}

INSTANTIATE_TEST_SUITE_P(Archives, WorkerEquivalenceTest, ::testing::ValuesIn(ArchiveKinds()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
