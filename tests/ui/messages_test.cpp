// Message texts from the string table: continued strings joined, the three
// rotating buffers, the internal-error boxes and ShowMessage's formatting.
#include <string>

#include "machine_fixture.h"
#include "setup/setup_state.h"
#include "ui/messages.h"

namespace {

// Checks how message texts are built from the string table and shown in boxes. SetUp fills the
// instance and caption of the shared SetupState before any text is loaded. LoadMessageText then
// follows a chain of strings and joins them into one of its buffers, reporting a broken chain in a
// box of its own, while ShowMessage formats a text and shows it under the loaded caption. Tests
// compare the returned pointers directly and search the raw transcript lines for the boxes.
class Messages : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        ResetSetupState();
        SetupState.instance = GetModuleHandleA(nullptr);
        // The caption is loaded directly, not through LoadMessageText, so the setup takes none of
        // the rotating buffers and the buffer test starts from an unused set.
        LoadStringA(SetupState.instance, 1021, SetupState.caption, kCaptionSize);
    }

    // The transcript's box lines.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const std::string& line : winhost::testing::Transcript()) {
            // The lines are returned as raw JSON, so expected texts have to be written in their
            // escaped form.
            if (line.find("\"event\":\"box\"") != std::string::npos) boxes.push_back(line);
        }
        return boxes;
    }
};

struct ChainCase {
    UINT id;
    const char* text;
};

class JoinedTexts : public Messages, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(JoinedTexts, DropTheirMarkersAndJoin) {
    EXPECT_STREQ(LoadMessageText(GetParam().id), GetParam().text);
    // A complete chain must join silently; a box here would mean that a piece was missing or too
    // long.
    EXPECT_TRUE(Boxes().empty());
}

// Joining adds and trims nothing: text 1046 keeps the line breaks at both its start and its end.
// 1021 is a single string without a marker, so it comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    StringTable, JoinedTexts,
    ::testing::Values(
        ChainCase{1039,
                  "Setup can not close the \"Kovalt Shell Extension\" from your existing version of Kovalt.\n\nTo "
                  "install this new version, you will need to\n\n\t1) Click \"Yes\" to temporarily turn off the shell "
                  "extension\n\t2) Shut down and restart Windows, then\n\t3) Run the installation procedure "
                  "again\n\nWould you like to continue?\n\nIf you choose \"No\", Setup will exit and you can continue "
                  "to use your existing version of Kovalt."},
        ChainCase{1044,
                  "The Kovalt installation procedure can not close the \"Kovalt File Manager Extension\" from your "
                  "existing version of Kovalt.\n\nTo install this new version of Kovalt, please\n\n1) Close the File "
                  "Manager, or, if you are running a \"shell\" like Norton Desktop, exit and restart Windows, "
                  "then\n\n2) Run the Kovalt installation procedure again"},
        ChainCase{1046,
                  "\nKovalt's Shell Extension has been temporarily turned off.\n\nTo continue installing Kovalt, "
                  "please\n\n\t1) Shut down and restart Windows, then\n\t2) Run the Kovalt installation procedure "
                  "again\n\nThe Kovalt Shell Extension will automatically be turned on when you are done.\n"},
        ChainCase{1016,
                  "\"Install To\" folder must be different than \"Install From\" folder.  Please specify a different "
                  "folder."},
        ChainCase{1021, "Kovalt Setup"}));

TEST_F(Messages, MissingNextIdShowsItsBoxAndKeepsThePieces) {
    // The pieces read before the gap are kept, including the comma and space that end the second
    // one.
    EXPECT_STREQ(LoadMessageText(2001), "First piece, second piece, ");
    std::vector<std::string> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("\"owner\":\"none\""), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("\"caption\":\"Error\""), std::string::npos) << boxes[0];
    // The box names the id that could not be found, 2003, and not 2001, the head that was asked
    // for. It has no owner and is titled Error, not with the setup caption.
    EXPECT_NE(boxes[0].find("\"text\":\"Internal error: string resource not found: 2003\""), std::string::npos);
    EXPECT_NE(boxes[0].find("MB_ICONERROR"), std::string::npos);
}

TEST_F(Messages, MissingHeadGivesAnEmptyText) {
    // The result is an empty string and not null, so a caller can use it without a check.
    EXPECT_STREQ(LoadMessageText(2999), "");
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("not found: 2999"), std::string::npos);
}

TEST_F(Messages, ChainOfExactly512CharactersIsAccepted) {
    std::string joined = LoadMessageText(2010);
    // 300 + 212 = 512 characters, the longest joined text that is accepted; the limit itself still
    // fits.
    EXPECT_EQ(joined, std::string(300, 'a') + std::string(212, 'b'));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(Messages, ChainOneCharacterLongerShowsTheTooLongBox) {
    // The piece that would pass the limit is dropped whole, not cut to fit, so only the 300
    // characters before it remain. The box names that piece, 2021, and not the head 2020.
    EXPECT_EQ(std::string(LoadMessageText(2020)), std::string(300, 'a'));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("\"text\":\"Internal error: string resource too long: 2021\""), std::string::npos);
}

TEST_F(Messages, FourthCallReusesTheFirstBuffer) {
    const char* first = LoadMessageText(1017);
    const char* second = LoadMessageText(1018);
    const char* third = LoadMessageText(1019);
    // All three texts are checked after the third call, which shows that each call used a buffer
    // of its own.
    EXPECT_STREQ(first, "Cannot open %s");
    EXPECT_STREQ(second, "Cannot open %s for writing");
    EXPECT_STREQ(third, "Error writing to %s");
    const char* fourth = LoadMessageText(1024);
    // Both are const char pointers, so this compares addresses. The old pointer now reads the new
    // text, which means a caller must not keep a message across three further calls.
    EXPECT_EQ(fourth, first);
    EXPECT_STREQ(first, "Invalid destination folder");
}

TEST_F(Messages, ShowMessageFormatsUnderTheCaption) {
    // The answer is queued before the call because ShowMessage returns only after its box has been
    // answered; "box retry" comes back as IDRETRY.
    winhost::testing::ScriptUser({"box retry"});
    int answer = ShowMessage(nullptr, 1033, MB_RETRYCANCEL | MB_ICONERROR, "readme.txt", 0x1234abcdL, 0xdeadbeefL);
    EXPECT_EQ(answer, IDRETRY);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_NE(Boxes()[0].find("\"caption\":\"Kovalt Setup\""), std::string::npos) << Boxes()[0];
    // The numbers appear as lower-case hex without a prefix: 0x1234abcd is shown as 1234abcd.
    EXPECT_NE(Boxes()[0].find("\"text\":\"ZIP damaged: file readme.txt: Bad CRC 1234abcd (should be deadbeef)\""),
              std::string::npos)
        << Boxes()[0];
}

TEST_F(Messages, ShowMessageWithoutPlaceholdersShowsTheTextUnchanged) {
    ShowMessage(nullptr, 1025, MB_RETRYCANCEL | MB_ICONERROR);
    ASSERT_EQ(Boxes().size(), 1u);
    // In the transcript a line break is a backslash and an n, and a quote has a backslash before
    // it, so the literal doubles those backslashes. Only part of the text is compared.
    EXPECT_NE(Boxes()[0].find("You can either\\n\\n1) Click the \\\"Cancel\\\" button"), std::string::npos)
        << Boxes()[0];
}

}  // namespace
