// Encrypted archives extracted while the decrypt-ahead worker runs: small
// and large members, members the worker cannot follow or follows in vain,
// and the failures, cancels and allocation failures it must not change.
#include <gtest/gtest.h>

#include <functional>

#include "decrypt_ahead.h"
#include "engine_fixture.h"
#include "setup/setup_state.h"
#include "winhost_testing.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Descriptor;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";
constexpr char kPassword[] = "open sesame";
constexpr size_t kBlock = 28672;

Member Encrypted(Member member) {
    member.password = kPassword;
    return member;
}

// Little-endian fields of an archive held in a string.
size_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
size_t Dword(const std::string& bytes, size_t at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }
void PutDword(std::string& bytes, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The offsets of the local headers, following each header's sizes from the
// first one at start.
std::vector<size_t> LocalHeaders(const std::string& archive, size_t start = 0) {
    std::vector<size_t> offsets;
    for (size_t at = start; archive.compare(at, 4, "PK\x03\x04") == 0;
         at += 30 + Word(archive, at + 26) + Word(archive, at + 28) + Dword(archive, at + 18))
        offsets.push_back(at);
    return offsets;
}

// Bytes that never hold a signature.
std::string Junk(size_t size) {
    std::string junk = RandomBytes(size, 77);
    for (char& c : junk)
        if (c == 'P') c = 'Q';
    return junk;
}

// An extra field of the given size in the local header at offset `header`.
std::string WithLocalExtra(std::string archive, size_t header, size_t size) {
    size_t extraLength = Word(archive, header + 28);
    archive[header + 28] = static_cast<char>((extraLength + size) & 0xFF);
    archive[header + 29] = static_cast<char>((extraLength + size) >> 8);
    size_t at = header + 30 + Word(archive, header + 26);
    return archive.insert(at, std::string(size, '\0'));
}

class DecryptAheadTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _mkdir("C:\\out");
    }

    ExtractRequest EncryptedRequest() {
        ExtractRequest request = Request(kArchive, kDest);
        request.crcCheck = 1;
        request.hasPassword = 1;
        request.password = kPassword;
        return request;
    }

    std::string OutputOf(const Member& member) const { return FileAt(("C:\\out\\" + member.name).c_str()); }
};

// An archive shape: its members, how the archive is made from them, and the
// request's start offset.
struct ShapeCase {
    const char* name;
    std::function<std::vector<Member>()> members;
    std::function<std::string(const std::vector<Member>&)> archive;
    LONG startOffset;
};

std::string Plain(const std::vector<Member>& members) { return BuildArchive(members); }

std::vector<Member> ManySmallMembers() {
    std::vector<Member> members;
    for (int i = 0; i < 300; ++i) {
        size_t size = (i * 397) % 3000;
        Member member = i % 3 == 0 ? Stored("", RandomBytes(size, i)) : Deflated("", SampleText(size, i));
        member.name = "s" + std::to_string(i) + ".bin";
        members.push_back(Encrypted(member));
    }
    return members;
}

// Sizes at and around the block, and members longer than the whole ring.
std::vector<Member> LargeMembers() {
    return {Encrypted(Stored("exact.bin", RandomBytes(kBlock, 1))),
            Encrypted(Stored("over.bin", RandomBytes(kBlock + 1, 2))),
            Encrypted(Stored("ring.bin", RandomBytes(20 * kBlock + 5, 3))),
            Encrypted(Deflated("random.bin", RandomBytes(600000, 4))),
            Encrypted(Deflated("text.txt", SampleText(1500000, 5))),
            Encrypted(Stored("empty.bin", ""))};
}

// Plain members first and between encrypted ones: the worker skips them.
std::vector<Member> MixedMembers() {
    std::vector<Member> members;
    for (int i = 0; i < 12; ++i) {
        size_t size = i % 4 == 3 ? 3 * kBlock + i : 1000 + 500 * i;
        Member member = i % 2 == 0 ? Deflated("", SampleText(size, i)) : Stored("", RandomBytes(size, i));
        member.name = "m" + std::to_string(i) + ".bin";
        members.push_back(i % 3 == 0 ? member : Encrypted(member));
    }
    return members;
}

