// The 8.3 aliases of a folder with many long names that hold '~': what
// creating, opening and searching cost in host folder listings, and the
// aliases themselves, numbered in name order within each stem.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "machine_fixture.h"
#include "win32.h"

namespace {

constexpr int kFiles = 150;

class FolderAliases : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        std::filesystem::create_directories(MachineFolder() + "/drive_c/Many");
    }

    // The k-th long name: they sort in the order of k and share one stem.
    static std::string LongName(int k) {
        char name[32];
        std::snprintf(name, sizeof(name), "Long name ~%03d.txt", k);
        return std::string("C:\\Many\\") + name;
    }

    // The alias of the k-th name in name order among the stem's names.
    static std::string Alias(int k) {
        std::string number = "~" + std::to_string(k);
        return "C:\\Many\\" + std::string("LONGNA").substr(0, 8 - number.size()) + number + ".TXT";
    }

    static void Create(const std::string& path, const std::string& content) {
        HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_NE(file, HFILE_ERROR) << path;
        _lwrite(file, content.data(), static_cast<UINT>(content.size()));
        _lclose(file);
    }

    // The file's content, or "error N".
    static std::string Read(const std::string& path) {
        HFILE file = _lopen(path.c_str(), OF_READ);
        if (file == HFILE_ERROR) return "error " + std::to_string(GetLastError());
        char buffer[32];
        UINT got = _lread(file, buffer, sizeof(buffer));
        _lclose(file);
        return std::string(buffer, got == static_cast<UINT>(HFILE_ERROR) ? 0 : got);
    }
};

TEST_F(FolderAliases, CreatingManyLongNamesWithTildeListsTheFolderAtMostOnce) {
    unsigned long before = winhost::testing::FolderListingsRead();
    for (int k = 1; k <= kFiles; ++k) Create(LongName(k), std::to_string(k));
    EXPECT_LE(winhost::testing::FolderListingsRead() - before, 1u);
    EXPECT_EQ(Read(LongName(kFiles)), std::to_string(kFiles));
}

TEST_F(FolderAliases, EachAliasOpensItsFileAndTheFolderIsListedOnceForAll) {
    for (int k = 1; k <= kFiles; ++k) Create(LongName(k), std::to_string(k));
    // A second stem in the same folder is numbered on its own.
    Create("C:\\Many\\Other file ~1.dat", "other 1");
    Create("C:\\Many\\Other file ~2.dat", "other 2");

    unsigned long before = winhost::testing::FolderListingsRead();
    for (int k = 1; k <= kFiles; ++k) EXPECT_EQ(Read(Alias(k)), std::to_string(k)) << Alias(k);
    EXPECT_EQ(Read("C:\\Many\\othERF~2.dat"), "other 2");
    EXPECT_EQ(Read(Alias(kFiles + 1)), "error 2");
    EXPECT_EQ(Read("C:\\Many\\LONGN~010.TXT"), "error 2");
    EXPECT_LE(winhost::testing::FolderListingsRead() - before, 2u);
}

TEST_F(FolderAliases, SearchReportsEveryAliasWithOneListingOfTheFolder) {
    for (int k = 1; k <= kFiles; ++k) Create(LongName(k), std::to_string(k));

    unsigned long before = winhost::testing::FolderListingsRead();
    WIN32_FIND_DATAA data{};
    HANDLE search = FindFirstFileA("C:\\Many\\*.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    int k = 0;
    do {
        ++k;
        EXPECT_EQ(std::string("C:\\Many\\") + data.cFileName, LongName(k));
        EXPECT_EQ(std::string("C:\\Many\\") + data.cAlternateFileName, Alias(k));
    } while (FindNextFileA(search, &data));
    FindClose(search);
    EXPECT_EQ(k, kFiles);
    EXPECT_LE(winhost::testing::FolderListingsRead() - before, 2u);
}

// Each new name sorts first, so it takes ~1 and moves every other one up.
TEST_F(FolderAliases, NewFileRenumbersItsStemWithoutAnotherListing) {
    Create(LongName(kFiles), std::to_string(kFiles));
    ASSERT_EQ(Read(Alias(1)), std::to_string(kFiles));

    unsigned long before = winhost::testing::FolderListingsRead();
    for (int k = kFiles - 1; k >= 1; --k) {
        Create(LongName(k), std::to_string(k));
        EXPECT_EQ(Read(Alias(1)), std::to_string(k));
        EXPECT_EQ(Read(Alias(kFiles - k + 1)), std::to_string(kFiles));
    }
    EXPECT_LE(winhost::testing::FolderListingsRead() - before, 2u);
}

TEST_F(FolderAliases, FolderChangedOutsideWinhostHasItsAliasesWorkedOutAnew) {
    Create(LongName(1), "1");
    Create(LongName(2), "2");
    ASSERT_EQ(Read(Alias(1)), "1");
    // The host's change stamps the folder with a later time than the listing's.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ofstream(MachineFolder() + "/drive_c/Many/Long name ~000.txt") << "0";
    EXPECT_EQ(Read(Alias(1)), "0");
    EXPECT_EQ(Read(Alias(3)), "2");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::filesystem::remove(MachineFolder() + "/drive_c/Many/Long name ~000.txt");
    EXPECT_EQ(Read(Alias(1)), "1");
    EXPECT_EQ(Read(Alias(3)), "error 2");
}

}  // namespace
