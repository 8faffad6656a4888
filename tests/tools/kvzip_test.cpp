// kvzip's archives read back by Python's zipfile, a reader of its own: every
// member's bytes, method and encryption, and the streaming writer against
// the in-memory one.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zipwriter/zip_writer.h"

namespace fs = std::filesystem;

namespace {

// Checks kvzip from outside and its library from inside. The first two tests build a folder tree,
// run the program through the shell with Kvzip and RunCommand, and judge it by exit status, output
// and the archive left on disk; a Python script, also run through the shell, compares a good
// archive with the tree. The last test skips the program and compares the two writers of zipwriter
// byte for byte. Whatever goes into a command line has to pass through Quote first.
constexpr const char* kPassword = "open sesame 42";

// Opens ARCHIVE, checks its names against the files under TREE (sorted, '/'
// separated), each member's bytes, method and encryption flag; with a
// password, also that a wrong one is refused. Prints OK or what differs.
constexpr const char* kCheckScript = R"PY(
import os, sys, zipfile, zlib
archive, tree, method, password = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
expected = sorted(os.path.relpath(os.path.join(top, name), tree).replace(os.sep, '/')
                  for top, _, names in os.walk(tree) for name in names)
with zipfile.ZipFile(archive) as z:
    names = [i.filename for i in z.infolist()]
    if names != expected:
        sys.exit('names %r, expected %r' % (names, expected))
    for info in z.infolist():
        if info.compress_type != method:
            sys.exit('%s: method %d' % (info.filename, info.compress_type))
        if bool(info.flag_bits & 1) != bool(password):
            sys.exit('%s: flags %#x' % (info.filename, info.flag_bits))
        if password:
            try:
                z.read(info, pwd=b'wrong password')
                if info.file_size > 0:
                    sys.exit('%s: read with a wrong password' % info.filename)
            except (RuntimeError, zipfile.BadZipFile, zlib.error):
                pass
        data = z.read(info, pwd=password.encode() or None)
        with open(os.path.join(tree, info.filename), 'rb') as f:
            if data != f.read():
                sys.exit('%s: bytes differ' % info.filename)
print('OK')
)PY";

// Wraps text in single quotes so that the shell takes it as one argument, line breaks included. A
// quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text becomes '', which still counts as an argument.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The status is the command's exit code, or -1 if the pipe could not be opened or the command did
// not exit normally.
struct CommandResult {
    int status;
    std::string output;
};

// Runs a shell command; its standard output and error together.
CommandResult RunCommand(const std::string& command) {
    CommandResult run{-1, ""};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty bytes still create the file, which the tests use for empty.dat and as the start of the
// huge file.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class KvzipTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvzip-test-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so pattern holds the real folder
        // name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A small tree: nested folders, an empty file, a base name that repeats
    // in two folders, and 300 KB of mixed text and binary bytes that need
    // several DEFLATE blocks.
    fs::path MakeTree() const {
        fs::path tree = folder_ / "tree";
        WriteBytes(tree / "readme.txt", "Kovalt\r\nread me\r\n");
        WriteBytes(tree / "empty.dat", "");
        WriteBytes(tree / "docs" / "readme.txt", "a second file of the same base name\n");
        std::string mixed;
        // The fixed seed gives the same bytes on every run, so a failure can be repeated.
        uint32_t state = 7;
        for (int line = 0; mixed.size() < 300000; ++line) {
            mixed += "line " + std::to_string(line) + " of the mixed file\n";
            for (int at = 0; at < 40; ++at) {
                // The product wraps at 32 bits, and the top byte is used because the low bits of
                // such a generator repeat after short cycles. The first step turns 7 into
                // 3429651764, whose top byte is 204.
                state = state * 1103515245u + 12345u;
                mixed.push_back(static_cast<char>(state >> 24));
            }
        }
        WriteBytes(tree / "bin" / "deep" / "mixed.bin", mixed);
        return tree;
    }

    // Only the program's path is quoted here. The arguments go to the shell as they are, so that
    // options split into words, and callers must quote the paths among them.
    static std::string Kvzip(const std::string& arguments) {
        const char* bin = std::getenv("KOVALT_BIN");
        return Quote(std::string(bin != nullptr ? bin : "build/bin") + "/kvzip") + " " + arguments;
    }

    fs::path folder_;
};

// One run of kvzip and what the script should find: method is the ZIP number, 8 for deflated and 0
// for stored. PW in the options stands for the password file, whose path is known only at run
// time.
struct ZipCase {
    const char* options;
    int method;
    bool encrypted;
};