// Data descriptors, with and without their signature, between encrypted
// members: the worker stops at the first and the rest is decrypted alone.
std::vector<Member> MembersWithDescriptors() {
    std::vector<Member> members;
    const Descriptor kinds[] = {Descriptor::None, Descriptor::WithSignature, Descriptor::None,
                                Descriptor::WithoutSignature, Descriptor::None};
    for (int i = 0; i < 5; ++i) {
        Member member = Deflated("d" + std::to_string(i) + ".txt", SampleText(2 * kBlock + 100 * i, i), 1);
        member.descriptor = kinds[i];
        member.dosTime = 0x7A31;
        members.push_back(Encrypted(member));
    }
    return members;
}

// Large stored members: the engine copies a block far sooner than the
// worker decrypts it, waits, and is left members to decrypt itself.
std::vector<Member> LargeStoredMembers() {
    std::vector<Member> members;
    for (int i = 0; i < 8; ++i)
        members.push_back(Encrypted(Stored("l" + std::to_string(i) + ".bin", RandomBytes(6 * kBlock + 100 * i, i))));
    return members;
}

std::vector<Member> FewMembers() {
    return {Encrypted(Deflated("a.txt", SampleText(70000, 1))), Encrypted(Stored("b.bin", RandomBytes(40000, 2))),
            Stored("c.txt", "plain"), Encrypted(Deflated("d.txt", SampleText(90000, 3)))};
}

const std::string kStub = "MZ" + RandomBytes(5000, 9);

const ShapeCase kShapes[] = {
    {"ManySmallMembers", ManySmallMembers, Plain, 0},
    {"LargeMembers", LargeMembers, Plain, 0},
    {"EncryptedMixedWithPlainMembers", MixedMembers, Plain, 0},
    {"LargeStoredMembers", LargeStoredMembers, Plain, 0},
    {"DataDescriptorsStopTheWorker", MembersWithDescriptors,
     [](const std::vector<Member>& members) { return WithLocalSizes(BuildArchive(members)); }, 0},
    {"LeadingStubFoundByTheScan", FewMembers, [](const std::vector<Member>& m) { return BuildArchive(m, kStub); }, 0},
    {"LeadingStubSkippedByTheStartOffset", FewMembers,
     [](const std::vector<Member>& m) { return BuildArchive(m, kStub); }, static_cast<LONG>(kStub.size())},
    // The walker scans over the junk; the worker stops at it.
    {"JunkBetweenMembersForcesAResync", FewMembers,
     [](const std::vector<Member>& members) {
         std::string archive = BuildArchive(members);
         return archive.insert(LocalHeaders(archive)[2], Junk(300));
     },
     0},
    // An extra field too long to be read with the encryption header.
    {"LongExtraFieldBeforeTheEncryptionHeader", FewMembers,
     [](const std::vector<Member>& members) {
         std::string archive = BuildArchive(members);
         return WithLocalExtra(archive, LocalHeaders(archive)[1], 3000);
     },
     0},
    // The first member's size covers junk after its data that reaches into
    // a third block; the decoder is done after two, and the walker scans
    // the rest. The worker decrypted the third block in vain.
    {"BlocksTheDecoderNeverReads",
     [] {
         std::vector<Member> members = FewMembers();
         members[0] = Encrypted(Deflated("a.bin", RandomBytes(57000, 1), 0));
         return members;
     },
     [](const std::vector<Member>& members) {
         std::string archive = BuildArchive(members);
         size_t size = Dword(archive, 18);
         size_t data = 30 + Word(archive, 26);
         EXPECT_LE(size, 12 + 2 * kBlock);
         size_t junk = 12 + 2 * kBlock + 100 - size;
         archive.insert(data + size, Junk(junk));
         PutDword(archive, 18, size + junk);
         return archive;
     },
     0},
    // A member inside the stated data of the one before it, read by the
    // walker once the decoder is done with the outer member after its first
    // block. The worker decrypts the outer member's blocks over it, two of
    // them at the very offsets and lengths of the inner member's blocks.
    {"MemberInsideTheDataTheWorkerFollows",
     [] {
         return std::vector<Member>{Encrypted(Deflated("a.txt", SampleText(5000, 1))),
                                    Encrypted(Stored("h.bin", RandomBytes(2 * kBlock, 2))),
                                    Encrypted(Stored("c.txt", SampleText(3000, 3)))};
     },
     [](const std::vector<Member>& members) {
         std::string archive = BuildArchive({members[0], members[2]});
         size_t data = 30 + members[0].name.size() + 12;
         size_t stream = Dword(archive, 18) - 12;
         EXPECT_LT(stream, kBlock);
         // The inner member's header at the outer data's second block, its
         // data at the third, and it ends with the outer data's fourth.
         std::string inner = BuildArchive({members[1]});
         inner = WithLocalExtra(inner, 0, kBlock - 30 - members[1].name.size() - 12);
         inner.resize(3 * kBlock);
         archive.insert(data + stream, Junk(kBlock - stream) + inner);
         PutDword(archive, 18, 12 + 4 * kBlock);
         return archive;
     },
     0},
};

