// The engine's archive table (tests/unzip/engine_cases.cpp) through
// kvextract.exe of the Windows build under Wine: the same archives and the
// same expected outcomes, messages and files as on winhost, where
// unzip_tests runs the table in its own process. kvextract answers each of
// the engine's message boxes with its default button and writes its text to
// the standard error stream (in code page 1252, CR LF ends); its exit status
// is 0 when the extraction succeeded and 2 when it failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine_cases.h"
#include "wine_run.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitSuccess = 0;
constexpr int kExitFailed = 2;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Differences between Wine and documented Windows that the table meets,
// each declared with its reason: the case's expectations as Wine gives them.
EngineCase AsWineGivesIt(EngineCase c) {
    // Run as root, Wine opens a read-only file for writing: it leaves the
    // check to open(2), which root passes (Windows refuses it to anybody).
    // The member is written over the read-only file. As any other user
    // Wine refuses, as winhost does.
    if (c.name == "ReadOnlyFileInTheWay" && geteuid() == 0) {
        c.outcome = CaseOutcome::Extracted;
        c.boxes = nullptr;
        c.files["a.txt"] = "new";
    }
    return c;
}

// kvextract says each of the engine's boxes as one line after its name; a
// box about a failed file call may end with the system's reason for it
// (the box's closing full stop gives way to ": reason"), whose words are
// the system's own.
void ExpectSaidAsBoxes(const std::vector<std::string>& said, const std::vector<std::string>& boxes) {
    ASSERT_EQ(said.size(), boxes.size()) << ::testing::PrintToString(said);
    for (size_t i = 0; i < said.size(); ++i) {
        std::string plain = "kvextract: " + boxes[i];
        std::string stem = plain.back() == '.' ? plain.substr(0, plain.size() - 1) : plain;
        bool withReason = said[i].compare(0, stem.size() + 2, stem + ": ") == 0 && said[i].size() > stem.size() + 2;
        EXPECT_TRUE(said[i] == plain || withReason) << said[i] << "\nis not\n" << plain;
    }
}

class KvextractWineTest : public ::testing::TestWithParam<EngineCase> {};

TEST_P(KvextractWineTest, GivesTheOutcomeMessagesAndFilesOfWinhost) {
    KOVALT_REQUIRE_WINE();
    const EngineCase c = AsWineGivesIt(GetParam());
    // Each case in folders of its own on drive C:, so that cases may run
    // side by side in the one prefix.
    const std::string root = "C:\\kvcases\\" + c.name;
    const CasePlaces places{root + "\\pack", root + "\\out"};
    fs::remove_all(wine::HostPath(root));
    fs::create_directories(wine::HostPath(places.pack));
    fs::create_directories(wine::HostPath(places.dest));
    if (c.archive) WriteFile(wine::HostPath(places.pack + "\\" + c.storedAs), c.archive());
    for (const auto& [name, bytes] : c.inDest) WriteFile(wine::HostPath(places.dest + "\\" + name), bytes);
    // Wine keeps a file's read-only attribute as its missing write bits.
    for (const std::string& name : c.readOnlyInDest) chmod(wine::HostPath(places.dest + "\\" + name).c_str(), 0444);

    std::vector<std::string> arguments;
    // kvextract checks CRCs unless told otherwise; a case without the check
    // is the setup's request.
    if (!c.crcCheck) arguments.push_back("--no-crc-check");
    if (c.keepFolders) arguments.push_back("--keep-folders");
    if (c.hasPassword) {
        WriteFile(wine::HostPath(places.pack + "\\password.txt"), c.password + "\n");
        arguments.push_back("--password-file");
        arguments.push_back(places.pack + "\\password.txt");
    }
    // The request's name is ANSI; Wine hands a UTF-8 argument over in the
    // ANSI code page.
    arguments.push_back(wine::FromAnsi(places.pack + "\\" + c.RequestedName()));
    arguments.push_back(places.dest);

    wine::Result result = wine::Run(wine::WindowsProgram("kvextract.exe"), arguments);
    ASSERT_FALSE(result.timedOut) << "kvextract.exe did not end; its errors: " << result.err;
    EXPECT_EQ(result.status, c.outcome == CaseOutcome::Extracted ? kExitSuccess : kExitFailed) << result.err;
    std::vector<std::string> boxes = c.Boxes(places);
    // The engine's box names the archive in the archive names' OEM form;
    // kvextract names it as it was given.
    if (c.name == "CantOpenShowsOemName")
        boxes = {"Can't open input file: " + wine::FromAnsi(places.pack + "\\" + c.RequestedName())};
    ExpectSaidAsBoxes(wine::Lines(wine::FromAnsi(result.err)), boxes);
    for (const auto& [name, bytes] : c.files) {
        std::string path = wine::HostPath(places.dest + "\\" + name);
        ASSERT_TRUE(fs::exists(path)) << name;
        EXPECT_TRUE(ReadFile(path) == bytes) << name << " differs";
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(wine::HostPath(places.dest + "\\" + name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, KvextractWineTest, ::testing::ValuesIn(EngineCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
