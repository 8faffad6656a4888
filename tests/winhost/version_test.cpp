// Version information read from PE images on the machine: images that mkpe
// writes (PE32 and PE32+), images without a version, and files that are no
// image at all.
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// Runs a program of the build with arguments; answers its output.
std::string CommandOutput(const std::string& command) {
    std::string output;
    // popen hands the command to the shell, so callers put paths in single quotes; only standard
    // output comes back through the pipe.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, got);
    // pclose waits for the child and gives its wait status. A program that was killed or answered
    // other than 0 fails the test but does not stop it, and what it wrote is still returned.
    int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

class VersionInfo : public MachineTest {
protected:
    // The path is one of the host, not of the machine, since mkpe runs as a program of its own.
    // The options go to the shell unquoted, so that one string can carry several of them.
    void MakeImage(const std::string& hostPath, const std::string& options) {
        CommandOutput("'" + BinaryPath("mkpe") + "' " + options + " '" + hostPath + "'");
    }
};

struct ImageCase {
    const char* label;
    const char* options;
    DWORD fileVersionMS, fileVersionLS, productVersionMS, productVersionLS;
};

TEST_F(VersionInfo, FixedInfoOfImagesReadsBack) {
    const ImageCase cases[] = {
        {"PE32", "--file-version 1.2.3.4", 0x00010002, 0x00030004, 0x00010002, 0x00030004},
        {"PE32+", "--pe32plus --file-version 5.6.7.8 --product-version 20.0.0.1", 0x00050006, 0x00070008, 0x00140000,
         0x00000001},
        {"with strings and exports",
         "--file-version 65535.0.0.20 --string CompanyName=Kovalt --export DllGetClassObject=0x80040111:12 "
         "--export DllCanUnloadNow=1",
         0xFFFF0000, 0x00000014, 0xFFFF0000, 0x00000014},
    };
    // mkpe writes straight to the host's folder, so a file is seeded there first for the folder to
    // exist.
    SeedFile("C:\\STUB\\placeholder", "");
    for (const ImageCase& test : cases) {
        // Each case writes over the same DLL, so an answer kept from the image before would fail
        // the next case.
        MakeImage(Host("C:\\STUB\\KVSHLSTB.DLL"), test.options);
        // Starts at a value other than 0, so that the check below sees the call write its 0.
        DWORD handle = 99;
        // The path is in lower case here and in upper case below; both must find the one file.
        DWORD size = GetFileVersionInfoSizeA("c:\\stub\\kvshlstb.dll", &handle);
        EXPECT_EQ(handle, 0u) << test.label;
        ASSERT_GT(size, sizeof(VS_FIXEDFILEINFO)) << test.label;
        std::vector<unsigned char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA("C:\\STUB\\KVSHLSTB.DLL", 0, size, block.data())) << test.label;
        LPVOID value = nullptr;
        UINT length = 0;
        // The root query answers a pointer into the block, not a copy, so the block must outlive
        // it. The memcpy below reads the structure without relying on how that pointer is aligned.
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length)) << test.label;
        ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO)) << test.label;
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, value, sizeof info);
        EXPECT_EQ(info.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE)) << test.label;
        EXPECT_EQ(info.dwFileVersionMS, test.fileVersionMS) << test.label;
        EXPECT_EQ(info.dwFileVersionLS, test.fileVersionLS) << test.label;
        EXPECT_EQ(info.dwProductVersionMS, test.productVersionMS) << test.label;
        EXPECT_EQ(info.dwProductVersionLS, test.productVersionLS) << test.label;
        EXPECT_EQ(info.dwFileType, 2u) << test.label;
    }
}

TEST_F(VersionInfo, ShortBufferReceivesTheStartOfTheBlock) {
    SeedFile("C:\\STUB\\placeholder", "");
    MakeImage(Host("C:\\STUB\\A.DLL"), "--file-version 1.0.0.0");
    DWORD size = GetFileVersionInfoSizeA("C:\\STUB\\A.DLL", nullptr);
    // Otherwise 40 bytes would hold the whole block and nothing would be cut.
    ASSERT_GT(size, 40u);
    // The one byte past the 40 that the call is told of is a guard: it must still be 0xAA
    // afterwards.
    std::vector<unsigned char> whole(size), part(40 + 1, 0xAA);
    ASSERT_TRUE(GetFileVersionInfoA("C:\\STUB\\A.DLL", 0, size, whole.data()));
    ASSERT_TRUE(GetFileVersionInfoA("C:\\STUB\\A.DLL", 0, 40, part.data()));
    EXPECT_EQ(std::memcmp(part.data(), whole.data(), 40), 0);
    EXPECT_EQ(part[40], 0xAA);
}

