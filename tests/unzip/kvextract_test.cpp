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

// What one run of kvextract left behind. A status of -1 means the shell did not exit normally, so
// it can't be mistaken for the 0, 1 or 2 that the tests expect.
struct Outcome {
    int status = -1;
    std::string errors;
    std::string output;
};

// Gives each test a working folder with ready archives, password files and an empty out/. Run
// makes that folder the current directory, so the tests can pass names such as plain.zip and out
// as a user would type them.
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
        // Method 0 keeps the data uncompressed, so "MZ tool" stands literally in the archive's
        // bytes; CorruptedMemberFailsByDefault searches for it there.
        Member stored;
        stored.name = "bin/tool.exe";
        stored.data = "MZ tool";
        stored.method = 0;
        Write(work + "/plain.zip", BuildArchive({plain, stored}));
        // The unencrypted member comes first, so a run with the wrong password has already written
        // readme.txt when it reaches secret.txt.
        Write(work + "/secret.zip", BuildArchive({plain, secret}));
        // The password file ends in a newline while the member's password is plain "right"; the
        // run that uses it succeeds only if the line end is not taken as part of the password.
        Write(work + "/right.txt", "right\n");
        Write(work + "/wrong.txt", "wrong\n");
    }

    // Replaces whatever the file held. The temporary stream is closed at the end of the statement,
    // so the bytes are in the file before a following Run starts.
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // A file that can't be opened reads as an empty string; tests that must tell a missing file
    // from an empty one ask fs::exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The arguments go into the shell line as they are, so a caller quotes any path or name that
    // needs it. Both streams are captured in files beside out/, not in it, which leaves out/ empty
    // when kvextract writes nothing, and each run overwrites the last one's capture.
    Outcome Run(const std::string& arguments) const {
        std::string errors = work + "/errors.txt";
        std::string output = work + "/output.txt";
        // Made absolute here because the command changes to the working folder before it starts
        // the program.
        std::string program = fs::absolute(BinaryPath("kvextract")).string();
        std::string command = "cd '" + work + "' && '" + program + "' " + arguments + " 2>'" + errors + "' >'" +
                              output + "' </dev/null";
        Outcome outcome;
        int raw = std::system(command.c_str());
        // system() returns a wait status, not an exit code: an exit with 2 has to be unpacked
        // before it compares equal to 2.
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.errors = Read(errors);
        outcome.output = Read(output);
        return outcome;
    }

    std::string work;
};

TEST_F(KvextractTest, ExtractsFlatIntoTheDestination) {
    Outcome outcome = Run("--crc-check plain.zip out");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(outcome.errors, "");
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 50000 characters.
    EXPECT_TRUE(Read(work + "/out/readme.txt") == std::string(50000, 'r'));
    EXPECT_EQ(Read(work + "/out/tool.exe"), "MZ tool");
}

TEST_F(KvextractTest, SelectExtractsOnlyTheNamedMembers) {
    // The name differs from the stored bin/tool.exe in case only, and still selects it. DEST is
    // given as an absolute path here.
    Outcome outcome = Run("--select BIN/TOOL.EXE plain.zip '" + work + "/out'");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fs::exists(work + "/out/tool.exe"));
    EXPECT_FALSE(fs::exists(work + "/out/readme.txt"));
}

TEST_F(KvextractTest, TestModeWritesNothing) {
    // Leaving out DEST is what selects test mode.
    Outcome outcome = Run("--password-file right.txt --crc-check secret.zip");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fs::is_empty(work + "/out"));
}

TEST_F(KvextractTest, WrongPasswordFailsWithItsMessage) {
    Outcome outcome = Run("--password-file wrong.txt secret.zip out");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors, "kvextract: INCORRECT PASSWORD\n");
    EXPECT_TRUE(fs::exists(work + "/out/readme.txt"));
    EXPECT_FALSE(fs::exists(work + "/out/secret.txt"));
}

