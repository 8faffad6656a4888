// File search: wildcards over files and folders, 8.3 aliases, the complete
// find record and names the ANSI code page cannot hold.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Runs searches over a small seeded folder and checks which names match, what the find record
// holds and how handles end. Search does a whole enumeration, from first match to close, and
// returns sorted names with the error of the opening call, so tables can compare results whatever
// order the folder is listed in. The later tests call the search functions directly where they
// need the alias, the size or the handle itself.
class FileSearch : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        for (const char* name : {"readme.txt", "Report 2020.doc", "notes", "a.b.c", "x.txt", "index.html"}) {
            SeedFile((std::string("C:\\Data\\") + name).c_str(), name);
        }
        std::filesystem::create_directories(MachineFolder() + "/drive_c/Data/Sub Folder");
    }

    // The names a search reports, in order; empty with the error when it fails.
    static std::vector<std::string> Search(const char* pattern, DWORD& error) {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data{};
        SetLastError(0);
        HANDLE search = FindFirstFileA(pattern, &data);
        // Taken straight after the first call, before later calls can replace it.
        error = GetLastError();
        if (search == INVALID_HANDLE_VALUE) return names;
        // The opening call has already filled the first record, so it is stored before the next
        // one is asked for.
        do {
            names.emplace_back(data.cFileName);
        } while (FindNextFileA(search, &data));
        // The loop also stops on a real failure; this error is what tells a completed listing from
        // a broken one.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct SearchCase {
    const char* pattern;
    std::vector<std::string> names;  // sorted
    DWORD error;                     // of a search that finds nothing
};

TEST_F(FileSearch, WildcardsMatchFilesAndFoldersByLongNameAndAlias) {
    // Written in byte order to match the sort: dots, then capitals, then small letters.
    const std::vector<std::string> all = {".",           "..",    "Report 2020.doc", "Sub Folder",
                                          "a.b.c",       "index.html", "notes",  "readme.txt", "x.txt"};
    // Some rows match through the alias alone: "*.htm" finds index.html by its three-letter short
    // extension, and "*~1*" finds just the names that do not fit 8.3, a.b.c among them for its two
    // dots. "*." selects names without an extension, and in "x?.txt" the question mark may stand
    // for nothing.
    const SearchCase cases[] = {
        {"C:\\Data\\*", all, 0},
        {"C:\\Data\\*.*", all, 0},
        {"c:\\data\\*.TXT", {"readme.txt", "x.txt"}, 0},
        {"C:\\Data\\*.", {".", "..", "Sub Folder", "notes"}, 0},
        {"C:\\Data\\?.txt", {"x.txt"}, 0},
        {"C:\\Data\\x?.txt", {"x.txt"}, 0},
        {"C:\\Data\\readme.tx?", {"readme.txt"}, 0},
        {"C:\\Data\\SUB*", {"Sub Folder"}, 0},
        {"C:\\Data\\*.htm", {"index.html"}, 0},
        {"C:\\Data\\*~1*", {"Report 2020.doc", "Sub Folder", "a.b.c", "index.html"}, 0},
        {"C:\\Data\\REPORT~1.DOC", {"Report 2020.doc"}, 0},
        {"C:\\Data\\NOTES", {"notes"}, 0},
        {"C:\\Data\\.", {"."}, 0},
        {"C:\\Data\\nothing*", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\Data\\missing.txt", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\Data\\", {}, ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\*", {}, ERROR_PATH_NOT_FOUND},
        {"C:\\Data\\x.txt\\*", {}, ERROR_PATH_NOT_FOUND},
    };
    for (const SearchCase& test : cases) {
        DWORD error = 0;
        EXPECT_EQ(Search(test.pattern, error), test.names) << test.pattern;
        // The error belongs to the opening call, so it is compared only for rows that expect no
        // match.
        if (test.names.empty()) {
            EXPECT_EQ(error, test.error) << test.pattern;
        }
    }
}

TEST_F(FileSearch, DriveRootListsNoDotEntries) {
    DWORD error = 0;
    std::vector<std::string> names = Search("C:\\*", error);
    // Unlike C:\Data, where "*" also reports "." and "..", a root has no such entries.
    EXPECT_EQ(std::count(names.begin(), names.end(), "."), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Program Files"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "WINDOWS"), 1);
}

TEST_F(FileSearch, AliasFindsProgramFilesAndRecordIsComplete) {
    // 70000 bytes is more than 16 bits can hold, so a size cut to 65535 or less would show.
    SeedFile("C:\\Program Files\\Kovalt\\kovalt.hlp", std::string(70000, 'h'));
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA("C:\\PROGRA~1", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "Program Files");
    EXPECT_STREQ(data.cAlternateFileName, "PROGRA~1");
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    FindClose(search);

    search = FindFirstFileA("c:\\progra~1\\KOVALT\\KOVALT.HLP", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "kovalt.hlp");
    // kovalt.hlp already fits 8.3 and has no separate alias. The record is reused, so this also
    // requires the second search to clear the earlier "PROGRA~1".
    EXPECT_STREQ(data.cAlternateFileName, "");
    EXPECT_EQ(data.dwFileAttributes, static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.nFileSizeLow, 70000u);
    // A present-day time has a nonzero high half, so zero would mean that the field was not filled
    // in.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    EXPECT_NE(data.ftLastAccessTime.dwHighDateTime, 0u);
    EXPECT_NE(data.ftCreationTime.dwHighDateTime, 0u);
    FindClose(search);
}

TEST_F(FileSearch, HostNameTheAnsiCodePageCannotHoldShowsQuestionMarks) {
    std::filesystem::create_directories(MachineFolder() + "/drive_c/Intl");
    SeedFile("C:\\Intl\\caf\xe9.txt", "cafe");
    // Two characters of three UTF-8 bytes each, written by the host directly because the ANSI
    // calls cannot spell this name.
    std::ofstream(MachineFolder() + "/drive_c/Intl/\xe6\x97\xa5\xe6\x9c\xac.txt") << "jp";
    DWORD error = 0;
    // Each character that cannot be held becomes one question mark, not one per byte. '?' sorts
    // before 'c'.
    EXPECT_EQ(Search("C:\\Intl\\*.txt", error), (std::vector<std::string>{"??.txt", "caf\xe9.txt"}));
    // The single byte E9 in the ANSI name is stored on the host as the UTF-8 pair C3 A9.
    EXPECT_TRUE(HostExists(MachineFolder() + "/drive_c/Intl/caf\xc3\xa9.txt"));

    // The alias, with '_' for what cannot be held, still reaches the file.
    WIN32_FIND_DATAA data{};
    // Here the question marks are wildcards for two characters, so the four-letter name does not
    // match.
    HANDLE search = FindFirstFileA("C:\\Intl\\??.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "??.txt");
    EXPECT_STREQ(data.cAlternateFileName, "__~1.TXT");
    FindClose(search);
    HFILE file = _lopen("C:\\Intl\\__~1.TXT", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char buffer[8];
    // The two bytes are the "jp" written above, so the alias led to the right file.
    EXPECT_EQ(_lread(file, buffer, sizeof(buffer)), 2u);
    _lclose(file);
}

TEST_F(FileSearch, ClosedOrUnknownSearchHandleIsRefused) {
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA("C:\\Data\\*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FindClose(search));
    SetLastError(0);
    EXPECT_FALSE(FindNextFileA(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The first close ended the handle, so a second one must fail instead of succeeding again.
    EXPECT_FALSE(FindClose(search));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

}  // namespace
