// The folder browser: the user's folder comes back as an item list of the
// shell's allocator, the callback hears BFFM_INITIALIZED with the browser's
// window, a cancel or a folder that does not exist gives none, and each
// answer goes into the transcript.
#include <string>

#include "machine_fixture.h"
#include "win32.h"

namespace {

using FolderBrowser = MachineTest;

// What Callback hears during one browse. The defaults stand for "never called", so a test can tell
// a silent browser from one that reported.
struct CallbackLog {
    HWND initialized = nullptr;
    bool visible = false;
    LPARAM data = 0;
    std::string selected;
};

// The last parameter is the lParam set in BROWSEINFOA, here the address of a CallbackLog; that is
// how a plain function without captures reaches the caller's log.
int CALLBACK Callback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
    auto* log = reinterpret_cast<CallbackLog*>(data);
    if (message == BFFM_INITIALIZED) {
        log->initialized = window;
        log->visible = IsWindowVisible(window) != FALSE;
        log->data = data;
    }
    if (message == BFFM_SELCHANGED) {
        // With BFFM_SELCHANGED, lParam carries the item list of the new selection. A selection
        // without a file system path leaves the earlier one in the log.
        char path[MAX_PATH];
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) log->selected = path;
    }
    return 0;
}

// The result of one browse. The list is null after a cancel; otherwise the test that receives it
// must free it through the shell's allocator.
struct Browse {
    LPITEMIDLIST list = nullptr;
    std::string displayName;
    CallbackLog log;
};

Browse RunBrowser(HWND owner) {
    Browse result;
    // The shell expects room for MAX_PATH characters here. Starting empty keeps the copy into the
    // result well defined when no folder is chosen.
    char displayName[MAX_PATH] = "";
    BROWSEINFOA info{};
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = "Install to:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = Callback;
    info.lParam = reinterpret_cast<LPARAM>(&result.log);
    result.list = SHBrowseForFolderA(&info);
    result.displayName = displayName;
    return result;
}

TEST_F(FolderBrowser, ChosenFolderComesBackAsAnItemList) {
    // Given in lower case, while the expected path is "C:\Program Files": the answer carries the
    // folder's own spelling, not the user's.
    winhost::testing::ScriptUser({"browse c:\\program files"});
    Browse browse = RunBrowser(nullptr);
    ASSERT_NE(browse.list, nullptr);
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetPathFromIDListA(browse.list, path));
    EXPECT_STREQ(path, "C:\\Program Files");
    EXPECT_EQ(browse.displayName, "Program Files");
    EXPECT_NE(browse.log.initialized, nullptr);
    EXPECT_TRUE(browse.log.visible);
    EXPECT_EQ(browse.log.data, reinterpret_cast<LPARAM>(&browse.log));
    EXPECT_EQ(browse.log.selected, "C:\\Program Files");
    // The handle was logged while the browser was open; the window must be gone once the call has
    // returned.
    EXPECT_FALSE(IsWindow(browse.log.initialized));

    LPMALLOC malloc = nullptr;
    ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
    // DidAlloc answers 1 for a block of this allocator and 0 for one that is not, so the pair of
    // checks around Free shows both where the list came from and that it was given back.
    EXPECT_EQ(malloc->DidAlloc(browse.list), 1);
    malloc->Free(browse.list);
    EXPECT_EQ(malloc->DidAlloc(browse.list), 0);
    malloc->Release();
    EXPECT_EQ(winhost::testing::Transcript().back(),
              R"({"event":"browse","title":"Install to:","answer":"C:\\Program Files"})");
}

TEST_F(FolderBrowser, CancelMissingFolderAndNobodyGiveNoList) {
    // The third script holds only a comment, so no line answers the browser, and that too counts
    // as a cancel.
    for (const char* line : {"browse cancel", "browse C:\\No Such Folder", "# nobody answers"}) {
        winhost::testing::ResetProcess();
        winhost::testing::ScriptUser({line});
        Browse browse = RunBrowser(nullptr);
        EXPECT_EQ(browse.list, nullptr) << line;
        EXPECT_EQ(winhost::testing::Transcript().back(), R"({"event":"browse","title":"Install to:","answer":"cancel"})")
            << line;
    }
}

// The backslash matters at a root: "C:" alone would mean the current folder of that drive.
TEST_F(FolderBrowser, DriveRootKeepsItsBackslash) {
    winhost::testing::ScriptUser({"browse C:\\"});
    Browse browse = RunBrowser(nullptr);
    ASSERT_NE(browse.list, nullptr);
    char path[MAX_PATH];
    SHGetPathFromIDListA(browse.list, path);
    EXPECT_STREQ(path, "C:\\");
    LPMALLOC malloc = nullptr;
    SHGetMalloc(&malloc);
    malloc->Free(browse.list);
    malloc->Release();
}

TEST_F(FolderBrowser, OwnerWaitsWhileTheBrowserIsOpen) {
    HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 9, 9, nullptr, nullptr, nullptr, nullptr);
    // Starts true so that the test fails if the callback never runs.
    bool enabledInside = true;
    winhost::testing::ScriptUserCallback([&](const winhost::testing::UserWait& wait) {
        EXPECT_EQ(wait.kind, winhost::testing::UserWait::Kind::Browser);
        EXPECT_EQ(wait.caption, "Install to:");
        enabledInside = IsWindowEnabled(owner) != FALSE;
        return std::string("browse cancel");
    });
    // The cancel gives no list, so there is nothing to free.
    RunBrowser(owner);
    EXPECT_FALSE(enabledInside);
    EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(FolderBrowser, ForeignItemListHasNoPath) {
    // A well-formed item list with unknown content: the size 6 counts its own two bytes and the
    // four letters, and the two zero bytes after them are the empty item that ends the list.
    struct {
        WORD size = 6;
        char bytes[6] = {'A', 'B', 'C', 'D', 0, 0};
    } foreign;
    // Filled beforehand, so that the empty string below proves the failing call cleared the
    // buffer.
    char path[MAX_PATH] = "unchanged";
    EXPECT_FALSE(SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(&foreign), path));
    EXPECT_STREQ(path, "");
    EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
}

}  // namespace

namespace {

using Shell32Module = MachineTest;

TEST_F(Shell32Module, LoadsByNameWithItsFolderBrowser) {
    HMODULE shell = LoadLibraryA("SHELL32");
    ASSERT_NE(shell, nullptr);
    // GetProcAddress matches names exactly, so the plain and the A spelling must each be exported.
    for (const char* name : {"SHBrowseForFolder", "SHBrowseForFolderA", "SHGetMalloc", "SHGetPathFromIDList",
                             "SHGetPathFromIDListA"}) {
        EXPECT_NE(GetProcAddress(shell, name), nullptr) << name;
    }
    EXPECT_TRUE(FreeLibrary(shell));
}

TEST_F(Shell32Module, MachineCanHideAnExport) {
    SetMachineSetting("exports", "hide", "Shell32.dll!SHGetMalloc");
    HMODULE shell = LoadLibraryA("Shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(GetProcAddress(shell, "SHGetMalloc"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    // Hiding works per export: the module still loads and its other functions are still found.
    EXPECT_NE(GetProcAddress(shell, "SHBrowseForFolder"), nullptr);
}

}  // namespace
