// The hand-over. The payload carries the main program as kovalt32.ex_ so
// that it is never started half-written; it takes its final name only after
// everything else is in place.
#include "setup/handover.h"

#include <array>

#include "resource.h"
#include "setup/distribution_files.h"
#include "setup/setup_state.h"
#include "ui/messages.h"
#include "util/util.h"

namespace {

constexpr int kKeyNameSize = 512;
constexpr int kCommandSize = 640;

// The old shell extension's registrations under HKEY_CLASSES_ROOT, in the
// order they are removed.
constexpr std::array<const char*, 16> kShellExtensionKeys = {
    "CLSID\\{7f2b41c4-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c5-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c6-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c7-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c0-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c1-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c2-3d95-11d2-a6e8-00104b7c9d21}",
    "CLSID\\{7f2b41c3-3d95-11d2-a6e8-00104b7c9d21}",
    "Kovalt\\shellex\\DropHandler",
    "Directory\\shellex\\DragDropHandlers\\Kovalt",
    "Drive\\shellex\\DragDropHandlers\\Kovalt",
    "Folder\\shellex\\DragDropHandlers\\Kovalt",
    "*\\shellex\\ContextMenuHandlers\\Kovalt",
    "Folder\\shellex\\ContextMenuHandlers\\Kovalt",
    "Directory\\shellex\\ContextMenuHandlers\\Kovalt",
    ".ZIP\\ShellEx\\{00021500-0000-0000-c000-000000000046}",
};

}  // namespace

int PlaceMainProgram(HWND owner, const char* folder, const char* fileName) {
    std::array<char, kComposedPathSize> finalName{};
    wsprintfA(finalName.data(), "%s%s", folder, fileName);
    std::array<char, kComposedPathSize> sourceName = finalName;
    int length = lstrlenA(sourceName.data());
    if (length > 0) sourceName[length - 1] = '_';

    DeleteFileA(finalName.data());
    if (MoveFileA(sourceName.data(), finalName.data())) return 1;
    ShowMessage(owner, IDS_CANNOT_OPEN_FOR_WRITING, MB_ICONERROR, finalName.data());
    DeleteFileA(sourceName.data());
    return 0;
}

LONG DeleteKeyTree(HKEY root, const char* path) {
    HKEY key = nullptr;
    LONG result = RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key);
    if (result != ERROR_SUCCESS) return result;
    std::array<char, kKeyNameSize> subKey{};
    std::array<char, kKeyNameSize> childPath{};
    for (;;) {
        if (RegEnumKeyA(key, 0, subKey.data(), kKeyNameSize) != ERROR_SUCCESS) {
            result = RegDeleteKeyA(root, path);
            break;
        }
        // A child path too long for the buffer is never cut short, which
        // could name another key: the tree stops there, like a key that resists.
        if (lstrlenA(path) + 1 + lstrlenA(subKey.data()) >= kKeyNameSize) {
            result = ERROR_MORE_DATA;
            break;
        }
        wsprintfA(childPath.data(), "%s\\%s", path, subKey.data());
        result = DeleteKeyTree(root, childPath.data());
        if (result != ERROR_SUCCESS) break;
    }
    RegCloseKey(key);
    return result;
}

int RemoveShellExtensionKeys() {
    for (const char* key : kShellExtensionKeys) DeleteKeyTree(HKEY_CLASSES_ROOT, key);
    return 1;
}

void LaunchInstalledProgram() {
    std::array<char, kCommandSize> command{};
    wsprintfA(command.data(), "\"%s%s\" /installS /f:\"%s\"", SetupState.installFolderSlash, kMainProgram,
              SetupState.setupFileName);
    EnterFolder(SetupState.installFolder);
    RemoveShellExtensionKeys();
    if (WinExec(command.data(), SW_SHOW) >= 32) return;

    wsprintfA(command.data(), "%s /installS /f:\"%s\"", kMainProgram, SetupState.setupFileName);
    if (WinExec(command.data(), SW_SHOW) >= 32) return;

    std::array<char, kCommandSize> text{};
    wsprintfA(text.data(), "Error running %s%s", SetupState.installFolderSlash, kMainProgram);
    MessageBoxA(nullptr, text.data(), nullptr, MB_OK);
}