class DecryptAheadShapeTest : public DecryptAheadTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(DecryptAheadShapeTest, EveryMemberComesOutExactly) {
    const ShapeCase& c = GetParam();
    std::vector<Member> members = c.members();
    WriteArchive(kArchive, c.archive(members));
    ExtractRequest request = EncryptedRequest();
    request.startOffset = c.startOffset;
    EXPECT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, 0);
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    std::vector<std::string> names;
    for (const Member& member : members) {
        EXPECT_EQ(OutputOf(member), member.data) << member.name;
        names.push_back(member.name);
    }
    EXPECT_EQ(log.fileNames, names);
    EXPECT_TRUE(OpensExclusively(kArchive));
    // Every shape begins with an encrypted member that the worker follows.
    EXPECT_GT(DecryptAheadBlocksSupplied(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, DecryptAheadShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The worker supplies the blocks of a plain run of encrypted members,
// extracting and in test mode alike: were it to stop taking part, nothing
// else would show.
TEST_F(DecryptAheadTest, WorkerSuppliesTheBlocksItDecrypted) {
    std::vector<Member> members = LargeMembers();
    WriteArchive(kArchive, BuildArchive(members));
    for (const char* destination : {kDest, static_cast<const char*>(nullptr)}) {
        ExtractRequest request = EncryptedRequest();
        request.destFolder = destination;
        Run(request);
        EXPECT_EQ(request.result, 0);
        EXPECT_GT(DecryptAheadBlocksSupplied(), 20u) << (destination != nullptr ? "extracting" : "test mode");
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// Members left out by the selection are decrypted by the worker in vain;
// the selected ones after them come out exactly, in test mode too.
TEST_F(DecryptAheadTest, SelectionSkipsMembersTheWorkerDecrypted) {
    std::vector<Member> members = MixedMembers();
    WriteArchive(kArchive, BuildArchive(members));
    Selection selection({"m1.bin", "m7.bin", "m11.bin"});
    ExtractRequest request = EncryptedRequest();
    request.selection = selection.First();
    Run(request);
    EXPECT_EQ(request.result, 0);
    for (int i : {1, 7, 11}) EXPECT_EQ(OutputOf(members[i]), members[i].data) << i;
    EXPECT_FALSE(Exists("C:\\out\\m2.bin"));
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"m1.bin", "m7.bin", "m11.bin"}));

    request = EncryptedRequest();
    request.destFolder = nullptr;
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_TRUE(BoxTexts().empty());
}

// A member encrypted with another password fails as "INCORRECT PASSWORD"
// after the members before it, however far the worker has gone.
TEST_F(DecryptAheadTest, WrongPasswordIsReportedForTheRightMember) {
    Member other = Deflated("other.txt", SampleText(100000, 3));
    other.password = "another password";
    std::vector<Member> members = {Encrypted(Stored("first.bin", RandomBytes(3 * kBlock, 1))),
                                   Encrypted(Deflated("second.txt", SampleText(50000, 2))), other,
                                   Encrypted(Stored("after.bin", RandomBytes(1000, 4)))};
    WriteArchive(kArchive, BuildArchive(members));
    ExtractRequest request = EncryptedRequest();
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"INCORRECT PASSWORD"});
    EXPECT_EQ(OutputOf(members[0]), members[0].data);
    EXPECT_EQ(OutputOf(members[1]), members[1].data);
    EXPECT_FALSE(Exists("C:\\out\\other.txt"));
    EXPECT_FALSE(Exists("C:\\out\\after.bin"));
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"first.bin", "second.txt"}));
    EXPECT_TRUE(OpensExclusively(kArchive));
}

