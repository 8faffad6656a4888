// The suggested install folder: Program Files, the 16-bit edition avoided,
// an existing installation found through the archive association, and the
// long form of its folder.
#include <string>

#include "setup/default_folder.h"
#include "setup_fixture.h"

namespace {

// Each test seeds the registry, the disk or WIN.INI first and then calls Suggest, because
// SuggestInstallFolder works from what it finds at that moment and leaves its answer in
// SetupState.defaultFolder.
class DefaultFolder : public SetupTest {
protected:
    void Associate(const std::string& command) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Kovalt\\shell\\open\\command", &key), ERROR_SUCCESS);
        // The null subkey name writes the key's unnamed value, which is where the shell keeps the
        // command line of a verb.
        ASSERT_EQ(RegSetValueA(key, nullptr, REG_SZ, command.c_str(), static_cast<DWORD>(command.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::string Suggest() {
        char association[kAssociationSize] = {};
        SuggestInstallFolder(association);
        return SetupState.defaultFolder;
    }
};

TEST_F(DefaultFolder, ProgramFilesWithoutAssociation) { EXPECT_EQ(Suggest(), "C:\\Program Files\\Kovalt"); }

// Without ProgramFilesDir the suggestion falls back to the root of drive C. The kovalt.exe seeded
// there then turns C:\Kovalt into C:\Kovalt32, so that the two editions do not share a folder.
TEST_F(DefaultFolder, UnreadableProgramFilesAndA16BitEdition) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &key), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "ProgramFilesDir"), ERROR_SUCCESS);
    RegCloseKey(key);
    SeedFile("C:\\Kovalt\\kovalt.exe", "16-bit");
    EXPECT_EQ(Suggest(), "C:\\Kovalt32");
}

TEST_F(DefaultFolder, ProgramFilesValueLongerThan200BytesIsNotUsed) {
    // Three characters and 210 letters make 213, or 214 bytes with the zero, which is over the
    // limit of 200. The value then counts as missing, and with no 16-bit edition on the disk the
    // plain C:\Kovalt remains.
    std::string longFolder = "C:\\" + std::string(210, 'p');
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", &key), ERROR_SUCCESS);
    RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(longFolder.c_str()),
                   static_cast<DWORD>(longFolder.size() + 1));
    RegCloseKey(key);
    EXPECT_EQ(Suggest(), "C:\\Kovalt");
}

struct AssociationCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique in the suite and
    // made of letters, digits and underscores.
    const char* name;
    const char* command;
    const char* suggestion;
};

class Associations : public DefaultFolder, public ::testing::WithParamInterface<AssociationCase> {};

// Every case sees the same disk: a lone 32-bit program under Program Files, and C:\Apps\Old with
// both editions, which must not be suggested.
TEST_P(Associations, SuggestTheInstalledFolder) {
    SeedFile("C:\\Program Files\\Kovalt\\KOVALT32.EXE", "program");
    SeedFile("C:\\Apps\\Old\\kovalt.exe", "16-bit");
    SeedFile("C:\\Apps\\Old\\kovalt32.exe", "program");
    Associate(GetParam().command);
    EXPECT_EQ(Suggest(), GetParam().suggestion) << GetParam().command;
}

// The unquoted path with a space is cut to C:\Program, which names no Kovalt program, so the
// Program Files suggestion stands. In the last case the program itself is not on the disk; its
// folder is, as the parent of Old, so c:\apps becomes c:\Apps: the drive as given, the name as the
// directory spells it.
INSTANTIATE_TEST_SUITE_P(
    Commands, Associations,
    ::testing::Values(
        AssociationCase{"ShortFormExpandsWithTheDirectorysCase", "C:\\PROGRA~1\\KOVALT\\KOVALT32.EXE \"%1\"",
                        "C:\\Program Files\\Kovalt"},
        AssociationCase{"QuotedProgramPath", "\"C:\\PROGRA~1\\KOVALT\\KOVALT32.EXE\" \"%1\"",
                        "C:\\Program Files\\Kovalt"},
        AssociationCase{"AnotherArchiver", "C:\\Tools\\unpack.exe \"%1\"", "C:\\Program Files\\Kovalt"},
        AssociationCase{"FolderWith16BitEditionKeepsTheSuggestion", "C:\\Apps\\Old\\kovalt32.exe \"%1\"",
                        "C:\\Program Files\\Kovalt"},
        AssociationCase{"UnquotedPathWithASpaceIsCutAtTheSpace", "C:\\Program Files\\Kovalt\\kovalt32.exe",
                        "C:\\Program Files\\Kovalt"},
        AssociationCase{"ProgramNameInAnyCaseRootKeptAsGiven", "c:\\apps\\KoVaLt98.exe %1", "c:\\Apps"}),
    [](const ::testing::TestParamInfo<AssociationCase>& info) { return std::string(info.param.name); });

