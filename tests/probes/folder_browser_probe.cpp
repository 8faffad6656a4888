// A second process for the terminal user's folder-browser tests: it opens the
// folder browser (selecting the folder named on its command line, if any,
// from its callback) and prints the folder chosen, or "cancelled", and the
// selections its callback heard.
#include <cstdio>
#include <string>

#include "win32.h"

namespace {

std::string heard;

int CALLBACK SelectFolder(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, data);
    char path[MAX_PATH] = "";
    if (message == BFFM_SELCHANGED && SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
        heard += std::string("[") + path + "]";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    char displayName[MAX_PATH] = "";
    BROWSEINFOA info{};
    info.pszDisplayName = displayName;
    info.lpszTitle = "Choose the folder for the test:";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS;
    info.lpfn = SelectFolder;
    info.lParam = argc > 1 ? reinterpret_cast<LPARAM>(argv[1]) : 0;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
    std::printf("heard: %s\n", heard.c_str());
    char path[MAX_PATH] = "";
    if (chosen == nullptr || !SHGetPathFromIDListA(chosen, path)) {
        std::printf("cancelled\n");
        return 0;
    }
    std::printf("chosen: [%s] named [%s]\n", path, displayName);
    LPMALLOC allocator = nullptr;
    if (SHGetMalloc(&allocator) == S_OK && allocator != nullptr) {
        allocator->Free(chosen);
        allocator->Release();
    }
    return 0;
}
