// Profile files: reading values and lists, the documented truncation
// results, and edits that keep the rest of the file as it stands.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Seeds profile files with exact bytes, calls the profile functions on them, and compares the
// returned text or the whole file afterwards. This sample holds the awkward forms: blanks around a
// key and its value, a quoted value with padding, comments, and blank lines between sections.
// SetUp writes it as WINFILE.INI before each test, and tests that edit or need other content seed
// their own. Expected texts spell out each line ending, since edits must leave the other lines
// byte for byte as they were.
const char kWinFileIni[] =
    "; File Manager settings\r\n"
    "[Settings]\r\n"
    "Window=0,0,640,480\r\n"
    "\r\n"
    "[AddOns]\r\n"
    "Kovalt=C:\\KOVALT\\KVFMX.DLL\r\n"
    "  Other  =  spaced value  \r\n"
    "; a comment inside\r\n"
    "Quoted=\"  padded \"\r\n"
    "\r\n"
    "[Last]\r\n"
    "Only=1\r\n";

class Profiles : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SeedFile("C:\\WINDOWS\\WINFILE.INI", kWinFileIni);
    }
    // Reads the host file directly, so that edits are checked without going through the profile
    // functions under test.
    std::string WinFile() const { return ReadHostFile(Host("C:\\WINDOWS\\WINFILE.INI")); }
};

// A null key asks for the section's key names, and a null section for all section names. The
// result counts characters without the final null; in a list it includes the null after each name
// but not the one that closes the list.
struct ReadCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    std::string expected;  // the bytes stored, the final null(s) included
    DWORD result;
};

TEST_F(Profiles, ReadsValuesListsAndDefaultsWithTheirDocumentedResults) {
    using namespace std::string_literals;
    // "Settings", "AddOns" and "Last" take 8 + 6 + 4 characters and three nulls, so the full list
    // gives 21. With size 12 only 10 fit before the two closing nulls: "Settings", its null and
    // "A". Single values lose outer blanks, but quotes protect the blanks inside them; the default
    // loses its trailing blanks and is not used for lists.
    const ReadCase cases[] = {
        {"AddOns", "Kovalt", "", 260, "C:\\KOVALT\\KVFMX.DLL\0"s, 19},
        {"addons", "KOVALT", "", 260, "C:\\KOVALT\\KVFMX.DLL\0"s, 19},
        {"AddOns", "Other", "", 260, "spaced value\0"s, 12},
        {"AddOns", "Quoted", "", 260, "  padded \0"s, 9},
        {"AddOns", "Missing", "fallback  ", 260, "fallback\0"s, 8},
        {"Nowhere", "Kovalt", "dflt", 260, "dflt\0"s, 4},
        {"AddOns", "Missing", nullptr, 260, "\0"s, 0},
        // Cut short: size - 1 for a string, size - 2 for a list.
        {"AddOns", "Kovalt", "", 5, "C:\\K\0"s, 4},
        {"AddOns", "Missing", "fallback", 4, "fal\0"s, 3},
        {nullptr, nullptr, "", 260, "Settings\0AddOns\0Last\0\0"s, 21},
        {"AddOns", nullptr, "", 260, "Kovalt\0Other\0Quoted\0\0"s, 20},
        {nullptr, nullptr, "", 12, "Settings\0A\0\0"s, 10},
        {"AddOns", nullptr, "", 9, "Kovalt\0\0\0"s, 7},
        {"Nowhere", nullptr, "dflt", 260, "\0\0"s, 0},
    };
    for (const ReadCase& test : cases) {
        std::array<char, 300> buffer{};
        // The filler shows how far the call wrote. The buffer is larger than the largest size,
        // 260, so the byte at index size exists and must still be '#'.
        buffer.fill('#');
        DWORD result = GetPrivateProfileStringA(test.section, test.key, test.defaultValue, buffer.data(), test.size,
                                                "winfile.ini");
        // A std::string cannot be built from a null pointer, so null names are replaced before
        // they go into the message.
        std::string where = std::string(test.section ? test.section : "(null)") + "/" + (test.key ? test.key : "(null)") +
                            " size " + std::to_string(test.size);
        EXPECT_EQ(result, test.result) << where;
        // Compared by length, because lists contain nulls at which a C string comparison would
        // stop.
        EXPECT_EQ(std::string(buffer.data(), test.expected.size()), test.expected) << where;
        EXPECT_EQ(buffer[test.size], '#') << where;
    }
}

