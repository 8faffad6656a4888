// A formatted message longer than the formatter's 1024 bytes is cut to fit;
// in a double-byte code page the cut never leaves half a character at the
// end of the text the user reads.
#include <string>

#include "machine_fixture.h"
#include "setup/setup_state.h"
#include "ui/messages.h"

namespace {

struct CutCase {
    const char* name;
    const char* head;  // put before the double-byte characters of the argument
    size_t length;     // bytes of the text shown
};

class MessageCut : public MachineTest, public ::testing::WithParamInterface<CutCase> {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SetMachineSetting("machine", "ansi_codepage", "932");
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
    }
};

// 1013 begins with 26 one-byte characters before its %s; 0x95 0x5C is one
// character of code page 932.
TEST_P(MessageCut, EndsOnAWholeCharacter) {
    std::string argument = GetParam().head;
    for (int i = 0; i < 600; ++i) argument += "\x95\x5C";
    std::string shown;
    winhost::testing::ScriptUserCallback([&shown](const winhost::testing::UserWait& wait) {
        shown = wait.text;
        return std::string("box ok");
    });
    ShowMessage(nullptr, 1013, MB_OK, argument.c_str());
    ASSERT_EQ(shown.size(), GetParam().length);
    EXPECT_EQ(shown.rfind("Cannot find required file ", 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - 2), "\x95\x5C");
}

INSTANTIATE_TEST_SUITE_P(Cuts, MessageCut,
                         ::testing::Values(CutCase{"ThroughACharacter", "", 1022},
                                           CutCase{"BetweenCharacters", "a", 1023}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
