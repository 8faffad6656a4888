// The hand-over in a program whose resources lack the stub DLL: it reports
// the missing file at once and fails, before it looks at the install folder.
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "setup/setup_state.h"
#include "shellext/shell_extension.h"
#include "shown_to_user.h"
#include "win32.h"

namespace {

// Opens a dialog, lets it call HandOverShellExtension, and judges that call by the dialog's
// result, the recorded transcript and the install folder. The procedure never ends the dialog
// itself, so the expected result of 1006 has to come from the hand-over. SetupState must be filled
// before the dialog opens, because the hand-over is passed nothing but the window handle.
constexpr int kInstallDirDialog = 100;
constexpr int kInstallationFailed = 1006;
constexpr UINT kRunHandOver = WM_APP + 1;

INT_PTR CALLBACK HandOverProcedure(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Posting lets WM_INITDIALOG return first, so the hand-over runs from the dialog's message
        // loop.
        PostMessageA(dialog, kRunHandOver, 0, 0);
        return TRUE;
    }
    if (message == kRunHandOver) {
        HandOverShellExtension(dialog);
        return TRUE;
    }
    return FALSE;
}

using MissingStub = MachineTest;

TEST_F(MissingStub, ReportedAsInaccessibleBeforeAnythingIsWaitedForOrWritten) {
    ResetSetupState();
    SetupState.instance = GetModuleHandleA(nullptr);
    lstrcpynA(SetupState.caption, "Kovalt Setup", kCaptionSize);
    lstrcpynA(SetupState.installFolderSlash, "C:\\Kovalt\\", kPathSlashSize);
    SeedFile("C:\\Kovalt\\kvshlex1.dll", "worker");
    // The handle stays open until the dialog has returned, so a hand-over that went on to replace
    // the worker file would meet it in use.
    HFILE worker = _lopen("C:\\Kovalt\\kvshlex1.dll", OF_READ | OF_SHARE_DENY_NONE);
    ASSERT_NE(worker, HFILE_ERROR);

    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 38, 32, 209, 103, "");
    layout.Item({"Static", "Setup will install Kovalt", 106, WS_CHILD | WS_VISIBLE, 8, 8, 201, 16})
        .Item({"Static", "If you want to install Kovalt elsewhere", 107, WS_CHILD | WS_VISIBLE, 8, 32, 201, 16});
    INT_PTR result =
        winhost::testing::DialogBoxWithId(kInstallDirDialog, layout.Bytes(), nullptr, HandOverProcedure, 0);
    _lclose(worker);

    EXPECT_EQ(result, kInstallationFailed);
    std::vector<std::string> lines = winhost::testing::Transcript();
    EXPECT_TRUE(TextChanges(lines).empty());
    std::vector<ShownBox> boxes = Boxes(lines);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, "100");
    EXPECT_EQ(boxes[0].caption, "Kovalt Setup");
    EXPECT_EQ(boxes[0].text, "Setup cannot access the shell extension file for this version of Kovalt");
    // TranscriptField returns an array as raw text, hence the brackets and quotes in the expected
    // style.
    EXPECT_EQ(boxes[0].style, "[\"MB_OK\",\"MB_ICONERROR\",\"MB_TASKMODAL\"]");
    EXPECT_FALSE(HostExists(Host("C:\\Kovalt\\KVSHLSTB.DLL")));
}

}  // namespace