TEST_F(Profiles, MissingFileGivesTheDefault) {
    std::array<char, 32> buffer{};
    SetLastError(0);
    // The result is the length of the default, 4, just as for a key missing from an existing file;
    // only the last error tells that the file was absent.
    EXPECT_EQ(GetPrivateProfileStringA("AddOns", "Kovalt", "none", buffer.data(), 32, "absent.ini"), 4u);
    EXPECT_STREQ(buffer.data(), "none");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetPrivateProfileStringA("AddOns", "Kovalt", "none", buffer.data(), 32, "C:\\nofolder\\absent.ini"), 4u);
    EXPECT_STREQ(buffer.data(), "none");
}

// A null value deletes the key, and a null key deletes the whole section.
struct EditCase {
    const char* what;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;  // the whole file afterwards
};

TEST_F(Profiles, EditsChangeOnlyTheirLines) {
    // Names match in any case. Replacing keeps the file's spelling of the key but drops the
    // blanks, so "OTHER" gives "Other=new". A new key goes after the section's last line and
    // before the blank line that follows; deleting a section takes that blank line with it.
    // Deleting what is not there succeeds and changes nothing.
    const EditCase cases[] = {
        {"delete key", "ADDONS", "kovalt", nullptr,
         "; File Manager settings\r\n[Settings]\r\nWindow=0,0,640,480\r\n\r\n[AddOns]\r\n"
         "  Other  =  spaced value  \r\n; a comment inside\r\nQuoted=\"  padded \"\r\n\r\n[Last]\r\nOnly=1\r\n"},
        {"delete section", "addons", nullptr, nullptr,
         "; File Manager settings\r\n[Settings]\r\nWindow=0,0,640,480\r\n\r\n[Last]\r\nOnly=1\r\n"},
        {"replace value", "AddOns", "OTHER", "new",
         "; File Manager settings\r\n[Settings]\r\nWindow=0,0,640,480\r\n\r\n[AddOns]\r\n"
         "Kovalt=C:\\KOVALT\\KVFMX.DLL\r\nOther=new\r\n; a comment inside\r\nQuoted=\"  padded \"\r\n\r\n[Last]\r\nOnly=1\r\n"},
        {"add key", "Settings", "Font", "Arial",
         "; File Manager settings\r\n[Settings]\r\nWindow=0,0,640,480\r\nFont=Arial\r\n\r\n[AddOns]\r\n"
         "Kovalt=C:\\KOVALT\\KVFMX.DLL\r\n  Other  =  spaced value  \r\n; a comment inside\r\nQuoted=\"  padded \"\r\n"
         "\r\n[Last]\r\nOnly=1\r\n"},
        {"add section", "New", "Key", "Value", std::string(kWinFileIni) + "\r\n[New]\r\nKey=Value\r\n"},
        {"delete missing key", "AddOns", "Missing", nullptr, kWinFileIni},
        {"delete missing section", "Missing", nullptr, nullptr, kWinFileIni},
    };
    for (const EditCase& test : cases) {
        // Seeded again for each case, so that no edit builds on the one before.
        SeedFile("C:\\WINDOWS\\WINFILE.INI", kWinFileIni);
        EXPECT_TRUE(WritePrivateProfileStringA(test.section, test.key, test.value, "winfile.ini")) << test.what;
        EXPECT_EQ(WinFile(), test.expected) << test.what;
    }
}

TEST_F(Profiles, NewLinesFollowTheFilesLineEndings) {
    struct Case {
        const char* before;
        const char* section;
        const char* after;
    };
    // A last line without an ending gets one before anything is added. The style is taken from the
    // file, "\n" or "\r\n"; an empty file has none to follow and gets "\r\n". A new section is set
    // off by a blank line, except at the start of an empty file.
    const Case cases[] = {
        {"[A]\nx=1", "A", "[A]\nx=1\nKey=Val\n"},
        {"[A]\nx=1", "B", "[A]\nx=1\n\n[B]\nKey=Val\n"},
        {"[A]\r\nx=1", "a", "[A]\r\nx=1\r\nKey=Val\r\n"},
        {"", "A", "[A]\r\nKey=Val\r\n"},
    };
    for (const Case& test : cases) {
        SeedFile("C:\\WINDOWS\\ENDINGS.INI", test.before);
        ASSERT_TRUE(WritePrivateProfileStringA(test.section, "Key", "Val", "endings.ini"));
        EXPECT_EQ(ReadHostFile(Host("C:\\WINDOWS\\ENDINGS.INI")), test.after) << test.before;
    }
}

TEST_F(Profiles, WrittenValueIsReadBack) {
    ASSERT_TRUE(WritePrivateProfileStringA("AddOns", "Kovalt", "D:\\NEW.DLL", "WINFILE.INI"));
    std::array<char, 64> buffer{};
    // The file, section and key are all spelled differently from the write, yet reach the same
    // entry. "D:\NEW.DLL" has 10 characters.
    EXPECT_EQ(GetPrivateProfileStringA("addons", "kovalt", "", buffer.data(), 64, "WinFile.Ini"), 10u);
    EXPECT_STREQ(buffer.data(), "D:\\NEW.DLL");
}

