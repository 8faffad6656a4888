// The 16-bit-compatible file calls: creating, opening, reading, writing,
// seeking and closing, and the read-only attribute that winhost enforces even
// for root.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using FileHandles = MachineTest;

// Drives the _l file calls on the test machine's files and judges them by return value, by last
// error and by the bytes the host then holds. ReadAll is the shared reader: it takes up to seven
// bytes at a time from the handle's current position until a read gives 0 or fails, so "hello,
// world" comes in as 7 and 5 bytes. A failed read ends it with the text so far and no other sign.
// Where an error code is checked, the last error is set to 0 before the call, so that an old code
// cannot pass for the new one.
std::string ReadAll(HFILE file) {
    std::string text;
    char buffer[7];
    UINT got = 0;
    while ((got = _lread(file, buffer, sizeof(buffer))) != 0 && got != static_cast<UINT>(HFILE_ERROR)) {
        text.append(buffer, got);
    }
    return text;
}

TEST_F(FileHandles, CreatedFileIsWrittenAndReadBackThroughTheSameHandle) {
    HFILE file = _lcreat("C:\\new.bin", 0);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "hello, world", 12), 12u);
    EXPECT_EQ(_llseek(file, 0, FILE_BEGIN), 0);
    EXPECT_EQ(ReadAll(file), "hello, world");
    // At the end of the file a read of zero bytes into a null buffer counts as a success that read
    // nothing, not as an error.
    EXPECT_EQ(_lread(file, nullptr, 0), 0u);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/drive_c/new.bin"), "hello, world");
}

TEST_F(FileHandles, CreateCutsAnExistingFileFoundInAnotherCase) {
    SeedFile("C:\\Data\\Readme.TXT", "old and long content");
    HFILE file = _lcreat("c:\\DATA\\README.txt", 0);
    ASSERT_NE(file, HFILE_ERROR);
    // Three bytes over a content of twenty: if the create had not cut the file, the rest of the
    // old text would follow "new" on the host.
    EXPECT_EQ(_lwrite(file, "new", 3), 3u);
    _lclose(file);
    // The file keeps the spelling it was seeded with, and no second file may appear under the
    // spelling given to the create.
    EXPECT_EQ(ReadHostFile(MachineFolder() + "/drive_c/Data/Readme.TXT"), "new");
    EXPECT_FALSE(HostExists(MachineFolder() + "/drive_c/Data/README.txt"));
}

struct CreateOverCase {
    const char* hostName;  // made on the host behind winhost's back
    mode_t hostMode;
    const char* createdName;
    DWORD error;  // ERROR_SUCCESS: created over
};

TEST_F(FileHandles, CreateFindsFilesMadeOnTheHostAfterItLookedInTheFolder) {
    const CreateOverCase cases[] = {
        {"exact.txt", 0644, "C:\\Out\\exact.txt", ERROR_SUCCESS},
        {"Other.TXT", 0644, "C:\\Out\\other.txt", ERROR_SUCCESS},
        {"locked.txt", 0444, "C:\\Out\\locked.txt", ERROR_ACCESS_DENIED},
    };
    SeedFile("C:\\Out\\seed.txt", "");
    for (const CreateOverCase& test : cases) {
        // This create makes winhost look in the folder before the host file appears. What it knows
        // of the folder is then out of date, which is the state that the second create has to cope
        // with.
        HFILE first = _lcreat("C:\\Out\\first.txt", 0);
        ASSERT_NE(first, HFILE_ERROR);
        _lclose(first);
        std::string host = Host("C:\\Out") + "/" + test.hostName;
        SeedFile((std::string("C:\\Out\\") + test.hostName).c_str(), "made on the host");
        chmod(host.c_str(), test.hostMode);
        SetLastError(0);
        HFILE file = _lcreat(test.createdName, 0);
        if (test.error != ERROR_SUCCESS) {
            EXPECT_EQ(file, HFILE_ERROR) << test.hostName;
            EXPECT_EQ(GetLastError(), test.error) << test.hostName;
            // The refused create must not have cut the file before it failed.
            EXPECT_EQ(ReadHostFile(host), "made on the host");
            continue;
        }
        ASSERT_NE(file, HFILE_ERROR) << test.hostName;
        EXPECT_EQ(_lwrite(file, "new", 3), 3u);
        _lclose(file);
        EXPECT_EQ(ReadHostFile(host), "new") << test.hostName;
        // Leaves the bare name, such as other.txt. Only where it differs from the host's Other.TXT
        // can a second file be told from the first, so the check is skipped for equal names.
        std::string givenName = std::string(test.createdName).substr(std::strlen("C:\\Out\\"));
        if (givenName != test.hostName) {
            EXPECT_FALSE(HostExists(Host("C:\\Out") + "/" + givenName)) << test.hostName;
        }
    }
}

