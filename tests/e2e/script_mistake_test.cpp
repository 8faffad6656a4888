// A script with a mistake installs nothing: the mistake is told with the
// script's name and line, and the run is cancelled as the user's Cancel
// cancels it, at the install-folder dialog or during the extraction.
#include <random>

#include "setup_run.h"

namespace {

using ScriptMistake = SetupRun;

TEST_F(ScriptMistake, AtTheFolderDialogTheRunIsCancelledBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> lines;
        const char* told;  // after "winhost: script FILE:"
    };
    const Case cases[] = {
        {{"type 109 C:\\Elsewhere", "click 1"}, "1: dialog 100 has no control 109: type 109 C:\\Elsewhere"},
        {{"box ok", "click 1"}, "1: dialog 100 waits, and a box line cannot answer it: box ok"},
        {{"# install", "press 1"}, "2: unknown command \"press\": press 1"},
    };
    std::string distribution = CopySampleDistribution();
    // The cases share one distribution and one machine, so a case that did install would leave its
    // folder behind and make the later cases fail as well.
    for (const Case& test : cases) {
        EXPECT_EQ(Run(distribution, test.lines), 0);
        EXPECT_EQ(errors_, "winhost: script " + work_ + "/script.txt:" + test.told + "; the run is cancelled\n");
        EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}")) << test.told;
        EXPECT_FALSE(HostExists(InstallFolder())) << test.told;
        EXPECT_FALSE(HasLine("\"event\":\"exec\"")) << test.told;
    }
}

TEST_F(ScriptMistake, AScriptThatCannotBeReadInstallsNothing) {
    std::string distribution = CopySampleDistribution();
    std::string missing = work_ + "/no-such-script.txt";
    // The path is handed over although no file stands there. Run would write a script of its own,
    // and a null pointer would unset WINHOST_INPUT and so test an unattended run instead.
    EXPECT_EQ(RunWithScriptFile(distribution, &missing), 0);
    EXPECT_EQ(errors_, "winhost: script " + missing + ": cannot be read: No such file or directory; the run is cancelled\n");
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
    EXPECT_FALSE(HostExists(InstallFolder()));
}

// The fixed seed gives the same bytes in every run of the test.
std::string RandomBytes(size_t size) {
    std::mt19937 generator(4321);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

TEST_F(ScriptMistake, DuringTheExtractionTheProgressWindowIsCancelledAndConfirmed) {
    std::string distribution = MakeDistribution({{"big.bin", "stored", RandomBytes(3 << 20)},
                                                 {"kovalt32.ex_", "stored", "#!/bin/sh\n"}});
    // "click 1" gets past the folder dialog, so the mistake on the third line meets dialog 300 and
    // not dialog 100.
    EXPECT_EQ(Run(distribution, {"click 1", "wait-meter 10", "click 7"}), 0);
    EXPECT_EQ(errors_, "winhost: script " + work_ + "/script.txt:3: dialog 300 has no control 7: click 7; the run is cancelled\n");
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Setup has not completed installing the software.\\nAre you sure you want to cancel?");
    // The script has no line for the confirmation box, so its yes is recorded as unscripted.
    EXPECT_TRUE(HasLine("\"answer\":\"yes\",\"unscripted\":true"));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\big.bin")));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\KOVALT32.EXE")));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
}

}  // namespace