// One flipped byte in the middle of a large encrypted member: the worker's
// plain bytes are as damaged as the engine's own would be, and the member
// fails with the decoder's message; the member before it stays.
TEST_F(DecryptAheadTest, DamagedEncryptedMemberFailsWithTheDecodersMessage) {
    std::vector<Member> members = {Encrypted(Stored("kept.bin", RandomBytes(2 * kBlock, 1))),
                                   Encrypted(Deflated("bad.txt", SampleText(1500000, 2)))};
    std::string archive = BuildArchive(members);
    size_t header = LocalHeaders(archive)[1];
    size_t size = Dword(archive, header + 18);
    ASSERT_GT(size, 12 + 4 * kBlock);
    archive[header + 30 + 7 + 12 + 3 * kBlock + 50] ^= 0x20;
    WriteArchive(kArchive, archive);
    ExtractRequest request = EncryptedRequest();
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ZIP damaged: file C:\\out\\bad.txt: compressed data is damaged"});
    EXPECT_EQ(OutputOf(members[0]), members[0].data);
    EXPECT_FALSE(Exists("C:\\out\\bad.txt"));
    EXPECT_TRUE(OpensExclusively(kArchive));
}

// A cancel a few blocks into a member far longer than the ring ends the
// request at once, with the worker waiting on a full ring: the member's
// file is gone and both handles on the archive are closed.
TEST_F(DecryptAheadTest, CancelInTheMiddleOfALargeEncryptedMember) {
    std::vector<Member> members = {Stored("first.txt", "kept"), Encrypted(Stored("big.bin", RandomBytes(60 * kBlock, 1))),
                                   Encrypted(Stored("last.txt", "never"))};
    WriteArchive(kArchive, BuildArchive(members));
    for (bool throughFlag : {false, true}) {
        ExtractRequest request = EncryptedRequest();
        // Reports: first.txt's start, big.bin's start, then its blocks.
        RunCancelledAt(request, 5, throughFlag);
        EXPECT_EQ(request.result, EXTRACT_CANCELLED);
        EXPECT_EQ(log.progress.size(), 6u);
        EXPECT_EQ(FileAt("C:\\out\\first.txt"), "kept");
        EXPECT_FALSE(Exists("C:\\out\\big.bin"));
        EXPECT_FALSE(Exists("C:\\out\\last.txt"));
        EXPECT_TRUE(OpensExclusively(kArchive));
    }
    EXPECT_TRUE(BoxTexts().empty());
}

// Without the worker's ring the engine decrypts every block itself, with
// the same result. The ring is asked for at the first encrypted member,
// once the walk has begun; the output stage's ring, of the same size, was
// taken before the first member. So the one ring-sized allocation refused
// from the first member's report on is the worker's.
TEST_F(DecryptAheadTest, RingAllocationFailureLeavesTheDecryptionToTheEngine) {
    constexpr SIZE_T kWorkerRing = 16 * 28692;
    std::vector<Member> members = {Stored("plain.txt", "before"), Encrypted(Deflated("a.txt", SampleText(200000, 1))),
                                   Encrypted(Stored("b.bin", RandomBytes(5 * kBlock, 2)))};
    WriteArchive(kArchive, BuildArchive(members));
    ExtractRequest request = EncryptedRequest();
    log.onProgress = [](size_t index) -> LRESULT {
        if (index == 0) winhost::testing::FailAllocationsOfSize(kWorkerRing);
        return 0;
    };
    Run(request);
    log.onProgress = nullptr;
    winhost::testing::FailAllocationsOfSize(0);
    EXPECT_EQ(DecryptAheadBlocksSupplied(), 0u);
    EXPECT_EQ(request.result, 0);
    EXPECT_TRUE(BoxTexts().empty());
    for (const Member& member : members) EXPECT_EQ(OutputOf(member), member.data) << member.name;
    EXPECT_TRUE(OpensExclusively(kArchive));
}

}  // namespace
