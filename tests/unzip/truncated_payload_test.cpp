// Archives that end before their members do: the sample payload cut short
// inside every record and every block, and encrypted members whose stated
// size runs past the archive's end. The engine ends each with its message for a short read or
// a damaged header, never a crash, and keeps exactly the members it
// completed before the failure, whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "engine_fixture.h"
#include "winhost_testing.h"

namespace {

namespace fs = std::filesystem;
using winhost::testing::UserWait;
using zipwriter::BuildArchive;
using zipwriter::Member;

constexpr char kCut[] = "C:\\cut.kv";
constexpr char kOut[] = "C:\\out";
constexpr char kShortRead[] = "Error reading C:\\cut.kv.  Possible cause: bad disk";
constexpr char kBadHeader[] = "Invalid Zipfile Header";
constexpr char kPassword[] = "open sesame";
constexpr size_t kBlock = 28672;

size_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
size_t Dword(const std::string& bytes, size_t at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }
void PutDword(std::string& bytes, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A member as the archive lays it out, following the local headers from the
// start: its stored name, whether it is encrypted, where its data starts
// (past the encryption header) and ends.
struct Layout {
    std::string name;
    bool encrypted;
    size_t header;
    size_t dataStart;
    size_t dataEnd;
};

std::vector<Layout> LocalLayout(const std::string& archive) {
    std::vector<Layout> members;
    for (size_t at = 0; archive.compare(at, 4, "PK\x03\x04") == 0;) {
        size_t nameLength = Word(archive, at + 26);
        bool encrypted = (Word(archive, at + 6) & 1) != 0;
        size_t data = at + 30 + nameLength + Word(archive, at + 28);
        size_t end = data + Dword(archive, at + 18);
        members.push_back({archive.substr(at + 30, nameLength), encrypted, at, data + (encrypted ? 12 : 0), end});
        at = end;
    }
    return members;
}

// The lengths to cut the archive to, longest first. Every length that ends
// inside a local record (header, name, extra field, encryption header),
// which both the walker and the decrypt-ahead worker read; inside each
// member's data the lengths around each block boundary of the input stage,
// with a stride between, since lengths inside one block behave alike (a
// block is read whole or comes up short); inside each central record the
// lengths around its fields, which the walker reads or skips as wholes;
// and every length inside the end record.
std::vector<size_t> Cuts(const std::string& archive, const std::vector<Layout>& members) {
    constexpr size_t kEdge = 8;
    constexpr size_t kStride = 2039;
    std::set<size_t> cuts;
    auto every = [&cuts](size_t from, size_t to) {
        for (size_t at = from; at < to; ++at) cuts.insert(at);
    };
    for (const Layout& member : members) {
        every(member.header, member.dataStart);
        for (size_t block = member.dataStart; block < member.dataEnd; block += kBlock) {
            size_t end = std::min(block + kBlock, member.dataEnd);
            every(block, std::min(block + kEdge, end));
            every(end > block + kEdge ? end - kEdge : block, end);
            for (size_t at = block; at < end; at += kStride) cuts.insert(at);
        }
    }
    size_t at = members.empty() ? 0 : members.back().dataEnd;
    for (; archive.compare(at, 4, "PK\x01\x02") == 0;
         at += 46 + Word(archive, at + 28) + Word(archive, at + 30) + Word(archive, at + 32)) {
        size_t nameEnd = at + 46 + Word(archive, at + 28);
        every(at, at + 6);
        every(at + 45, at + 47);
        every(nameEnd - 1, nameEnd + 1);
    }
    every(at, archive.size());
    return std::vector<size_t>(cuts.rbegin(), cuts.rend());
}

class TruncatedPayloadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _mkdir(kOut);
    }

    // The sample payload that the build assembles beside SETUP.EXE; its
    // encrypted members use the built-in archive password.
    static std::string SamplePayload() {
        return ReadHostFile(
            (fs::path(BinaryPath("kvextract")).parent_path().parent_path() / "dist" / "setup.kv").string());
    }

    // Runs the request with a user who answers each box and keeps its text;
    // answers the texts of this run's boxes. Reading them this way costs the
    // same for every run, however many ran before. The user keeps only the
    // first box of a run; CountedAllBoxes tells whether there were more.
    std::vector<std::string> RunRecordingBoxes(ExtractRequest& request) {
        boxes_.clear();
        if (!listening_) {
            listening_ = true;
            winhost::testing::ScriptUserCallback([this](const UserWait& wait) -> std::string {
                if (wait.kind != UserWait::Kind::Box) return "pass";
                boxes_.push_back(wait.text);
                ++recorded_;
                listening_ = false;
                return "box ok";
            });
        }
        Run(request);
        return boxes_;
    }

