// Deflated archives extracted while the decode-ahead worker runs: the
// members it takes, the members it must leave to the main thread (a match
// that reaches back into an earlier member's bytes, a data descriptor, a
// member whose output is slow to come), each extracted alike with the
// worker and without it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

#include "decode_ahead.h"
#include "engine_fixture.h"
#include "winhost_testing.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Descriptor;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";
// The workers' rings are sixteen blocks of 28692 bytes; refusing exactly
// that size leaves the whole request to the main thread.
constexpr SIZE_T kWorkerRing = 16 * 28692;

// A DEFLATE stream written bit by bit: fields least significant bit first,
// Huffman codes most significant bit first.
class Bits {
public:
    Bits& Field(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) Put((value >> i) & 1);
        return *this;
    }
    Bits& Code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) Put((code >> i) & 1);
        return *this;
    }
    // A literal below 144 in the fixed code.
    Bits& Literal(unsigned char c) { return Code(0x30 + c, 8); }
    std::string Bytes() const { return count_ == 0 ? bytes_ : bytes_ + static_cast<char>(pending_); }

private:
    void Put(uint32_t bit) {
        pending_ |= bit << count_;
        if (++count_ == 8) {
            bytes_ += static_cast<char>(pending_);
            pending_ = 0;
            count_ = 0;
        }
    }
    std::string bytes_;
    uint32_t pending_ = 0;
    unsigned count_ = 0;
};

// The member before it left its last window of bytes in the window, each
// at its offset modulo 32768; this member writes 100 'x' and then copies 20
// bytes from before its own first byte: the earlier member's bytes that
// ended up at window offsets `at` to `at` + 19.
Member ReachingBack(const std::string& name, const std::string& earlier, unsigned at = 500) {
    constexpr unsigned kBases[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,    65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    unsigned distance = 100 + 32768 - at;
    unsigned code = 29;
    while (kBases[code] > distance) --code;
    Bits bits;
    bits.Field(1, 1).Field(1, 2);
    for (int i = 0; i < 100; ++i) bits.Literal('x');
    bits.Code(269 - 256, 7).Field(1, 2);                             // length 20: code 269, base 19, one extra
    bits.Code(code, 5).Field(distance - kBases[code], code / 2 - 1);  // the distance code and its extra bits
    bits.Code(0, 7);                                                 // end of block
    size_t from = (earlier.size() - at - 20) / 32768 * 32768 + at;
    Member member = Deflated(name, std::string(100, 'x') + earlier.substr(from, 20));
    member.deflated = bits.Bytes();
    return member;
}

// A member whose stream first runs through many empty stored blocks: far
// more input than a window of output, more blocks of it than the worker
// may hold back.
Member SlowToComeOut(const std::string& name, const std::string& data) {
    Bits bits;
    for (int i = 0; i < 400000; ++i) bits.Field(0, 1).Field(0, 2).Field(0, 5).Field(0, 16).Field(0xFFFF, 16);
    std::string stream = bits.Bytes() + zipwriter::Deflate(data, 6, 0);
    Member member = Deflated(name, data);
    member.deflated = stream;
    return member;
}

class DecodeAheadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _mkdir(kDest);
    }

    // Extracts the archive, with the workers or without them, and answers
    // the files it left.
    std::map<std::string, std::string> Extract(const std::string& archive, bool workers,
                                               const std::vector<std::string>& selected = {}) {
        for (const auto& entry : std::filesystem::directory_iterator(Host(kDest)))
            std::filesystem::remove(entry.path());
        WriteArchive(kArchive, archive);
        Selection selection(selected);
        ExtractRequest request = Request(kArchive, kDest);
        request.crcCheck = 1;
        if (!selected.empty()) request.selection = selection.First();
        if (!workers) winhost::testing::FailAllocationsOfSize(kWorkerRing);
        Run(request);
        winhost::testing::FailAllocationsOfSize(0);
        EXPECT_EQ(request.result, 0) << (workers ? "with the workers" : "without them");
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Host(kDest))) {
            std::string name = entry.path().filename().string();
            files[name] = FileAt((std::string(kDest) + "\\" + name).c_str());
        }
        return files;
    }
};

TEST_F(DecodeAheadTest, TheWorkerDecodesEveryPlainDeflatedMember) {
    std::vector<Member> members;
    for (unsigned i = 0; i < 20; ++i) {
        members.push_back(Deflated("m" + std::to_string(i) + ".txt", SampleText(500 + 7000 * i, i)));
        if (i == 5) members.push_back(Stored("stored.bin", RandomBytes(3000)));
        if (i == 9) {
            members.push_back(Deflated("locked.txt", SampleText(4000, 99)));
            members.back().password = "pw";
        }
    }
    std::string archive = BuildArchive(members);
    WriteArchive(kArchive, archive);
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    request.hasPassword = 1;
    request.password = "pw";
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(DecodeAheadMembersSupplied(), 20u);
    for (const Member& member : members) EXPECT_EQ(FileAt(("C:\\out\\" + member.name).c_str()), member.data) << member.name;
}

