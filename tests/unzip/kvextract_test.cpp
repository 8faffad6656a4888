// kvextract run as a program: its exit status, what it writes, and the
// engine's messages on its standard error stream.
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
using zipwriter::BuildArchive;
using zipwriter::Member;

struct Outcome {
    int status = -1;
    std::string errors;
};

class KvextractTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        work = MachineFolder() + "/host";
        fs::create_directories(work + "/out");
        Member secret;
        secret.name = "docs/secret.txt";
        secret.data = "hidden words";
        secret.password = "right";
        Member plain;
        plain.name = "docs/readme.txt";
        plain.data = std::string(50000, 'r');
        Member stored;
        stored.name = "bin/tool.exe";
        stored.data = "MZ tool";
        stored.method = 0;
        Write(work + "/plain.zip", BuildArchive({plain, stored}));
        Write(work + "/secret.zip", BuildArchive({plain, secret}));
        Write(work + "/right.txt", "right\n");
        Write(work + "/wrong.txt", "wrong\n");
    }

    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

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

    std::string work;
};

TEST_F(KvextractTest, ExtractsFlatIntoTheDestination) {
    Outcome outcome = Run("--crc-check plain.zip out");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(Read(work + "/out/readme.txt") == std::string(50000, 'r'));
    EXPECT_EQ(Read(work + "/out/tool.exe"), "MZ tool");
}

TEST_F(KvextractTest, SelectExtractsOnlyTheNamedMembers) {
    Outcome outcome = Run("--select BIN/TOOL.EXE plain.zip '" + work + "/out'");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fs::exists(work + "/out/tool.exe"));
    EXPECT_FALSE(fs::exists(work + "/out/readme.txt"));
}

TEST_F(KvextractTest, TestModeWritesNothing) {
    Outcome outcome = Run("--password-file right.txt --crc-check secret.zip");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fs::is_empty(work + "/out"));
}

TEST_F(KvextractTest, WrongPasswordFailsWithItsMessage) {
    Outcome outcome = Run("--password-file wrong.txt secret.zip out");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, "INCORRECT PASSWORD\n");
    EXPECT_TRUE(fs::exists(work + "/out/readme.txt"));
    EXPECT_FALSE(fs::exists(work + "/out/secret.txt"));
}

TEST_F(KvextractTest, MissingArchiveNamesItsWindowsPath) {
    Outcome outcome = Run("missing.zip out");
    EXPECT_EQ(outcome.status, 2);
    std::string expected = "Can't open input file: Z:" + work + "/missing.zip\n";
    for (char& c : expected) {
        if (c == '/') c = '\\';
    }
    EXPECT_EQ(outcome.errors, expected);
}

// A symbolic link already in DEST is never written through: the member is
// refused with the engine's message and what the link points to, outside
// DEST, stays as it was or stays missing.
struct LinkCase {
    const char* link;       // in out/
    const char* pointsTo;   // in outside/
    const char* options;
    const char* refused;    // the output path the message names, below out/
    const char* untouched;  // in outside/: must not be created
};

TEST_F(KvextractTest, WritesNothingThroughALinkInTheDestination) {
    const LinkCase cases[] = {
        {"readme.txt", "target.txt", "", "readme.txt", nullptr},
        {"readme.txt", "missing.txt", "", "readme.txt", "missing.txt"},
        {"docs", "dir", "--keep-folders ", "docs/readme.txt", "dir/readme.txt"},
    };
    for (const LinkCase& c : cases) {
        fs::remove_all(work + "/out");
        fs::remove_all(work + "/outside");
        fs::create_directories(work + "/out");
        fs::create_directories(work + "/outside/dir");
        Write(work + "/outside/target.txt", "original");
        fs::create_symlink(work + "/outside/" + c.pointsTo, work + "/out/" + c.link);

        Outcome outcome = Run(std::string(c.options) + "plain.zip out");
        EXPECT_EQ(outcome.status, 2) << c.link;
        std::string expected = "Can't create output file: Z:" + work + "/out/" + c.refused + "\n";
        for (char& ch : expected) {
            if (ch == '/') ch = '\\';
        }
        EXPECT_EQ(outcome.errors, expected);
        EXPECT_EQ(Read(work + "/outside/target.txt"), "original");
        if (c.untouched != nullptr) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/outside/" + c.untouched))) << c.untouched;
        }
        EXPECT_FALSE(fs::exists(work + "/out/tool.exe"));
    }
}

// A member whose bytes no longer match its CRC fails the run unless the
// check is turned off, as the setup runs it.
TEST_F(KvextractTest, CorruptedMemberFailsByDefault) {
    std::string archive = Read(work + "/plain.zip");
    size_t data = archive.find("MZ tool");
    ASSERT_NE(data, std::string::npos);
    archive[data + 3] = 'T';
    Write(work + "/corrupt.zip", archive);

    Outcome checked = Run("corrupt.zip out");
    EXPECT_EQ(checked.status, 2);
    EXPECT_NE(checked.errors.find("Bad CRC"), std::string::npos) << checked.errors;
    EXPECT_EQ(Run("corrupt.zip").status, 2);

    Outcome unchecked = Run("--no-crc-check corrupt.zip out");
    EXPECT_EQ(unchecked.status, 0) << unchecked.errors;
    EXPECT_EQ(Read(work + "/out/tool.exe"), "MZ Tool");
}

TEST_F(KvextractTest, UsageErrorsAndHelp) {
    EXPECT_EQ(Run("").status, 1);
    EXPECT_EQ(Run("--offset x plain.zip").status, 1);
    EXPECT_EQ(Run("--bogus plain.zip").status, 1);
    EXPECT_EQ(Run("a b c").status, 1);
    EXPECT_EQ(Run("--help").status, 0);
}

}  // namespace
