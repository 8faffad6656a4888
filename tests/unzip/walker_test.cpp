// Archives as real tools write them, walked and extracted: zlib at several
// levels and strategies, Python's zipfile, encryption, data descriptors with
// and without their signature, a leading stub, folders, empty members,
// duplicate base names, OEM names, selections, offsets and test mode.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine_fixture.h"

namespace {

using zipwriter::BuildArchive;
using zipwriter::Descriptor;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";

class WalkerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _mkdir("C:\\out");
    }

    // Extracts into kDest with CRC checks; answers the result.
    LONG Extract(const std::string& archive, SelectionEntry* selection = nullptr) {
        WriteArchive(kArchive, archive);
        ExtractRequest request = Request(kArchive, kDest);
        request.crcCheck = 1;
        request.selection = selection;
        EXPECT_EQ(Run(request), 1);
        return request.result;
    }
};

class ZlibMemberTest : public WalkerTest, public ::testing::WithParamInterface<ZlibCase> {};

// Sizes around the window and the output block, text and random bytes.
TEST_P(ZlibMemberTest, DeflatedMembersComeOutExactly) {
    std::vector<Member> members = ZlibMembers(GetParam());
    ASSERT_EQ(Extract(BuildArchive(members)), 0);
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(FileAt(("C:\\out\\m" + std::to_string(i) + ".bin").c_str()), members[i].data) << i;
}

INSTANTIATE_TEST_SUITE_P(Zlib, ZlibMemberTest, ::testing::ValuesIn(ZlibCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Python's zipfile, run as a program: deflated and stored members, a folder
// entry, an empty member.
TEST_F(WalkerTest, ArchiveWrittenByPythonsZipfile) {
    std::string archive = PythonZipfileArchive();
    ASSERT_FALSE(archive.empty());
    WriteArchive(kArchive, archive);
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    Run(request);
    ASSERT_EQ(request.result, 0);
    std::string readme;
    for (int i = 0; i < 5000; ++i) readme += "read me\n";
    EXPECT_EQ(FileAt("C:\\out\\readme.txt"), readme);
    std::string raw;
    for (int i = 0; i < 300; ++i)
        for (int b = 0; b < 256; ++b) raw += static_cast<char>(b);
    EXPECT_EQ(FileAt("C:\\out\\raw.bin"), raw);
    EXPECT_TRUE(Exists("C:\\out\\empty.txt"));
    EXPECT_EQ(FileAt("C:\\out\\empty.txt"), "");
    EXPECT_FALSE(Exists("C:\\out\\docs"));
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"readme.txt", "raw.bin", "empty.txt", "best.txt"}));
}

// Encrypted members, stored and deflated, with every kind of descriptor;
// with a descriptor the header's check byte is the time's high byte.
TEST_F(WalkerTest, EncryptedMembersWithEveryKindOfDescriptor) {
    std::vector<Member> members;
    int n = 0;
    for (Descriptor descriptor : {Descriptor::None, Descriptor::WithSignature, Descriptor::WithoutSignature}) {
        for (int method : {0, 8}) {
            Member member = method == 0 ? Stored("", RandomBytes(40000, n)) : Deflated("", SampleText(40000, n));
            member.name = "e" + std::to_string(n++) + ".bin";
            member.password = "open sesame";
            member.descriptor = descriptor;
            member.dosTime = 0x7A31;  // high byte differs from every CRC's top byte below
            members.push_back(member);
        }
    }
    WriteArchive(kArchive, WithLocalSizes(BuildArchive(members)));
    ExtractRequest request = Request(kArchive, kDest);
    request.crcCheck = 1;
    request.hasPassword = 1;
    request.password = "open sesame";
    Run(request);
    ASSERT_EQ(request.result, 0) << (BoxTexts().empty() ? "" : BoxTexts()[0]);
    for (const Member& member : members) EXPECT_EQ(FileAt(("C:\\out\\" + member.name).c_str()), member.data);
}

// After a descriptor without its signature the walk reads 4 bytes inside the
// next header; the scan, starting where the descriptor began, finds it.
TEST_F(WalkerTest, DescriptorsWithAndWithoutSignatureBetweenMembers) {
    for (Descriptor descriptor : {Descriptor::WithSignature, Descriptor::WithoutSignature}) {
        std::vector<Member> members;
        for (int i = 0; i < 4; ++i) {
            Member member = i % 2 == 0 ? Deflated("", SampleText(3000 + i, i)) : Stored("", SampleText(10 + i, i));
            member.name = "d" + std::to_string(i) + ".txt";
            member.descriptor = descriptor;
            members.push_back(member);
        }
        ASSERT_EQ(Extract(WithLocalSizes(BuildArchive(members))), 0);
        for (const Member& member : members) EXPECT_EQ(FileAt(("C:\\out\\" + member.name).c_str()), member.data);
    }
}

// A program stub before the archive is passed over by the scan; a start
// offset at the first header goes there directly.
TEST_F(WalkerTest, LeadingStubFoundByScanOrSkippedByOffset) {
    std::string stub = "MZ" + RandomBytes(3000, 9);
    std::string archive = BuildArchive({Deflated("a.txt", SampleText(5000))}, stub);
    ASSERT_EQ(Extract(archive), 0);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), SampleText(5000));

    DeleteFileA("C:\\out\\a.txt");
    ExtractRequest request = Request(kArchive, kDest);
    request.startOffset = static_cast<LONG>(stub.size());
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), SampleText(5000));
}

