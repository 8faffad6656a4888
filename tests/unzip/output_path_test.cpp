// The output path in a double-byte code page: a destination folder whose
// last character ends in the byte 0x5C still gets its separator, so members
// land inside it and not beside it.
#include <string>

#include "engine_fixture.h"

namespace {

using zipwriter::BuildArchive;

constexpr char kArchive[] = "C:\\pack\\data.zip";
// 0x95 0x5C is one character of code page 932 whose second byte is a backslash.
constexpr char kFolder[] = "C:\\\x95\x5C";

struct DestinationCase {
    const char* name;
    const char* destination;
};

class DoubleByteDestination : public EngineTest, public ::testing::WithParamInterface<DestinationCase> {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A new code page starts a fresh process state: the engine then
        // reports to no window.
        SetMachineSetting("machine", "ansi_codepage", "932");
        SetMachineSetting("machine", "oem_codepage", "932");
        _mkdir(kFolder);
    }
};

TEST_P(DoubleByteDestination, MembersLandInsideTheFolder) {
    WriteArchive(kArchive, BuildArchive({Stored("readme.txt", "readme"), Deflated("kovalt32.ex_", SampleText(5000))}));
    ExtractRequest request = Request(kArchive, GetParam().destination);
    request.progressWindow = nullptr;
    request.crcCheck = 1;
    ASSERT_EQ(Run(request), 1);
    EXPECT_EQ(request.result, 0);
    std::string folder = kFolder;
    EXPECT_EQ(FileAt((folder + "\\readme.txt").c_str()), "readme");
    EXPECT_EQ(FileAt((folder + "\\kovalt32.ex_").c_str()), SampleText(5000));
    EXPECT_FALSE(Exists((folder + "readme.txt").c_str()));
}

INSTANTIATE_TEST_SUITE_P(Forms, DoubleByteDestination,
                         ::testing::Values(DestinationCase{"Plain", "C:\\\x95\x5C"},
                                           DestinationCase{"WithBackslash", "C:\\\x95\x5C\\"},
                                           DestinationCase{"WithSlash", "C:\\\x95\x5C/"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
