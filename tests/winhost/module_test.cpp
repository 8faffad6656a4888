// System modules through LoadLibraryA, GetProcAddress and FreeLibrary, the
// program's own module, and GetModuleFileNameA through the drive map.
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "machine_fixture.h"
#include "modules.h"
#include "win32.h"

namespace {

// Registers a two-export library and checks how loading, looking up, freeing and naming modules
// agree about it. The fixture registers TestLib.dll after the machine is set up, and the tests
// then reach it only by name, through LoadLibraryA or GetModuleHandleA. These two functions are
// its exports, and the tests compare their addresses with what GetProcAddress returns. The file
// name tests map drive letters onto the folder of the running test program, so the expected
// Windows paths are worked out from /proc/self/exe.
INT_PTR First() { return 1; }
INT_PTR Second() { return 2; }

// Registrations belong to the program's code and outlive a process reset.
void RegisterTestModule() {
    // SetUp calls this before each test, so the flag keeps later tests in the same process from
    // registering the library twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    // The order of the list sets the ordinals: First is 1 and Second is 2, which the ordinal
    // lookups below rely on.
    winhost::RegisterSystemModule("TestLib.dll", {{"First", First}, {"Second", Second}});
}

class Modules : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        RegisterTestModule();
    }
};

struct LoadCase {
    const char* name;
    bool found;
};

TEST_F(Modules, LoadLibraryFindsSystemModulesByFileName) {
    const LoadCase cases[] = {
        {"TestLib.dll", true},
        {"testlib.DLL", true},
        {"TESTLIB", true},  // ".dll" implied
        {"C:\\WINDOWS\\SYSTEM\\testlib.dll", true},
        {"some\\folder/TestLib.dll", true},  // a system module's folder does not matter
        {"testlib.", false},                 // a trailing dot: no extension, none implied
        {"testlib.exe", false},
        {"nosuch.dll", false},
    };
    for (const LoadCase& test : cases) {
        // Cleared so that the error checked below comes from this load and not from an earlier
        // case.
        SetLastError(0);
        HMODULE module = LoadLibraryA(test.name);
        if (test.found) {
            EXPECT_NE(module, nullptr) << test.name;
            // GetModuleHandleA adds no reference, so the single FreeLibrary below balances the
            // load and the next case starts with the library unloaded.
            EXPECT_EQ(module, GetModuleHandleA("testlib.dll")) << test.name;
            EXPECT_TRUE(FreeLibrary(module)) << test.name;
        } else {
            EXPECT_EQ(module, nullptr) << test.name;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND)) << test.name;
        }
    }
}

// An ordinal travels in the name pointer itself, which then points at no text. Failure messages
// therefore print the label, never the name.
struct ProcCase {
    LPCSTR name;
    FARPROC expected;
    const char* label;
};