    // TRUE when every box of the test was one that RunRecordingBoxes kept.
    bool CountedAllBoxes() const { return BoxTexts().size() == recorded_; }

    void EmptyOut() const {
        for (const auto& entry : fs::directory_iterator(Host(kOut))) fs::remove_all(entry.path());
    }

    // The destination's files, each with its size and CRC-32.
    std::map<std::string, std::string> OutFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Host(kOut)))
            files[entry.path().filename().string()] = Summary(ReadHostFile(entry.path().string()));
        return files;
    }

    static std::string Summary(const std::string& bytes) {
        char text[64];
        std::snprintf(text, sizeof text, "%zu bytes, CRC %08x", bytes.size(), zipwriter::Crc32(bytes));
        return text;
    }

    std::vector<std::string> boxes_;
    size_t recorded_ = 0;
    bool listening_ = false;
};

// The sample payload cut short, in test mode and extracting: one box, for a short read or a damaged header, and in the
// destination exactly the members whose data lies wholly before the cut,
// each with all its bytes.
TEST_F(TruncatedPayloadTest, EveryCutOfTheSamplePayloadFailsCleanly) {
    const std::string payload = SamplePayload();
    ASSERT_FALSE(payload.empty()) << "the build's sample distribution is missing";
    const std::vector<Layout> members = LocalLayout(payload);
    ASSERT_GE(std::count_if(members.begin(), members.end(), [](const Layout& m) { return m.encrypted; }), 2);

    WriteArchive(kCut, payload);
    ExtractRequest whole = Request(kCut, kOut);
    ASSERT_TRUE(RunRecordingBoxes(whole).empty());
    ASSERT_EQ(whole.result, 0);
    const std::map<std::string, std::string> complete = OutFiles();
    ASSERT_EQ(complete.size(), members.size());

    const std::string host = Host(kCut);
    for (size_t cut : Cuts(payload, members)) {
        fs::resize_file(host, cut);
        for (bool testMode : {true, false}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + (testMode ? ", test mode" : ", extracting"));
            EmptyOut();
            ExtractRequest request = Request(kCut, testMode ? nullptr : kOut);
            std::vector<std::string> boxes = RunRecordingBoxes(request);
            EXPECT_EQ(request.result, EXTRACT_FAILED);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_TRUE(boxes[0] == kShortRead || boxes[0] == kBadHeader) << boxes[0];
            std::map<std::string, std::string> expected;
            for (const Layout& member : members) {
                if (!testMode && member.dataEnd <= cut) expected[member.name] = complete.at(member.name);
            }
            EXPECT_EQ(OutFiles(), expected);
            ASSERT_FALSE(HasFailure());
        }
    }
    EXPECT_TRUE(CountedAllBoxes());
}