// A start offset past the first member begins the walk at the second.
TEST_F(WalkerTest, StartOffsetSkipsEarlierMembers) {
    std::string first = BuildArchive({Stored("a.txt", "aaa")});
    std::string both = BuildArchive({Stored("a.txt", "aaa"), Stored("b.txt", "bbb")});
    WriteArchive(kArchive, both);
    ExtractRequest request = Request(kArchive, kDest);
    request.startOffset = 30 + 5 + 3;  // the second local header
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_FALSE(Exists("C:\\out\\a.txt"));
    EXPECT_EQ(FileAt("C:\\out\\b.txt"), "bbb");
}

// Folder entries create nothing; empty members become empty files unless
// they are skipped; of two members with one base name the second wins.
TEST_F(WalkerTest, FoldersEmptyMembersAndDuplicateBaseNames) {
    Member folder = Stored("docs/", "");
    folder.externalAttributes = 0x10;
    std::string archive = BuildArchive({folder, Stored("docs\\empty.txt", ""), Stored("a/x.txt", "first"),
                                        Deflated("b/x.txt", "second")});
    ASSERT_EQ(Extract(archive), 0);
    EXPECT_FALSE(Exists("C:\\out\\docs"));
    EXPECT_TRUE(Exists("C:\\out\\empty.txt"));
    EXPECT_EQ(FileAt("C:\\out\\x.txt"), "second");

    DeleteFileA("C:\\out\\empty.txt");
    ExtractRequest request = Request(kArchive, kDest);
    request.skipEmptyFiles = 1;
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_FALSE(Exists("C:\\out\\empty.txt"));
}

// A last component above 0x7F is created under its ANSI form; the progress
// window and the messages show the stored OEM form. Folder names are never
// converted (with folders dropped they do not appear).
TEST_F(WalkerTest, OemNameCreatedUnderItsAnsiForm) {
    // 0x82 is e acute in code page 437, 0xE9 in 1252.
    ASSERT_EQ(Extract(BuildArchive({Stored("dir\x82/caf\x82.txt", "coffee")})), 0);
    EXPECT_EQ(FileAt("C:\\out\\caf\xe9.txt"), "coffee");
    EXPECT_EQ(log.fileNames, std::vector<std::string>{"caf\x82.txt"});
}

// Names match their selection entries without regard to case or separator.
TEST_F(WalkerTest, SelectionPicksMembersByStoredName) {
    Selection selection({"docs/readme.txt", "BIN/TOOL.EXE"});
    std::string archive = BuildArchive({Stored("DOCS\\README.TXT", "readme"), Stored("docs/other.txt", "other"),
                                        Deflated("bin/tool.exe", "tool"), Stored("readme.txt", "top")});
    ASSERT_EQ(Extract(archive, selection.First()), 0);
    EXPECT_EQ(FileAt("C:\\out\\README.TXT"), "readme");
    EXPECT_EQ(FileAt("C:\\out\\tool.exe"), "tool");
    EXPECT_FALSE(Exists("C:\\out\\other.txt"));
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"README.TXT", "tool.exe"}));
}

// Test mode writes nothing and tests every member, selected or not: the
// CRC comparison still runs.
TEST_F(WalkerTest, TestModeWritesNothingAndChecksEveryMember) {
    std::string archive = BuildArchive({Stored("a.txt", "123456789"), Deflated("b.txt", SampleText(90000))});
    WriteArchive(kArchive, archive);
    Selection selection({"b.txt"});
    ExtractRequest request = Request(kArchive, nullptr);
    request.crcCheck = 1;
    request.selection = selection.First();
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(log.fileNames, (std::vector<std::string>{"a.txt", "b.txt"}));

    archive[14] = 0x27;  // a.txt's stored CRC
    WriteArchive(kArchive, archive);
    request = Request(kArchive, nullptr);
    request.crcCheck = 1;
    request.selection = selection.First();
    Run(request);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"ZIP damaged: file a.txt: Bad CRC cbf43926 (should be cbf43927)"});
    EXPECT_FALSE(Exists("C:\\out\\a.txt"));
    EXPECT_FALSE(Exists("C:\\out\\b.txt"));
}

// With stored folders kept, the path goes below the destination; one
// leading separator is dropped.
TEST_F(WalkerTest, KeepFoldersBuildsThePathBelowTheDestination) {
    _mkdir("C:\\out\\sub");
    WriteArchive(kArchive, BuildArchive({Stored("sub/a.txt", "a"), Stored("/readme.txt", "r")}));
    ExtractRequest request = Request(kArchive, "C:\\out\\");
    request.keepFolders = 1;
    Run(request);
    EXPECT_EQ(request.result, 0);
    EXPECT_EQ(FileAt("C:\\out\\sub\\a.txt"), "a");
    EXPECT_EQ(FileAt("C:\\out\\readme.txt"), "r");
}

// Bytes after the end record are never read.
TEST_F(WalkerTest, BytesAfterTheEndRecordAreIgnored) {
    ASSERT_EQ(Extract(BuildArchive({Stored("a.txt", "a")}) + std::string(500, '\xEE')), 0);
    EXPECT_EQ(FileAt("C:\\out\\a.txt"), "a");
}

}  // namespace