TEST_F(Modules, GetProcAddressByNameAndOrdinal) {
    HMODULE module = LoadLibraryA("testlib");
    ASSERT_NE(module, nullptr);
    const ProcCase cases[] = {
        {"First", First, "by name"},
        {"Second", Second, "by name"},
        {MAKEINTRESOURCEA(1), First, "ordinal 1"},
        {MAKEINTRESOURCEA(2), Second, "ordinal 2"},
        {"first", nullptr, "export names keep their case"},
        {"Third", nullptr, "unknown name"},
        {MAKEINTRESOURCEA(3), nullptr, "unknown ordinal"},
        {MAKEINTRESOURCEA(0), nullptr, "ordinal 0"},
    };
    for (const ProcCase& test : cases) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, test.name), test.expected) << test.label;
        if (test.expected == nullptr) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << test.label;
        }
    }
    // A null module does not search the loaded libraries: First is found only through TestLib's
    // own handle.
    EXPECT_EQ(GetProcAddress(nullptr, "First"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(Modules, MachineCanHideAnExport) {
    // The setting names the export as file!export. Hiding it closes both ways in, the name and
    // ordinal 2, while First stays reachable.
    SetMachineSetting("exports", "hide", "testlib.dll!Second");
    HMODULE module = LoadLibraryA("TestLib.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(GetProcAddress(module, "First"), First);
    EXPECT_EQ(GetProcAddress(module, "Second"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCEA(2)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(Modules, ModuleStaysLoadedUntilEveryLoadIsFreed) {
    // Other tests end with testlib still loaded, so when tests share a process this holds only if
    // load counts do not carry over from one to the next.
    EXPECT_EQ(GetModuleHandleA("testlib.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    HMODULE module = LoadLibraryA("testlib.dll");
    // The second load returns the same handle and raises the count to 2. The first FreeLibrary
    // leaves 1, so lookups still work; the second leaves 0, after which the old handle finds
    // nothing and cannot be freed again.
    ASSERT_EQ(LoadLibraryA("TESTLIB"), module);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("TestLib"), module);
    EXPECT_EQ(GetProcAddress(module, "First"), First);
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_EQ(GetModuleHandleA("TestLib"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "First"), nullptr);
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Modules, ProgramModuleIsTheNullName) {
    HMODULE program = GetModuleHandleA(nullptr);
    EXPECT_NE(program, nullptr);
    EXPECT_EQ(program, GetModuleHandleA(nullptr));
    EXPECT_NE(program, LoadLibraryA("testlib"));
    // Its own file name (this test program's has no extension: a trailing
    // dot says so) names it too.
    EXPECT_EQ(GetModuleHandleA("C:\\ANYWHERE\\WINHOST_TESTS."), program);
}

std::string ProgramHostPath() {
    std::array<char, 4096> path{};
    // readlink adds no null and returns -1 on failure, so the string is built from the length, and
    // a failure gives an empty path.
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return std::string(path.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

TEST_F(Modules, ModuleFileNameTakesTheLongestMappedPrefix) {
    std::string host = ProgramHostPath();
    std::string folder = host.substr(0, host.find_last_of('/'));
    std::string parent = folder.substr(0, folder.find_last_of('/'));
    std::string name = host.substr(host.find_last_of('/') + 1);
    // For a program at /b/tests/prog, folder is /b/tests, parent is /b and inParent is "tests";
    // the + 1 skips the slash.
    std::string inParent = folder.substr(parent.size() + 1);

    struct MapCase {
        const char* drive;
        std::string hostFolder;
        std::string expected;
    };
    const MapCase cases[] = {
        {"E", parent, "E:\\" + inParent + "\\" + name},
        {"D", folder, "D:\\" + name},  // beats E: and Z:
    };
    // The mappings pile up: E: is still set when D: is added, so the second case shows the longer
    // prefix winning. With the cases swapped, D: would already win in the E: case.
    for (const MapCase& test : cases) {
        SetMachineSetting("drives", test.drive, test.hostFolder);
        char buffer[MAX_PATH];
        DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, test.expected.c_str());
        EXPECT_EQ(length, test.expected.size());
    }
}

TEST_F(Modules, ModuleFileNameIsCutToTheBuffer) {
    SetMachineSetting("drives", "D", [] {
        std::string host = ProgramHostPath();
        return host.substr(0, host.find_last_of('/'));
    }());
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    SetLastError(0);
    // A size of 5 leaves room for four characters and the null, "D:\w". The result is then the
    // size itself, not the four characters stored, and the byte at index 5 must stay untouched.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(buffer, "D:\\w");
    EXPECT_EQ(buffer[5], 'x');
}

TEST_F(Modules, SystemModuleFileLiesInTheSystemFolder) {
    HMODULE module = LoadLibraryA("testlib");
    char buffer[MAX_PATH];
    // The folder "C:\WINDOWS\SYSTEM\" has 18 characters and "TestLib.dll" 11, which makes 29
    // without the null. The file name is spelled as registered, not as loaded.
    EXPECT_EQ(GetModuleFileNameA(module, buffer, sizeof buffer), 29u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM\\TestLib.dll");
}

}  // namespace
