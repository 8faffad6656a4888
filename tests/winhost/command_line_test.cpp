// Command lines: the tail that WinMain gets, the C run-time's split and the
// quoting that the entry uses to rebuild a command line from host arguments,
// and the entry itself run as a program.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

struct TailCase {
    const char* commandLine;
    const char* tail;
};

TEST(CommandLineTail, ProgramNameIsCutOff) {
    const TailCase cases[] = {
        {"SETUP.EXE -argv0 x", "-argv0 x"},
        {"\"C:\\Program Files\\SETUP.EXE\" -argv0 x", "-argv0 x"},
        {"\"C:\\a b\\SETUP.EXE\"-argv0", "-argv0"},  // the quoted name ends at its quote
        {"SETUP.EXE", ""},
        {"SETUP.EXE \t\r\n tail  ", "tail  "},
        {"SETUP.EXE\x01more", "more"},               // a control character ends the name
        {"\"unclosed name and more", ""},
        {"\"\" after empty", "after empty"},
        {"  leading blanks", "leading blanks"},     // the name is empty
        {"", ""},
        {"A\"B C\" D", "C\" D"},                     // a quote inside an unquoted name is no quote
    };
    for (const TailCase& test : cases) {
        EXPECT_STREQ(winhost::CommandLineTail(test.commandLine), test.tail) << test.commandLine;
    }
}

struct SplitCase {
    const char* text;
    std::vector<std::string> arguments;
};

TEST(CommandLineSplit, ArgumentsSplitByRunTimeRules) {
    const SplitCase cases[] = {
        {"a b\tc", {"a", "b", "c"}},
        {"  \"with space\"  plain ", {"with space", "plain"}},
        {R"(say\"hi\")", {R"(say"hi")"}},
        {R"(a\\b c\\\"d "e\\" f)", {R"(a\\b)", R"(c\"d)", R"(e\)", "f"}},
        {R"("in ""doubled"" quotes")", {R"(in "doubled" quotes)"}},
        {R"("" x)", {"", "x"}},
        {R"(ab"c d"ef)", {"abc def"}},
        {R"("unclosed tail)", {"unclosed tail"}},
        {R"(C:\path\ \\server\share\)", {R"(C:\path\)", R"(\\server\share\)"}},
    };
    for (const SplitCase& test : cases) EXPECT_EQ(winhost::SplitArguments(test.text), test.arguments) << test.text;
}

TEST(CommandLineSplit, QuotedArgumentsSplitBackUnchanged) {
    const std::vector<std::string> arguments = {
        "plain", "with space", "", R"(quote"inside)", R"(trailing\)", R"(two\\)", R"(back\"quote)", "tab\there",
        R"(C:\Program Files\)", R"(\\server\share)",
    };
    std::string line;
    for (const std::string& argument : arguments) line += winhost::QuoteArgument(argument) + " ";
    EXPECT_EQ(winhost::SplitArguments(line), arguments) << line;
}

// The entry run as a program: WinMain's tail, instance, previous instance,
// show command and result.
class ProgramEntry : public MachineTest {
protected:
    std::string RunProbe(const std::string& environment, const std::string& arguments, int& exitCode) {
        std::string output = MachineFolder() + "/probe.txt";
        std::string command = "PROBE_OUTPUT='" + output + "' PROBE_RESULT=7 " + environment + " '" +
                              BinaryPath("winmain_probe") + "' " + arguments;
        int status = std::system(command.c_str());
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return ReadHostFile(output);
    }
};

TEST_F(ProgramEntry, GivenCommandLineIsTakenWhole) {
    int exitCode = 0;
    std::string report = RunProbe("WINHOST_COMMAND_LINE='\"C:\\A B\\SETUP.EXE\"  -argv0 \"D:\\x y\\SETUP.EXE\"'",
                                  "ignored arguments", exitCode);
    EXPECT_EQ(report, "-argv0 \"D:\\x y\\SETUP.EXE\"\n1\n1\n10");
    EXPECT_EQ(exitCode, 7);
}

TEST_F(ProgramEntry, HostArgumentsAreQuotedForTheRunTime) {
    int exitCode = 0;
    std::string report = RunProbe("", R"('-argv0' 'C:\with space\SETUP.EXE' 'say "hi"' 'end\')", exitCode);
    EXPECT_EQ(exitCode, 7);
    std::string tail = report.substr(0, report.find('\n'));
    EXPECT_EQ(winhost::SplitArguments(tail),
              (std::vector<std::string>{"-argv0", R"(C:\with space\SETUP.EXE)", R"(say "hi")", R"(end\)"}))
        << tail;
}

}  // namespace
