// kvextract on host paths whose names the ANSI code page (1252) cannot
// hold: the archive and the destination are handed to the engine by their
// 8.3 aliases and reached through them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "machine_fixture.h"
#include "zipwriter/zip_writer.h"

namespace {

namespace fs = std::filesystem;

class KvextractHostNames : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        work = MachineFolder() + "/host";
        // Two folders of one alias stem ("_____"), told apart by their numbers.
        fs::create_directories(work + "/\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2");  // Cyrillic "Arkhiv"
        fs::create_directories(work + "/\xd0\x92\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4");  // Cyrillic "Vykhod"
        fs::create_directories(work + "/\xe5\x87\xba\xe5\x8a\x9b");                  // CJK "output"
        fs::create_directories(work + "/" + kGreek);
        zipwriter::Member readme;
        readme.name = "docs/readme.txt";
        readme.data = std::string(30000, 'r');
        zipwriter::Member tool;
        tool.name = "tool.exe";
        tool.data = "MZ tool";
        tool.method = 0;
        std::string archive = zipwriter::BuildArchive({readme, tool});
        std::ofstream(work + "/" + kArchive, std::ios::binary) << archive;
        std::ofstream(work + "/plain.zip", std::ios::binary) << archive;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    struct Outcome {
        int status = -1;
        std::string errors;
    };

    Outcome Run(const std::string& arguments) const {
        std::string errors = work + "/errors.txt";
        std::string program = fs::absolute(BinaryPath("kvextract")).string();
        std::string command = "cd '" + work + "' && '" + program + "' " + arguments + " 2>'" + errors +
                              "' >/dev/null </dev/null";
        Outcome outcome;
        int raw = std::system(command.c_str());
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.errors = Read(errors);
        return outcome;
    }

    // In the first Cyrillic folder, and named in Cyrillic itself.
    static constexpr const char* kArchive =
        "\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2/\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5.zip";
    // Greek "Exodos", which code page 1253 holds and 1252 does not.
    static constexpr const char* kGreek = "\xce\x88\xce\xbe\xce\xbf\xce\xb4\xce\xbf\xcf\x82";
    std::string work;
};

TEST_F(KvextractHostNames, ArchiveAndDestinationOutsideTheCodePageAreReached) {
    struct Case {
        std::string archive;
        std::string dest;
    };
    const Case cases[] = {
        {"plain.zip", "\xe5\x87\xba\xe5\x8a\x9b"},
        {kArchive, "\xd0\x92\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4"},
        {work + "/" + kArchive, work + "/" + kGreek},
    };
    for (const Case& test : cases) {
        Outcome outcome = Run("--crc-check '" + test.archive + "' '" + test.dest + "'");
        EXPECT_EQ(outcome.status, 0) << test.dest << ": " << outcome.errors;
        EXPECT_EQ(outcome.errors, "");
        std::string dest = test.dest[0] == '/' ? test.dest : work + "/" + test.dest;
        EXPECT_TRUE(Read(dest + "/readme.txt") == std::string(30000, 'r')) << test.dest;
        EXPECT_EQ(Read(dest + "/tool.exe"), "MZ tool") << test.dest;
    }
    // Nothing went into the archive's folder, whose alias is the other one's
    // but for its number.
    EXPECT_FALSE(fs::exists(work + "/\xd0\x90\xd1\x80\xd1\x85\xd0\xb8\xd0\xb2/tool.exe"));
}

TEST_F(KvextractHostNames, TestModeReadsAnArchiveOutsideTheCodePage) {
    Outcome outcome = Run(std::string("--crc-check '") + kArchive + "'");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
}

}  // namespace
