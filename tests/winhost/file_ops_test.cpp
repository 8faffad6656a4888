// Whole-file operations by name: deleting, renaming, attributes and folder
// creation.
#include <filesystem>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Exercises moving, deleting, attribute queries and folder creation by name on a C: drive that is
// a folder tree on the host. SetUp seeds C:\Work through Windows names, then each test walks a
// table, calls the function under test and compares its result with the row. Except for
// attributes, the outcome is also looked up on the host, so a call that reports success without
// acting is caught. The move test reseeds before each row, while the delete and folder tables rely
// on what earlier rows did.
class FileOperations : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        SeedWork();
    }
    // Puts back the folder's first state, so that each case starts alike.
    void SeedWork() const {
        // Clearing the whole tree first matters because seeding only adds files: a c.txt or
        // "Renamed Folder" left by one move would change the outcome of a later row.
        std::filesystem::remove_all(MachineFolder() + "/drive_c/Work");
        SeedFile("C:\\Work\\a.txt", "a");
        SeedFile("C:\\Work\\b.txt", "b");
        SeedFile("C:\\Work\\Folder\\inner.txt", "inner");
    }
    std::string WorkFile(const std::string& name) const { return MachineFolder() + "/drive_c/Work/" + name; }
};

struct MoveCase {
    const char* from;
    const char* to;
    DWORD error;            // ERROR_SUCCESS when the move succeeds
    // Relative to Work, with forward slashes and exact case. A refused move names a file that must
    // still be there, such as a.txt when the target b.txt is taken.
    const char* hostAfter;  // the host name that exists afterwards
};

TEST_F(FileOperations, MoveRenamesFilesAndFoldersButNeverReplacesATarget) {
    const MoveCase cases[] = {
        {"C:\\Work\\a.txt", "C:\\Work\\c.txt", ERROR_SUCCESS, "c.txt"},
        {"C:\\Work\\a.txt", "C:\\Work\\b.txt", ERROR_ALREADY_EXISTS, "a.txt"},
        {"C:\\Work\\a.txt", "c:\\work\\B.TXT", ERROR_ALREADY_EXISTS, "a.txt"},
        {"C:\\Work\\a.txt", "C:\\Work\\Folder", ERROR_ALREADY_EXISTS, "a.txt"},
        {"C:\\Work\\a.txt", "C:\\Work\\A.TXT", ERROR_SUCCESS, "A.TXT"},
        {"C:\\Work\\a.txt", "C:\\Work\\Folder\\moved.txt", ERROR_SUCCESS, "Folder/moved.txt"},
        {"C:\\Work\\Folder", "C:\\Work\\Renamed Folder", ERROR_SUCCESS, "Renamed Folder/inner.txt"},
        {"C:\\Work\\missing.txt", "C:\\Work\\c.txt", ERROR_FILE_NOT_FOUND, "a.txt"},
        {"C:\\Work\\a.txt", "C:\\Nowhere\\c.txt", ERROR_PATH_NOT_FOUND, "a.txt"},
        {"C:\\Work\\a.txt", "C:\\Work\\c*.txt", ERROR_INVALID_NAME, "a.txt"},
    };
    for (const MoveCase& test : cases) {
        SeedWork();
        SetLastError(0);
        BOOL moved = MoveFileA(test.from, test.to);
        EXPECT_EQ(moved, test.error == ERROR_SUCCESS ? TRUE : FALSE) << test.from << " -> " << test.to;
        // The last error is compared only after a failure, so a successful move is free to leave
        // any value there.
        if (!moved) {
            EXPECT_EQ(GetLastError(), test.error) << test.from << " -> " << test.to;
        }
        EXPECT_TRUE(HostExists(WorkFile(test.hostAfter))) << test.hostAfter;
        // No row moves b.txt, so its content must survive every one; the rows aimed at b.txt and
        // B.TXT would show an overwrite here.
        EXPECT_EQ(ReadHostFile(WorkFile("b.txt")), "b");
    }
}

struct DeleteCase {
    const char* path;
    DWORD error;
};

TEST_F(FileOperations, DeleteRemovesFilesOnlyAndGivesWindowsErrors) {
    const DeleteCase cases[] = {
        {"C:\\Work\\a.txt", ERROR_SUCCESS},
        {"c:\\WORK\\B.TXT", ERROR_SUCCESS},
        {"C:\\Work\\a.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Work\\Folder", ERROR_ACCESS_DENIED},
        {"C:\\Nowhere\\a.txt", ERROR_PATH_NOT_FOUND},
    };
    // Row order counts, as nothing is reseeded: the first row deletes a.txt, and the third expects
    // ERROR_FILE_NOT_FOUND for that same name.
    for (const DeleteCase& test : cases) {
        SetLastError(0);
        BOOL deleted = DeleteFileA(test.path);
        EXPECT_EQ(deleted, test.error == ERROR_SUCCESS ? TRUE : FALSE) << test.path;
        if (!deleted) {
            EXPECT_EQ(GetLastError(), test.error) << test.path;
        }
    }
    EXPECT_FALSE(HostExists(WorkFile("a.txt")));
    EXPECT_FALSE(HostExists(WorkFile("b.txt")));
    EXPECT_TRUE(HostExists(WorkFile("Folder/inner.txt")));
}

struct AttributesCase {
    const char* path;
    DWORD attributes;
    DWORD error;
};

TEST_F(FileOperations, AttributesTellFilesFromFolders) {
    const AttributesCase cases[] = {
        {"C:\\Work\\a.txt", FILE_ATTRIBUTE_ARCHIVE, 0},
        {"C:\\WORK\\FOLDER", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"C:\\Work\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"C:\\Nowhere\\a.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
    };
    for (const AttributesCase& test : cases) {
        SetLastError(0);
        EXPECT_EQ(GetFileAttributesA(test.path), test.attributes) << test.path;
        // Checked on success too: the rows with error 0 require the call to leave the cleared last
        // error untouched.
        EXPECT_EQ(GetLastError(), test.error) << test.path;
    }
}

struct MakeFolderCase {
    const char* path;
    int result;
    const char* hostFolder;  // relative to drive_c, exists afterwards
};

TEST_F(FileOperations, MakeFolderCreatesOneFolderAndRefusesExistingOrOrphanNames) {
    const MakeFolderCase cases[] = {
        {"C:\\Work\\New Folder", 0, "Work/New Folder"},
        {"C:\\Work\\New Folder", -1, "Work/New Folder"},
        {"c:\\program files", -1, "Program Files"},
        {"C:\\Work\\a.txt", -1, "Work/a.txt"},
        {"C:\\Work\\Missing\\Child", -1, "Work"},
    };
    // The second row repeats the first, so it fails with -1 only because the first has already
    // made "New Folder".
    for (const MakeFolderCase& test : cases) {
        EXPECT_EQ(_mkdir(test.path), test.result) << test.path;
        EXPECT_TRUE(HostExists(MachineFolder() + "/drive_c/" + test.hostFolder)) << test.path;
    }
    // The host lookup is by exact case, so this shows that the refused call did not add a second
    // folder beside "Program Files".
    EXPECT_FALSE(HostExists(MachineFolder() + "/drive_c/program files"));
    // A missing parent must not be created on the way to Child.
    EXPECT_FALSE(HostExists(MachineFolder() + "/drive_c/Work/Missing"));
}

}  // namespace
