// The distribution's own folder typed as the install folder in another
// spelling than the one SETUP.EXE runs from: the dialog refuses it and stays,
// and the distribution's files keep their bytes.
#include <filesystem>
#include <string>

#include "setup_run.h"

namespace fs = std::filesystem;

namespace {

const char* const kCompanions[] = {"README.TXT", "KOVALT.TXT",  "LICENSE.TXT", "VENDOR.TXT",
                                   "WHATSNEW.TXT", "FILE_ID.DIZ", "ORDER.TXT"};
constexpr char kFolderName[] = "Kovalt Distribution";
constexpr char kSameFolder[] =
    "\\\"Install To\\\" folder must be different than \\\"Install From\\\" folder.  Please specify a different folder.";
constexpr char kNotInstalled[] =
    "The software has not been successfully installed.\\nYou must run Setup again before using the software.";

enum class Spelling { ForwardSlashes, DriveRelative, ShortAlias };

struct SpellingCase {
    const char* name;
    Spelling spelling;
};

void PrintTo(const SpellingCase& test, std::ostream* out) { *out << test.name; }

class InstallFolderSpelling : public SetupRun, public ::testing::WithParamInterface<SpellingCase> {
protected:
    // The distribution in a folder with a long name, so that it has an 8.3 alias.
    std::string Distribution() {
        std::string folder = work_ + "/" + kFolderName;
        fs::rename(CopySampleDistribution(), folder);
        return folder;
    }

    // The folder as the user types it; the setup starts in its parent, so
    // that drive Z:'s current folder is the parent.
    std::string Typed(const std::string& hostFolder) {
        std::string windows = "Z:" + hostFolder;
        for (char& c : windows) c = c == '/' ? '\\' : c;
        switch (GetParam().spelling) {
            case Spelling::ForwardSlashes:
                return "Z:" + hostFolder;
            case Spelling::DriveRelative:
                return std::string("Z:") + kFolderName;
            case Spelling::ShortAlias: {
                WIN32_FIND_DATAA found = {};
                HANDLE search = FindFirstFileA(windows.c_str(), &found);
                EXPECT_NE(search, INVALID_HANDLE_VALUE) << windows;
                if (search != INVALID_HANDLE_VALUE) FindClose(search);
                EXPECT_NE(found.cAlternateFileName[0], '\0');
                return windows.substr(0, windows.rfind('\\') + 1) + found.cAlternateFileName;
            }
        }
        return windows;
    }
};

TEST_P(InstallFolderSpelling, IsRefusedAndTheCompanionFilesKeepTheirBytes) {
    std::string distribution = Distribution();
    std::string typed = Typed(distribution);
    startFolder_ = work_;
    EXPECT_EQ(Run(distribution, {"type 101 " + typed, "click 1", "box ok", "click 2"}), 0);

    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u) << typed;
    EXPECT_EQ(boxes[0], kSameFolder);
    EXPECT_EQ(boxes[1], kNotInstalled);
    EXPECT_TRUE(HasLine("{\"event\":\"dialog\",\"id\":100,\"phase\":\"end\",\"result\":1006}"));
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
    for (const char* companion : kCompanions) {
        EXPECT_EQ(ReadHostFile(distribution + "/" + companion),
                  ReadHostFile(std::string(KOVALT_SAMPLES "/companions/") + companion))
            << companion;
    }
    EXPECT_FALSE(HostExists(distribution + "/KVSHLSTB.DLL"));
}

INSTANTIATE_TEST_SUITE_P(OtherSpellings, InstallFolderSpelling,
                         ::testing::Values(SpellingCase{"ForwardSlashes", Spelling::ForwardSlashes},
                                           SpellingCase{"DriveRelative", Spelling::DriveRelative},
                                           SpellingCase{"ShortAlias", Spelling::ShortAlias}),
                         [](const ::testing::TestParamInfo<SpellingCase>& info) { return info.param.name; });

// Drive D: maps the distribution's folder, from which the setup starts; the
// same folder by its Z: name is no spelling of D:\, so the dialog lets it
// pass. The companion copy then finds each destination to be its source and
// stops before cutting it.
using SameFolderThroughAnotherDrive = SetupRun;

TEST_F(SameFolderThroughAnotherDrive, StopsTheCompanionCopyBeforeItCutsAFile) {
    std::string distribution = CopySampleDistribution();
    SetMachineSetting("drives", "D", distribution);
    EXPECT_EQ(Run(distribution, {"type 101 Z:" + distribution, "click 1"}), 0);

    std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("README.TXT for writing"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], kNotInstalled);
    EXPECT_FALSE(HasLine("\"event\":\"exec\""));
    for (const char* companion : kCompanions) {
        EXPECT_EQ(ReadHostFile(distribution + "/" + companion),
                  ReadHostFile(std::string(KOVALT_SAMPLES "/companions/") + companion))
            << companion;
    }
}

}  // namespace