TEST_F(Profiles, BareNameIsCreatedInTheWindowsFolderAndPathsWhereTheySay) {
    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "Val", "NEW.INI"));
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/drive_c/WINDOWS/NEW.INI"), "[Sec]\r\nKey=Val\r\n");

    ASSERT_TRUE(WritePrivateProfileStringA("Sec", "Key", "Val", "C:\\Program Files\\app.ini"));
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/drive_c/Program Files/app.ini"), "[Sec]\r\nKey=Val\r\n");

    // Nothing but the files themselves is left behind.
    int entries = 0;
    // Counts the host's entries, so a temporary or lock file left beside app.ini would make it
    // more than one.
    for (const auto& entry : std::filesystem::directory_iterator(MachineFolder() + "/drive_c/Program Files")) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST_F(Profiles, DeletingFromAMissingFileCreatesNothing) {
    // Deleting a key or a section from an absent file counts as success, since there is nothing to
    // remove.
    EXPECT_TRUE(WritePrivateProfileStringA("Sec", "Key", nullptr, "absent.ini"));
    EXPECT_TRUE(WritePrivateProfileStringA("Sec", nullptr, nullptr, "absent.ini"));
    EXPECT_FALSE(HostExists(MachineFolder() + "/drive_c/WINDOWS/absent.ini"));
}

TEST_F(Profiles, WriteFailures) {
    SetLastError(0);
    // A missing file is created, but a missing folder is not.
    EXPECT_FALSE(WritePrivateProfileStringA("Sec", "Key", "Val", "C:\\nofolder\\x.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    // A read-only file is refused even where the host (running as root) would allow it.
    std::string host = Host("C:\\WINDOWS\\WINFILE.INI");
    // Removing the host's write bits is what marks the file read-only. The delete must then fail
    // and leave the content as seeded.
    ASSERT_EQ(chmod(host.c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileStringA("AddOns", "Kovalt", nullptr, "winfile.ini"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(WinFile(), kWinFileIni);
}

TEST_F(Profiles, WritersInTwoProcessesKeepEachOthersKeys) {
    constexpr int kKeysEach = 100;
    std::vector<FILE*> writers;
    // Both writers are started before either is waited for, so their edits of shared.ini can
    // overlap. Distinct prefixes keep their keys apart.
    for (const char* prefix : {"first", "second"}) {
        std::string command = "'" + BinaryPath("winhost_profile") + "' shared.ini Keys " + prefix + " " +
                              std::to_string(kKeysEach);
        writers.push_back(popen(command.c_str(), "r"));
        ASSERT_NE(writers.back(), nullptr);
    }
    for (FILE* writer : writers) {
        int written = 0;
        // Blocks until the writer prints its count, so both writers have reported before the file
        // is read.
        EXPECT_EQ(std::fscanf(writer, "%d", &written), 1);
        EXPECT_EQ(written, kKeysEach);
        pclose(writer);
    }
    // Must hold all 200 key names with their nulls; a list cut short would look like lost keys.
    std::vector<char> keys(8192);
    DWORD length = GetPrivateProfileStringA("Keys", nullptr, "", keys.data(), static_cast<DWORD>(keys.size()),
                                            "shared.ini");
    int found = 0;
    // Each step skips one name and its null. For "ab", null, "cd", null the length is 6, and the
    // loop stops at 0 and 3, counting two.
    for (DWORD at = 0; at < length; at += static_cast<DWORD>(std::string(keys.data() + at).size()) + 1) ++found;
    // If one process wrote back an old copy of the file, the other's keys would vanish and the
    // count would fall below 200.
    EXPECT_EQ(found, 2 * kKeysEach);
}

TEST_F(Profiles, GetProfileStringReadsWinIni) {
    SeedFile("C:\\WINDOWS\\WIN.INI", "[windows]\r\n\r\n[Extensions]\r\nzip=C:\\KOVALT\\KOVALT32.EXE ^.zip\r\n");
    std::array<char, 300> buffer{};
    // Takes no file name: the value comes from WIN.INI in the Windows folder. The program path has
    // 22 characters and " ^.zip" has 6, which gives 28.
    EXPECT_EQ(GetProfileStringA("extensions", "ZIP", "", buffer.data(), 300), 28u);
    EXPECT_STREQ(buffer.data(), "C:\\KOVALT\\KOVALT32.EXE ^.zip");
}

}  // namespace