// Names created through winhost are remembered with their folder, so that
// a second create or an open in another case finds the file made first.
TEST_F(FileHandles, CreatedFileIsFoundAgainInAnotherCase) {
    SeedFile("C:\\Out\\seed.txt", "");
    const char* firstNames[] = {"C:\\Out\\Mixed.TXT", "C:\\Out\\Long Name Of A File.dat"};
    const char* laterNames[] = {"c:\\OUT\\mixed.txt", "C:\\Out\\LONG NAME OF A FILE.DAT"};
    for (size_t at = 0; at < std::size(firstNames); ++at) {
        // Twenty other files come before each name, so that the later lookups have to find it
        // among many names created the same way.
        for (int file = 0; file < 20; ++file) {
            std::string filler = "C:\\Out\\filler" + std::to_string(at) + "_" + std::to_string(file) + ".txt";
            _lclose(_lcreat(filler.c_str(), 0));
        }
        HFILE first = _lcreat(firstNames[at], 0);
        ASSERT_NE(first, HFILE_ERROR) << firstNames[at];
        EXPECT_EQ(_lwrite(first, "first", 5), 5u);
        _lclose(first);
        HFILE reader = _lopen(laterNames[at], OF_READ);
        ASSERT_NE(reader, HFILE_ERROR) << laterNames[at];
        EXPECT_EQ(ReadAll(reader), "first");
        _lclose(reader);
        HFILE again = _lcreat(laterNames[at], 0);
        ASSERT_NE(again, HFILE_ERROR) << laterNames[at];
        EXPECT_EQ(_lwrite(again, "again", 5), 5u);
        _lclose(again);
        // The substring keeps its leading backslash, as in \Mixed.TXT, and the replacement turns
        // it into the slash between the host's folder and the name.
        std::string host = Host("C:\\Out") + std::string(firstNames[at]).substr(std::strlen("C:\\Out"));
        std::replace(host.begin(), host.end(), '\\', '/');
        // Found under the first spelling with the second content, so the later create reached the
        // file made first and cut it.
        EXPECT_EQ(ReadHostFile(host), "again") << host;
        std::string later = Host("C:\\Out") + "/" + std::string(laterNames[at]).substr(std::strlen("C:\\Out\\"));
        EXPECT_FALSE(HostExists(later)) << later;
    }
}

