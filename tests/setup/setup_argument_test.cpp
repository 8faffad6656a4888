// The -argv0 argument of the command-line tail, as the driver reads it into
// the setup file name that it passes on to the installed program.
#include <string>

#include "setup/setup_driver.h"
#include "setup_fixture.h"

namespace {

// Runs the tail of a command line through ReadSetupFileArgument and compares the file name it
// leaves in SetupState with the expected one. Each case gives the test's name suffix, the tail and
// that file name; SetupTest resets the shared state before a case starts.
struct ArgumentCase {
    const char* name;
    std::string tail;
    std::string setupFileName;
};

class SetupFileArgument : public SetupTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(SetupFileArgument, IsReadFromTheTail) {
    // Text from before the call must not survive, so a tail without the switch has to empty the
    // name.
    lstrcpyA(SetupState.setupFileName, "left over");
    ReadSetupFileArgument(GetParam().tail.c_str());
    EXPECT_EQ(std::string(SetupState.setupFileName), GetParam().setupFileName);
}

// Of 300 characters 259 remain, which with the terminator make 260, the value of MAX_PATH.
INSTANTIATE_TEST_SUITE_P(
    Tails, SetupFileArgument,
    ::testing::Values(ArgumentCase{"NoArguments", "", ""},
                      ArgumentCase{"SpacesSwitchSpacesPathAndWord", "   -argv0   D:\\setup.exe second", "D:\\setup.exe second"},
                      ArgumentCase{"SwitchInUpperCase", "-ARGV0 x", "x"},
                      ArgumentCase{"SwitchWithoutSpace", "-argv0name", "name"},
                      ArgumentCase{"SlashInsteadOfHyphen", "/argv0 x", ""},
                      ArgumentCase{"SwitchBehindAnotherWord", "word -argv0 x", ""},
                      ArgumentCase{"SwitchAlone", "-argv0   ", ""},
                      ArgumentCase{"QuotesAreKept", "-argv0 \"C:\\My Disk\\setup.exe\"", "\"C:\\My Disk\\setup.exe\""},
                      ArgumentCase{"TabIsNoSpace", "\t-argv0 x", ""},
                      ArgumentCase{"ValueOf300CharactersIsCutTo259", "-argv0 " + std::string(300, 'v'),
                                   std::string(259, 'v')}),
    [](const ::testing::TestParamInfo<ArgumentCase>& info) { return std::string(info.param.name); });

}  // namespace