// The cut that the fault was found with: inside the first block of an
// encrypted member that follows another encrypted one, through kvextract,
// in test mode and extracting.
TEST_F(TruncatedPayloadTest, KvextractEndsACutPayloadWithItsMessage) {
    const std::string payload = SamplePayload();
    ASSERT_FALSE(payload.empty()) << "the build's sample distribution is missing";
    std::vector<Layout> members = LocalLayout(payload);
    std::vector<Layout> encrypted;
    std::copy_if(members.begin(), members.end(), std::back_inserter(encrypted),
                 [](const Layout& m) { return m.encrypted; });
    ASSERT_GE(encrypted.size(), 2u);
    size_t cut = encrypted[1].dataStart + 400;
    ASSERT_LT(cut, encrypted[1].dataEnd);

    std::string work = MachineFolder() + "/host";
    fs::create_directories(work + "/out");
    fs::create_directories(work + "/whole");
    std::ofstream(work + "/whole.kv", std::ios::binary) << payload;
    std::ofstream(work + "/cut.kv", std::ios::binary) << payload.substr(0, cut);
    std::string program = fs::absolute(BinaryPath("kvextract")).string();
    auto run = [&](const std::string& arguments) {
        std::string command =
            "cd '" + work + "' && '" + program + "' " + arguments + " 2>errors.txt >/dev/null </dev/null";
        return std::system(command.c_str());
    };
    ASSERT_EQ(run("whole.kv whole"), 0);

    // A short read is no failed call: the message has no system reason.
    std::string expected = "kvextract: Error reading cut.kv.  Possible cause: bad disk\n";
    for (const char* destination : {"", " out"}) {
        SCOPED_TRACE(destination);
        int raw = run(std::string("cut.kv") + destination);
        ASSERT_TRUE(WIFEXITED(raw)) << "kvextract died of signal " << (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
        EXPECT_EQ(WEXITSTATUS(raw), 2);
        EXPECT_EQ(ReadHostFile(work + "/errors.txt"), expected);
    }
    // The members before the cut are whole; the one cut short is gone.
    for (const Layout& member : members) {
        std::string path = work + "/out/" + member.name;
        if (member.dataEnd <= cut) {
            std::string bytes = ReadHostFile(path);
            EXPECT_TRUE(bytes == ReadHostFile(work + "/whole/" + member.name))
                << member.name << ": " << bytes.size() << " bytes";
        } else {
            EXPECT_FALSE(fs::exists(path)) << member.name;
        }
    }
}

// An encrypted member whose stated compressed size runs past the archive's
// end, after other encrypted members (one block or several): a short read,
// and the members before it whole.
struct LyingCase {
    const char* name;
    std::function<std::vector<Member>()> members;
    size_t liar;  // the member whose size is stated too large
    size_t excess;
};

Member Encrypted(Member member) {
    member.password = kPassword;
    return member;
}

const LyingCase kLyingCases[] = {
    {"StoredAfterOneBlock",
     [] {
         return std::vector<Member>{Encrypted(Deflated("a.txt", SampleText(5000, 1))),
                                    Encrypted(Stored("b.bin", RandomBytes(900, 2)))};
     },
     1, 100000},
    {"DeflatedAfterOneBlock",
     [] {
         return std::vector<Member>{Encrypted(Stored("a.bin", RandomBytes(700, 1))),
                                    Encrypted(Deflated("b.txt", SampleText(40000, 2)))};
     },
     1, 100000},
    // The stated size ends inside the first block, just past the archive.
    {"JustPastTheEnd",
     [] {
         return std::vector<Member>{Encrypted(Stored("a.bin", RandomBytes(700, 1))),
                                    Encrypted(Stored("b.bin", RandomBytes(3000, 2)))};
     },
     1, 200},
    {"AfterSeveralBlocks",
     [] {
         return std::vector<Member>{Encrypted(Stored("a.bin", RandomBytes(3 * kBlock + 10, 1))),
                                    Stored("p.txt", "plain"), Encrypted(Deflated("b.txt", SampleText(90000, 2)))};
     },
     2, 5 * kBlock},
    // The first encrypted member itself: its later blocks are never there.
    {"FirstEncryptedMember",
     [] {
         return std::vector<Member>{Encrypted(Stored("a.bin", RandomBytes(2 * kBlock, 1))),
                                    Encrypted(Stored("b.bin", RandomBytes(100, 2)))};
     },
     0, 4 * kBlock},
};

class LyingSizeTest : public TruncatedPayloadTest, public ::testing::WithParamInterface<LyingCase> {};

TEST_P(LyingSizeTest, ShortReadKeepsTheMembersBefore) {
    const LyingCase& c = GetParam();
    std::vector<Member> members = c.members();
    std::string archive = BuildArchive(members);
    const std::vector<Layout> layout = LocalLayout(archive);
    PutDword(archive, layout[c.liar].header + 18, Dword(archive, layout[c.liar].header + 18) + c.excess);
    // The stated size must reach past the end for the read to come up short.
    ASSERT_GT(layout[c.liar].dataEnd + c.excess, archive.size());
    WriteArchive(kCut, archive);
    for (bool testMode : {true, false}) {
        SCOPED_TRACE(testMode ? "test mode" : "extracting");
        EmptyOut();
        ExtractRequest request = Request(kCut, testMode ? nullptr : kOut);
        request.crcCheck = 1;
        request.hasPassword = 1;
        request.password = kPassword;
        EXPECT_EQ(RunRecordingBoxes(request), std::vector<std::string>{kShortRead});
        EXPECT_EQ(request.result, EXTRACT_FAILED);
        std::map<std::string, std::string> expected;
        for (size_t i = 0; i < c.liar && !testMode; ++i) expected[members[i].name] = Summary(members[i].data);
        EXPECT_EQ(OutFiles(), expected);
        EXPECT_TRUE(OpensExclusively(kCut));
    }
    EXPECT_TRUE(CountedAllBoxes());
}

INSTANTIATE_TEST_SUITE_P(Cases, LyingSizeTest, ::testing::ValuesIn(kLyingCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
