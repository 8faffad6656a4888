// Links already in the destination: a member that would be written through
// a symbolic link to a file, a link that points nowhere, or a linked folder
// on a kept path is refused with "Can't create output file" before anything
// is written, and what the link points to stays as it was. A destination
// that is itself a link is the caller's choice and is written into.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using zipwriter::BuildArchive;
using zipwriter::Member;

constexpr char kArchive[] = "C:\\pack\\data.zip";
constexpr char kDest[] = "C:\\out";
constexpr char kTarget[] = "C:\\outside\\target.txt";

struct LinkCase {
    const char* name;
    std::vector<const char*> folders;  // real folders made first
    const char* link;                  // the link, in the destination
    const char* pointsTo;              // what it points to, outside
    const char* member;                // the member that would go through it
    bool keepFolders;
    const char* refused;               // the path the message names
    const char* untouched;             // outside: must not be created
};

const LinkCase kLinkCases[] = {
    {"LinkToAFileOutside", {}, "C:\\out\\a.txt", kTarget, "a.txt", false, "C:\\out\\a.txt", nullptr},
    {"LinkNamedInAnotherCase", {}, "C:\\out\\A.TXT", kTarget, "docs/a.txt", false, "C:\\out\\a.txt", nullptr},
    {"LinkToAFileWithKeptFolders", {"C:\\out\\docs"}, "C:\\out\\docs\\a.txt", kTarget, "docs/a.txt", true,
     "C:\\out\\docs\\a.txt", nullptr},
    {"DanglingLink", {}, "C:\\out\\a.txt", "C:\\outside\\new.txt", "a.txt", false, "C:\\out\\a.txt",
     "C:\\outside\\new.txt"},
    {"LinkToAFolderOutside", {}, "C:\\out\\sub", "C:\\outside\\dir", "sub/a.txt", true, "C:\\out\\sub\\a.txt",
     "C:\\outside\\dir\\a.txt"},
    {"LinkToAFolderDeeperDown", {"C:\\out\\real"}, "C:\\out\\real\\deep", "C:\\outside\\dir", "real/deep/x/a.txt",
     true, "C:\\out\\real\\deep\\x\\a.txt", "C:\\outside\\dir\\x\\a.txt"},
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkRefusalTest : public EngineTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SeedFile(kTarget, "original");
        fs::create_directories(MachineFolder() + "/drive_c/outside/dir/x");
        fs::create_directories(MachineFolder() + "/drive_c/out");
    }

    void Link(const char* link, const char* pointsTo) const { fs::create_symlink(Host(pointsTo), Host(link)); }
};

TEST_P(LinkRefusalTest, MemberThroughALinkIsRefusedAndNothingIsWritten) {
    const LinkCase& c = GetParam();
    for (const char* folder : c.folders) fs::create_directories(Host(folder));
    Link(c.link, c.pointsTo);
    WriteArchive(kArchive, BuildArchive({Stored("first.txt", "first"), Deflated(c.member, SampleText(5000))}));
    ExtractRequest request = Request(kArchive, kDest);
    request.keepFolders = c.keepFolders ? 1 : 0;

    EXPECT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, EXTRACT_FAILED);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{std::string("Can't create output file: ") + c.refused});
    EXPECT_EQ(FileAt("C:\\out\\first.txt"), "first");
    EXPECT_EQ(FileAt(kTarget), "original");
    if (c.untouched != nullptr) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(Host(c.untouched))));
    }
    EXPECT_TRUE(fs::is_symlink(Host(c.link)));
    EXPECT_TRUE(OpensExclusively(kArchive));
}

INSTANTIATE_TEST_SUITE_P(Links, LinkRefusalTest, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LinkedDestinationTest : public EngineTest {};

TEST_F(LinkedDestinationTest, ADestinationThatIsALinkIsWrittenInto) {
    fs::create_directories(MachineFolder() + "/drive_c/real/sub");
    fs::create_symlink(Host("C:\\real"), Host("C:\\linked"));
    WriteArchive(kArchive, BuildArchive({Stored("a.txt", "one"), Deflated("sub/b.txt", SampleText(3000)),
                                         Stored("./c.txt", "three")}));
    for (const char* dest : {"C:\\linked", "C:\\linked\\"}) {
        ExtractRequest request = Request(kArchive, dest);
        request.keepFolders = 1;
        Run(request);
        EXPECT_EQ(request.result, 0) << dest;
        EXPECT_TRUE(BoxTexts().empty()) << dest;
        EXPECT_EQ(FileAt("C:\\real\\a.txt"), "one");
        EXPECT_EQ(FileAt("C:\\real\\sub\\b.txt"), SampleText(3000));
        EXPECT_EQ(FileAt("C:\\real\\c.txt"), "three");
    }
}

}  // namespace