TEST_F(FileHandles, HandlesRefuseWhatTheirAccessDoesNotAllow) {
    SeedFile("C:\\data.txt", "abc");
    // Both handles are open on one file at the same time, each with its own position.
    HFILE reader = _lopen("C:\\data.txt", OF_READ);
    HFILE writer = _lopen("C:\\data.txt", OF_WRITE);
    ASSERT_NE(reader, HFILE_ERROR);
    ASSERT_NE(writer, HFILE_ERROR);
    char buffer[4];
    SetLastError(0);
    EXPECT_EQ(_lwrite(reader, "x", 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_EQ(_lread(writer, buffer, 1), static_cast<UINT>(HFILE_ERROR));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The refused calls must have moved neither position: the writer still stands at 0 and
    // replaces the a, and the reader then gets Xbc from the start.
    EXPECT_EQ(_lwrite(writer, "X", 1), 1u);
    EXPECT_EQ(ReadAll(reader), "Xbc");
    _lclose(reader);
    _lclose(writer);
}

TEST_F(FileHandles, ClosedOrUnknownHandleIsRefused) {
    SeedFile("C:\\data.txt", "abc");
    HFILE file = _lopen("C:\\data.txt", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
    // Three kinds of bad handle: one already closed, a number that this test was never given, and
    // the value that failed opens return. A second close fails just as a read does.
    for (HFILE stale : {file, 12345, HFILE_ERROR}) {
        char buffer[1];
        SetLastError(0);
        EXPECT_EQ(_lread(stale, buffer, 1), static_cast<UINT>(HFILE_ERROR));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        EXPECT_EQ(_lclose(stale), HFILE_ERROR);
    }
}

struct OpenFailureCase {
    const char* path;
    DWORD error;
};

TEST_F(FileHandles, OpenFailuresGiveWindowsErrors) {
    SeedFile("C:\\Data\\file.txt", "x");
    // A file used as a folder counts as a missing path, as does a drive that is not there. A
    // folder opened as a file is found but denied, and a wildcard is refused as a name without
    // being matched against file.txt.
    const OpenFailureCase cases[] = {
        {"C:\\Data\\missing.txt", ERROR_FILE_NOT_FOUND},
        {"C:\\Missing\\file.txt", ERROR_PATH_NOT_FOUND},
        {"C:\\Data\\file.txt\\inner", ERROR_PATH_NOT_FOUND},
        {"C:\\Data", ERROR_ACCESS_DENIED},
        {"C:\\Data\\*.txt", ERROR_INVALID_NAME},
        {"Q:\\file.txt", ERROR_PATH_NOT_FOUND},
    };
    for (const OpenFailureCase& test : cases) {
        SetLastError(0);
        EXPECT_EQ(_lopen(test.path, OF_READ), HFILE_ERROR) << test.path;
        EXPECT_EQ(GetLastError(), test.error) << test.path;
    }
    SetLastError(0);
    EXPECT_EQ(_lcreat("C:\\Data\\new?.txt", 0), HFILE_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

struct SeekCase {
    int origin;
    LONG offset;
    LONG result;  // HFILE_ERROR: refused, position kept
    char byteThere;
};

TEST_F(FileHandles, SeekMovesFromEachOriginAndRefusesToGoBeforeTheStart) {
    SeedFile("C:\\digits.txt", "0123456789");
    // Each case starts from position 5 of 10 bytes. Two on from there is 7, and one back from the
    // end is 9. Four past the end is allowed and gives 14, where nothing can be read. Six back
    // from 5 would be -1 and is refused.
    const SeekCase cases[] = {
        {FILE_BEGIN, 3, 3, '3'},         {FILE_CURRENT, 2, 7, '7'},  {FILE_CURRENT, -5, 0, '0'},
        {FILE_END, -1, 9, '9'},          {FILE_END, -10, 0, '0'},    {FILE_END, 4, 14, '\0'},
        {FILE_BEGIN, -1, HFILE_ERROR, '5'}, {FILE_CURRENT, -6, HFILE_ERROR, '5'},
        {FILE_END, -11, HFILE_ERROR, '5'},
    };
    for (const SeekCase& test : cases) {
        HFILE file = _lopen("C:\\digits.txt", OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        ASSERT_EQ(_llseek(file, 5, FILE_BEGIN), 5);
        SetLastError(0);
        EXPECT_EQ(_llseek(file, test.offset, test.origin), test.result) << test.origin << " " << test.offset;
        if (test.result == HFILE_ERROR) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
            // Moving by 0 from the current position changes nothing and reports where the handle
            // is: still at 5 after a refusal.
            EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 5);
        }
        // Preset because a read past the end leaves the byte as it is, and the case at 14 expects
        // that zero.
        char byte = '\0';
        _lread(file, &byte, 1);
        EXPECT_EQ(byte, test.byteThere) << test.origin << " " << test.offset;
        _lclose(file);
    }
}

TEST_F(FileHandles, ReadOnlyFileRefusesWritingAndDeletionEvenForRoot) {
    // Attribute 1 is read-only. It does not bind the handle that makes the file, so "kept" can
    // still be written before the close.
    HFILE created = _lcreat("C:\\locked.txt", 1);
    ASSERT_NE(created, HFILE_ERROR);
    EXPECT_EQ(_lwrite(created, "kept", 4), 4u);
    _lclose(created);
    SeedFile("C:\\seeded.txt", "seeded");
    // The second file becomes read-only through its host mode instead, with no write bit left. The
    // loop expects both files to behave alike.
    chmod(Host("C:\\seeded.txt").c_str(), 0444);

    for (const char* path : {"C:\\locked.txt", "C:\\seeded.txt"}) {
        EXPECT_EQ(GetFileAttributesA(path), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY));
        for (int access : {OF_WRITE, OF_READWRITE}) {
            SetLastError(0);
            EXPECT_EQ(_lopen(path, access), HFILE_ERROR) << path;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << path;
        }
        SetLastError(0);
        // Creating over a file would empty it, so the refusal has to come before the cut; the
        // contents are compared after the loop.
        EXPECT_EQ(_lcreat(path, 0), HFILE_ERROR) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        SetLastError(0);
        EXPECT_FALSE(DeleteFileA(path)) << path;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // Read-only bars writing, creating over and deleting, but a plain read must still open.
        HFILE reader = _lopen(path, OF_READ);
        EXPECT_NE(reader, HFILE_ERROR) << path;
        _lclose(reader);
    }
    EXPECT_EQ(ReadHostFile(Host("C:\\locked.txt")), "kept");
    EXPECT_EQ(ReadHostFile(Host("C:\\seeded.txt")), "seeded");
}

}  // namespace