TEST_F(KvzipTest, ArchivesReadBackByZipfileForEveryMethodDescriptorAndEncryption) {
    fs::path tree = MakeTree();
    fs::path passwordFile = folder_ / "password.txt";
    // The script is given the bare password, so reading succeeds only if kvzip stops at the line
    // end and drops the carriage return too.
    WriteBytes(passwordFile, std::string(kPassword) + "\r\nsecond line is not part of it\n");
    const ZipCase cases[] = {
        {"", 8, false},
        {"--method stored", 0, false},
        {"--level 9 --descriptor sig", 8, false},
        {"--level 1 --descriptor nosig --password-file PW", 8, true},
        {"--method stored --descriptor sig --password-file PW", 0, true},
        {"--password-file PW", 8, true},
    };
    for (const ZipCase& c : cases) {
        SCOPED_TRACE(c.options);
        std::string options = c.options;
        if (auto at = options.find("PW"); at != std::string::npos) options.replace(at, 2, Quote(passwordFile.string()));
        // Each case writes to the same name, so from the second case on kvzip has to replace an
        // existing archive.
        fs::path archive = folder_ / "out.zip";
        CommandResult zipped = RunCommand(Kvzip(options + " " + Quote(archive.string()) + " " + Quote(tree.string())));
        ASSERT_EQ(zipped.status, 0) << zipped.output;
        // The password must not show up in anything the program prints.
        EXPECT_EQ(zipped.output.find(kPassword), std::string::npos);

        // The script takes an empty fourth argument to mean no encryption. Standard error is
        // merged into the output, so even a warning from Python breaks the exact match with OK.
        CommandResult checked = RunCommand("python3 -c " + Quote(kCheckScript) + " " + Quote(archive.string()) + " " +
                                 Quote(tree.string()) + " " + std::to_string(c.method) + " " +
                                 Quote(c.encrypted ? kPassword : ""));
        EXPECT_EQ(checked.status, 0) << checked.output;
        EXPECT_EQ(checked.output, "OK\n");
    }
}

TEST_F(KvzipTest, FailureLeavesAnExistingFileAloneAndRemovesItsOwnArchive) {
    fs::path archive = folder_ / "out.zip";
    WriteBytes(archive, "kept");
    // The source folder does not exist, so the run must fail without harming the file already at
    // the archive's path.
    CommandResult missing = RunCommand(Kvzip(Quote(archive.string()) + " " + Quote((folder_ / "no such folder").string())));
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(ReadBytes(archive), "kept");

    // A file too large for an archive without ZIP64 (sparse, so it costs no
    // disk) fails after the members sorted before it have been written.
    fs::path tree = MakeTree();
    WriteBytes(tree / "zz-huge.bin", "");
    // This is 4294967296 bytes, one more than a 32-bit size field can hold.
    fs::resize_file(tree / "zz-huge.bin", 0x100000000ull);
    // A name not used before, so that its absence after the run shows that the partial archive was
    // removed.
    fs::path fresh = folder_ / "fresh.zip";
    CommandResult failed = RunCommand(Kvzip(Quote(fresh.string()) + " " + Quote(tree.string())));
    EXPECT_EQ(failed.status, 2) << failed.output;
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(KvzipTest, StreamingWriterWritesTheSameBytesAsTheInMemoryWriter) {
    std::vector<zipwriter::Member> members(3);
    members[0].name = "a.txt";
    // At 70004 bytes this member is longer than DEFLATE's 32 KB window.
    members[0].data = std::string(70000, 'a') + "tail";
    members[1].name = "folder/b.bin";
    members[1].data = "stored bytes";
    members[1].method = 0;
    members[1].password = kPassword;
    members[1].descriptor = zipwriter::Descriptor::WithoutSignature;
    members[2].name = "c.txt";
    members[2].data = "encrypted and deflated, with a signed descriptor";
    members[2].password = kPassword;
    members[2].descriptor = zipwriter::Descriptor::WithSignature;

    fs::path archive = folder_ / "streamed.zip";
    {
        // The inner block destroys the writer before the file is read back. Finish comes after the
        // last Add.
        zipwriter::ZipStreamWriter writer(archive.string());
        for (const zipwriter::Member& member : members) writer.Add(member);
        writer.Finish();
    }
    // Two of the members are encrypted, so equality also requires both writers to produce the same
    // encryption bytes for the same member.
    EXPECT_EQ(ReadBytes(archive), zipwriter::BuildArchive(members));
}

}  // namespace