// Each message starts with the program's name, names paths as the user
// named them and ends with the system's reason where a call failed.
TEST_F(KvextractTest, MessagesNameHostPathsAndTheSystemsReason) {
    fs::create_directories(work + "/folder.zip");
    Write(work + "/out/tool.exe", "old");
    // Read-only, so that opening it for writing fails in the "plain.zip out/" case below.
    fs::permissions(work + "/out/tool.exe", fs::perms::owner_read);
    struct Case {
        std::string arguments;
        std::string errors;
    };
    // Paths come back in the form they were given, relative or absolute, and "out/" gives
    // out/tool.exe with a single slash. The last case shows that a DEST whose parent is missing is
    // not created.
    const Case cases[] = {
        {"missing.zip out", "kvextract: Can't open input file: missing.zip: The system cannot find the file specified\n"},
        {"'" + work + "/missing.zip'",
         "kvextract: Can't open input file: " + work + "/missing.zip: The system cannot find the file specified\n"},
        {"folder.zip out", "kvextract: folder.zip is a folder, not an archive\n"},
        {"plain.zip out/", "kvextract: Can't create output file: out/tool.exe: Access is denied\n"},
        {"plain.zip plain.zip", "kvextract: plain.zip: not a folder\n"},
        {"plain.zip nowhere/out", "kvextract: cannot create the folder nowhere/out: The system cannot find the path specified\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.errors, c.errors) << c.arguments;
    }
    // Write access returns only after the loop, since the cases rely on the file being read-only.
    fs::permissions(work + "/out/tool.exe", fs::perms::owner_all);
}

// A symbolic link already in DEST is never written through: the member is
// refused with the engine's message and what the link points to, outside
// DEST, stays as it was or stays missing.
struct LinkCase {
    const char* link;       // in out/
    const char* pointsTo;   // in outside/
    // Put directly before the archive's name, so a value that isn't empty must end in a space.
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
        // Each case starts from fresh folders. remove_all deletes a link itself and does not
        // follow it.
        fs::remove_all(work + "/out");
        fs::remove_all(work + "/outside");
        fs::create_directories(work + "/out");
        fs::create_directories(work + "/outside/dir");
        Write(work + "/outside/target.txt", "original");
        fs::create_symlink(work + "/outside/" + c.pointsTo, work + "/out/" + c.link);

        Outcome outcome = Run(std::string(c.options) + "plain.zip out");
        EXPECT_EQ(outcome.status, 2) << c.link;
        EXPECT_EQ(outcome.errors, "kvextract: Can't create output file: out/" + std::string(c.refused) + "\n");
        EXPECT_EQ(Read(work + "/outside/target.txt"), "original");
        if (c.untouched != nullptr) {
            // symlink_status doesn't follow links, so even a dangling link left at this path would
            // count as existing.
            EXPECT_FALSE(fs::exists(fs::symlink_status(work + "/outside/" + c.untouched))) << c.untouched;
        }
        // tool.exe comes after readme.txt in plain.zip, so its absence shows that the refusal
        // ended the run.
        EXPECT_FALSE(fs::exists(work + "/out/tool.exe"));
    }
}

// A member whose bytes no longer match its CRC fails the run unless the
// check is turned off, as the setup runs it.
TEST_F(KvextractTest, CorruptedMemberFailsByDefault) {
    std::string archive = Read(work + "/plain.zip");
    size_t data = archive.find("MZ tool");
    ASSERT_NE(data, std::string::npos);
    // Offset 3 skips "MZ" and the space, turning "MZ tool" into "MZ Tool". The length stays the
    // same, so the archive's offsets still hold and only the CRC disagrees.
    archive[data + 3] = 'T';
    Write(work + "/corrupt.zip", archive);

    Outcome checked = Run("corrupt.zip out");
    EXPECT_EQ(checked.status, 2);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // CRC values open.
    EXPECT_EQ(checked.errors.rfind("kvextract: ZIP damaged: file out/tool.exe: Bad CRC ", 0), 0u) << checked.errors;
    EXPECT_EQ(Run("corrupt.zip").status, 2);

    Outcome unchecked = Run("--no-crc-check corrupt.zip out");
    EXPECT_EQ(unchecked.status, 0) << unchecked.errors;
    EXPECT_EQ(Read(work + "/out/tool.exe"), "MZ Tool");
}

