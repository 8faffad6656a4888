// The setup from a distribution whose payload archive ends inside an
// encrypted member: the read error is shown, the run ends as a failed
// extraction does, and the members finished before stay whole.
#include <filesystem>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

constexpr char kNotInstalled[] =
    "The software has not been successfully installed.\\nYou must run Setup again before using the software.";

size_t Word(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<size_t>(static_cast<uint8_t>(bytes[at + 1])) << 8;
}
size_t Dword(const std::string& bytes, size_t at) { return Word(bytes, at) | Word(bytes, at + 2) << 16; }

// An encrypted member of the archive: its name and where its data starts,
// past the encryption header.
struct EncryptedMember {
    std::string name;
    size_t dataStart;
};

std::vector<EncryptedMember> EncryptedMembers(const std::string& archive) {
    std::vector<EncryptedMember> members;
    for (size_t at = 0; archive.compare(at, 4, "PK\x03\x04") == 0;) {
        size_t nameLength = Word(archive, at + 26);
        size_t data = at + 30 + nameLength + Word(archive, at + 28);
        if ((Word(archive, at + 6) & 1) != 0) members.push_back({archive.substr(at + 30, nameLength), data + 12});
        at = data + Dword(archive, at + 18);
    }
    return members;
}

// The text of a Windows path as a transcript line shows it.
std::string TranscriptPath(std::string hostPath) {
    std::string text = "Z:";
    for (char c : hostPath) text += c == '/' ? std::string("\\\\") : std::string(1, c);
    return text;
}

// The payload cut inside the first block of the first encrypted member, or
// of the second, whose first block is read ahead together with the last
// block of the first.
class TruncatedPayload : public SetupRun, public ::testing::WithParamInterface<size_t> {};

TEST_P(TruncatedPayload, CutInsideAnEncryptedMemberEndsAsAFailedExtraction) {
    const size_t which = GetParam();
    std::string distribution = CopySampleDistribution();
    std::string archive = distribution + "/setup.kv";
    std::vector<EncryptedMember> encrypted = EncryptedMembers(ReadHostFile(archive));
    ASSERT_GE(encrypted.size(), 2u);
    fs::resize_file(archive, encrypted[which].dataStart + 400);

    ASSERT_EQ(Run(distribution, {}), 0) << "SETUP.EXE did not end normally";
    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], "Error reading " + TranscriptPath(archive) + ".  Possible cause: bad disk");
    EXPECT_EQ(boxes[1], kNotInstalled);
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
    EXPECT_FALSE(HostExists(Host("C:\\Program Files\\Kovalt\\README.TXT")));
    EXPECT_FALSE(HostExists(Host(("C:\\Program Files\\Kovalt\\" + encrypted[which].name).c_str())));
    if (which == 1) {
        // The members before the cut are whole, not left empty.
        EXPECT_TRUE(ReadHostFile(Host("C:\\Program Files\\Kovalt\\kovalt32.ex_")) ==
                    ReadHostFile(BinaryPath("kovalt32_standin")));
        EXPECT_TRUE(ReadHostFile(Host("C:\\Program Files\\Kovalt\\kvshlex1.dll")) ==
                    ReadHostFile(BinaryPath("../samples/kvshlex1.dll")));
    }
}

INSTANTIATE_TEST_SUITE_P(EncryptedMembers, TruncatedPayload, ::testing::Values(0u, 1u),
                         [](const auto& info) { return info.param == 0 ? "First" : "Second"; });

}  // namespace