struct LeftCase {
    const char* name;
    std::function<std::vector<Member>()> members;
    std::vector<std::string> selected;  // empty: all
};

void PrintTo(const LeftCase& leftCase, std::ostream* os) { *os << leftCase.name; }

class DecodeAheadLeftTest : public DecodeAheadTest, public ::testing::WithParamInterface<LeftCase> {};

TEST_P(DecodeAheadLeftTest, ExtractsAsWithoutTheWorker) {
    std::vector<Member> members = GetParam().members();
    std::string archive = BuildArchive(members);
    // The walker reads sizes from the local header alone.
    if (std::any_of(members.begin(), members.end(), [](const Member& m) { return m.descriptor != Descriptor::None; }))
        archive = WithLocalSizes(archive);
    std::map<std::string, std::string> expected;
    for (const Member& member : members) {
        const auto& selected = GetParam().selected;
        if (selected.empty() || std::find(selected.begin(), selected.end(), member.name) != selected.end())
            expected[member.name] = member.data;
    }
    EXPECT_EQ(Extract(archive, false, GetParam().selected), expected);
    EXPECT_EQ(Extract(archive, true, GetParam().selected), expected);
}

const std::string kEarlier = SampleText(1000, 3);
// Text and random bytes: more than four blocks of compressed data, large
// enough that the worker may leave the member to the main thread when the
// main thread has waited for it.
std::string LargeData(unsigned seed) { return SampleText(300000, seed) + RandomBytes(120000, seed); }
const std::string kLargeLast = LargeData(24);
// Four output blocks and 3000 bytes: the window keeps the last 32768
// bytes, from 1096 bytes before the end of the third block on; that one's
// bytes lie at window offsets 19384 to 20479.
const std::string kLargeEarlier = SampleText(4 * 28672 + 3000, 11);
// Three output blocks and 20000 bytes: the last block fills window offsets
// 20480 to 32767 and 0 to 7711, so the window keeps the third block's last
// 12768 bytes, from offset 7712 on.
const std::string kLongLastBlock = SampleText(3 * 28672 + 20000, 12);

INSTANTIATE_TEST_SUITE_P(
    Members, DecodeAheadLeftTest,
    ::testing::Values(
        // The main thread's window must hold the earlier member, which the
        // worker decoded.
        LeftCase{"ReachingBackIntoTheMemberBefore",
                 [] { return std::vector<Member>{Deflated("a.txt", kEarlier), ReachingBack("b.txt", kEarlier),
                                                 Deflated("c.txt", SampleText(3000, 4))}; },
                 {}},
        LeftCase{"ReachingBackIntoALargeMember",
                 [] { return std::vector<Member>{Deflated("a.txt", kLargeEarlier), ReachingBack("b.txt", kLargeEarlier, 20000)}; },
                 {}},
        // The first bytes that the block before the last leaves standing.
        LeftCase{"ReachingBackPastALongLastBlock",
                 [] { return std::vector<Member>{Deflated("a.txt", kLongLastBlock), ReachingBack("b.txt", kLongLastBlock, 7712)}; },
                 {}},
        // The worker decoded the member in between too; the main thread
        // never did.
        LeftCase{"ReachingBackOverAMemberLeftOut",
                 [] { return std::vector<Member>{Deflated("a.txt", kEarlier), Deflated("skipped.txt", SampleText(5000, 5)),
                                                 ReachingBack("b.txt", kEarlier)}; },
                 {"a.txt", "b.txt"}},
        // The member left out fills the worker's window: the one after it
        // must still be watched from its first match on.
        LeftCase{"ReachingBackOverALargeMemberLeftOut",
                 [] { return std::vector<Member>{Deflated("a.txt", kEarlier), Deflated("skipped.txt", SampleText(40000, 5)),
                                                 ReachingBack("b.txt", kEarlier)}; },
                 {"a.txt", "b.txt"}},
        // Large members decoded in turn by the worker and the main thread;
        // the last reaches back into the one before, whichever decoded it.
        LeftCase{"LargeMembersInTurn",
                 [] {
                     std::vector<Member> members;
                     for (unsigned i = 0; i < 5; ++i)
                         members.push_back(Deflated("large" + std::to_string(i) + ".bin", LargeData(20 + i)));
                     members.push_back(Deflated("last-large.bin", kLargeLast));
                     members.push_back(ReachingBack("after.txt", kLargeLast));
                     return members;
                 },
                 {}},
        LeftCase{"DataDescriptorBetween",
                 [] {
                     Member described = Deflated("described.txt", SampleText(40000, 6));
                     described.descriptor = Descriptor::WithSignature;
                     return std::vector<Member>{Deflated("a.txt", SampleText(2000, 7)), described,
                                                Deflated("c.txt", SampleText(70000, 8))};
                 },
                 {}},
        LeftCase{"OutputSlowToComeOut",
                 [] {
                     return std::vector<Member>{Deflated("a.txt", SampleText(2000, 7)),
                                                SlowToComeOut("slow.txt", SampleText(50000, 9)),
                                                Deflated("c.txt", SampleText(3000, 10))};
                 },
                 {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