struct MissingCase {
    const char* label;
    const char* path;
    DWORD error;
};

// Each way of having no version has its own error code, and the size call must answer 0 and set
// exactly that code.
TEST_F(VersionInfo, FilesWithoutVersionAnswerZero) {
    SeedFile("C:\\STUB\\README.TXT", "MZ is not enough to make an image");
    SeedFile("C:\\STUB\\EMPTY.DLL", "");
    MakeImage(Host("C:\\STUB\\NOVER.DLL"), "--no-version --export Only");
    MakeImage(Host("C:\\STUB\\CUT.DLL"), "--file-version 1.2.3.4");
    // The headers stay whole; the resource section lies beyond the end.
    std::string image = ReadHostFile(Host("C:\\STUB\\CUT.DLL"));
    // Makes sure that the cut really takes something away.
    ASSERT_GT(image.size(), 0x600u);
    SeedFile("C:\\STUB\\CUT.DLL", image.substr(0, 0x600));
    // The resource section (at 0x600) holds its one type as RT_RCDATA.
    ASSERT_EQ(image[0x610], '\x10');
    // Type 16, RT_VERSION, becomes 10, RT_RCDATA. The string still holds the whole image, since
    // substr copied its part, so only the type differs from an image with a version.
    image[0x610] = '\x0A';
    SeedFile("C:\\STUB\\DATAONLY.DLL", image);

    const MissingCase cases[] = {
        {"image without resources", "C:\\STUB\\NOVER.DLL", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"resources of another type", "C:\\STUB\\DATAONLY.DLL", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"text file", "C:\\STUB\\README.TXT", ERROR_BAD_FORMAT},
        {"empty file", "C:\\STUB\\EMPTY.DLL", ERROR_BAD_FORMAT},
        {"image cut short", "C:\\STUB\\CUT.DLL", ERROR_BAD_FORMAT},
        {"missing file", "C:\\STUB\\NONE.DLL", ERROR_FILE_NOT_FOUND},
        {"missing folder", "C:\\NOFOLDER\\NONE.DLL", ERROR_PATH_NOT_FOUND},
    };
    for (const MissingCase& test : cases) {
        // Cleared for each case, so that the code left by the case before cannot pass for this
        // one's.
        SetLastError(0);
        DWORD handle = 99;
        EXPECT_EQ(GetFileVersionInfoSizeA(test.path, &handle), 0u) << test.label;
        EXPECT_EQ(GetLastError(), test.error) << test.label;
        unsigned char block[64];
        EXPECT_FALSE(GetFileVersionInfoA(test.path, 0, sizeof block, block)) << test.label;
    }
}

// objdump, a reader of its own, takes mkpe's image for a DLL with its
// exports and its version resource.
TEST_F(VersionInfo, ObjdumpReadsTheWrittenImage) {
    // The shell's own lookup tells whether the tool is there; a host without it skips the test
    // rather than fails it.
    if (std::system("command -v objdump >/dev/null 2>&1") != 0) GTEST_SKIP() << "objdump is not installed";
    SeedFile("C:\\STUB\\placeholder", "");
    std::string path = Host("C:\\STUB\\KVSHLSTB.DLL");
    MakeImage(path, "--file-version 1.2.3.4 --export DllGetClassObject=0x80040111:12 --export DllCanUnloadNow=1");
    std::string dump = CommandOutput("objdump -p '" + path + "'");
    // ID 0x10 is RT_VERSION among the resource types, and 0x409 is the language, US English.
    for (const char* expected : {"file format pei-i386", "DLL", "DllCanUnloadNow", "DllGetClassObject",
                                 "Entry: ID: 0x000010", "Entry: ID: 0x000409"}) {
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    }
}

}  // namespace