// No association is registered here, so the command comes from the zip line of WIN.INI. Its
// upper-case folder is still spelled as on the disk.
TEST_F(DefaultFolder, ProfileFallbackNamesTheArchiveExtension) {
    SeedFile("C:\\Tools\\Kovalt\\kovalt32.exe", "program");
    WritePrivateProfileStringA("extensions", "zip", "C:\\TOOLS\\KOVALT\\KOVALT32.EXE ^.zip", "WIN.INI");
    EXPECT_EQ(Suggest(), "C:\\Tools\\Kovalt");
}

// Nothing is seeded under C:\GONE, so there is no directory to take a long form from. The folder
// is used as the command spells it.
TEST_F(DefaultFolder, MissingFolderOfTheAssociationStaysAsGiven) {
    Associate("C:\\GONE\\KOVALT\\KOVALT32.EXE \"%1\"");
    EXPECT_EQ(Suggest(), "C:\\GONE\\KOVALT");
}

struct ExpandCase {
    const char* path;
    const char* longForm;  // null: the expansion fails
};

class LongNames : public DefaultFolder, public ::testing::WithParamInterface<ExpandCase> {};

// ExpandLongName returns the length of its result without the zero, or 0 when it fails. After a
// failure the buffer is not looked at.
TEST_P(LongNames, ExpandFromTheDirectory) {
    SeedFile("C:\\Program Files\\Kovalt\\readme.txt", "text");
    SeedFile("\\\\server\\share\\Long Folder\\file.txt", "text");
    char result[MAX_PATH];
    int length = ExpandLongName(GetParam().path, result, MAX_PATH);
    if (GetParam().longForm == nullptr) {
        EXPECT_EQ(length, 0) << GetParam().path;
    } else {
        EXPECT_EQ(std::string(result), GetParam().longForm);
        EXPECT_EQ(length, static_cast<int>(std::string(GetParam().longForm).size()));
    }
}

// The root is copied as given, so c:/ keeps its slash, while later separators become backslashes
// and each name takes the directory's spelling. A last part with wildcards passes through
// unchanged. A path with neither drive nor share fails, as does one with a missing folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, LongNames,
    ::testing::Values(ExpandCase{"C:\\PROGRA~1\\KOVALT", "C:\\Program Files\\Kovalt"},
                      ExpandCase{"c:/program files/kovalt/README.TXT", "c:/Program Files\\Kovalt\\readme.txt"},
                      ExpandCase{"C:\\PROGRA~1\\*.*", "C:\\Program Files\\*.*"},
                      ExpandCase{"\\Program Files", nullptr},
                      ExpandCase{"C:\\Missing\\Kovalt", nullptr},
                      ExpandCase{"\\\\server\\share\\LONGFO~1", "\\\\server\\share\\Long Folder"}));

TEST_F(DefaultFolder, ExpansionThatDoesNotFitFails) {
    SeedFile("C:\\Program Files\\Kovalt\\readme.txt", "text");
    // The long form needs 24 bytes with its zero, so 12 are too few. The answer must be 0, not the
    // length of a shortened path.
    char result[12];
    EXPECT_EQ(ExpandLongName("C:\\PROGRA~1\\KOVALT", result, sizeof result), 0);
}

}  // namespace