// A usage error is one line that points to --help.
TEST_F(KvextractTest, UsageErrorsAndHelp) {
    struct Case {
        const char* arguments;
        const char* errors;
    };
    // Usage errors exit with 1, while a run that fails on its files exits with 2. In "a b c" the
    // first two operands are ARCHIVE and DEST, so the message names c.
    const Case cases[] = {
        {"", "kvextract: no ARCHIVE given (see kvextract --help)\n"},
        {"--offset x plain.zip", "kvextract: bad --offset x (see kvextract --help)\n"},
        {"--bogus plain.zip", "kvextract: unknown option --bogus (see kvextract --help)\n"},
        {"a b c", "kvextract: too many operands: c (see kvextract --help)\n"},
        {"--select", "kvextract: --select needs a name (see kvextract --help)\n"},
    };
    for (const Case& c : cases) {
        Outcome outcome = Run(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_EQ(outcome.errors, c.errors) << c.arguments;
    }
    for (const char* help : {"--help", "-h"}) {
        Outcome outcome = Run(help);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.output.rfind("usage: kvextract [options] ARCHIVE [DEST]\n", 0), 0u) << outcome.output;
    }
    Outcome version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("kvextract 1.", 0), 0u) << version.output;
}

// Names that match nothing are errors once the others are extracted.
TEST_F(KvextractTest, SelectedNamesThatMatchNothingFailTheRun) {
    // Two of the four names match, one of them in another case. Plain tool.exe does not, because a
    // name has to include the member's folder. The misses are reported in the order given.
    Outcome outcome = Run("--select bin/tool.exe --select nothere.txt --select DOCS/README.TXT --select tool.exe "
                          "plain.zip out");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.errors,
              "kvextract: nothere.txt: not found in the archive\nkvextract: tool.exe: not found in the archive\n");
    EXPECT_EQ(Read(work + "/out/tool.exe"), "MZ tool");
    EXPECT_TRUE(fs::exists(work + "/out/readme.txt"));

    Outcome tested = Run("--select nothere.txt plain.zip");
    EXPECT_EQ(tested.status, 2);
    EXPECT_EQ(tested.errors, "kvextract: nothere.txt: not found in the archive\n");
}

// A missing DEST is created; test mode ends with its count.
TEST_F(KvextractTest, CreatesTheDestinationAndCountsTestedMembers) {
    Outcome outcome = Run("plain.zip fresh");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_EQ(Read(work + "/fresh/tool.exe"), "MZ tool");
    EXPECT_EQ(outcome.output, "");

    Outcome tested = Run("plain.zip");
    EXPECT_EQ(tested.status, 0) << tested.errors;
    EXPECT_EQ(tested.output, "2 members OK\n");
}

// Names that Python's zipfile flags as UTF-8 are extracted under their own
// names and can be selected by them.
TEST_F(KvextractTest, NamesFlaggedUtf8ByPythonsZipfile) {
    Write(work + "/make.py",
          "import sys, zipfile\n"
          "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
          "z.writestr('na\\u00efve.txt', 'naive')\n"
          "z.writestr('docs/caf\\u00e9.txt', 'coffee')\n"
          "z.close()\n");
    ASSERT_EQ(std::system(("cd '" + work + "' && python3 make.py utf8.zip").c_str()), 0);
    Outcome outcome = Run("utf8.zip out");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    // C3 AF is the UTF-8 form of U+00EF. The hex escape ends at the v only because v is no hex
    // digit; a letter from a to f there would be read into it.
    EXPECT_EQ(Read(work + "/out/na\xc3\xafve.txt"), "naive");
    EXPECT_EQ(Read(work + "/out/caf\xc3\xa9.txt"), "coffee");

    // Clears the first run's files, so the checks below see only what --select extracted;
    // kvextract creates out again.
    fs::remove_all(work + "/out");
    outcome = Run("--select 'docs/caf\xc3\xa9.txt' utf8.zip out");
    EXPECT_EQ(outcome.status, 0) << outcome.errors;
    EXPECT_TRUE(fs::exists(work + "/out/caf\xc3\xa9.txt"));
    EXPECT_FALSE(fs::exists(work + "/out/na\xc3\xafve.txt"));
}

}  // namespace
