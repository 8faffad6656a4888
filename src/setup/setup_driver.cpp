// The whole run. A stage that fails shows its own
// box or leaves it to the driver, which then ends the run; only the check
// for a running product is repeated, on the user's Retry. Nothing already
// written is rolled back, and the exit code is always 0.
#include <array>
#include <memory>

#include "files/companion_files.h"
#include "resource.h"
#include "setup/default_folder.h"
#include "setup/distribution_files.h"
#include "setup/extract_payload.h"
#include "setup/handover.h"
#include "setup/setup_driver.h"
#include "setup/setup_state.h"
#include "setup/startup_checks.h"
#include "ui/install_dir_dialog.h"
#include "ui/messages.h"
#include "ui/progress_window.h"
#include "util/debug_trace.h"
#include "util/util.h"

namespace {

constexpr char kSetupFileSwitch[] = "-argv0";
constexpr int kSwitchLength = 6;
struct MutexCloser {
    void operator()(void* mutex) const { CloseHandle(mutex); }
};

const char* SkipSpaces(const char* text) {
    while (*text == ' ') ++text;
    return text;
}

// The payload's size is known in KB; the Meter counts progress units.
constexpr DWORD kProgressUnitKB = kProgressUnit / 1024;

void SetMeter(UINT message, WPARAM value) { SendDlgItemMessageA(SetupState.progressWindow, ID_METER, message, value, 0); }

// The progress stage: extraction, companion copy and the main program put in
// place. Answers false when the run ends here.
bool RunProgressStage() {
    SetupState.progressWindow =
        CreateDialogParamA(SetupState.instance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
    ShowWindow(SetupState.progressWindow, SW_SHOW);
    SetupState.currentCursor = LoadCursorA(nullptr, IDC_WAIT);
    SetupState.savedCursor = SetCursor(SetupState.currentCursor);
    UpdateWindow(SetupState.progressWindow);
    SetMeter(MTM_SETPOS, 0);
    SetMeter(MTM_SETRANGE, SetupState.totalKB / kProgressUnitKB);

    int ok = ExtractPayload(SetupState.progressWindow);

    // The companion files take the time of the extracted main program, probed
    // whatever the extraction's outcome. Without it the time stays zero, which
    // the file-time call takes as no change.
    std::array<char, kComposedPathSize> extracted{};
    wsprintfA(extracted.data(), "%s%s", SetupState.installFolderSlash, kExtractedMainProgram);
    WIN32_FIND_DATAA mainProgram = {};
    ProbeFile(extracted.data(), &mainProgram);
    SetupState.copyFileTime = mainProgram.ftLastWriteTime;

    if (ok) ok = CopyCompanionFiles(SetupState.progressWindow, kCompanionModeCopy);
    SetupState.currentCursor = SetupState.savedCursor;
    SetCursor(SetupState.currentCursor);
    SetMeter(MTM_SETPOS, SetupState.totalKB / kProgressUnitKB);

    // The progress window stays on the screen behind this last box: the run
    // ends with it, and the end of the process takes the window away.
    if (ok && !PlaceMainProgram(SetupState.progressWindow, SetupState.installFolderSlash, kMainProgram)) {
        ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_ICONINFORMATION);
        return false;
    }
    ShowWindow(SetupState.progressWindow, SW_HIDE);
    DestroyWindow(SetupState.progressWindow);
    SetupState.progressWindow = nullptr;
    if (!ok) {
        ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_TASKMODAL | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void FindSourceFolder() {
    DebugTrace("Determining source directory");
    GetModuleFileNameA(SetupState.instance, SetupState.sourceFolder, kPathSize);
    WIN32_FIND_DATAA setupExe = {};
    ProbeFile(SetupState.sourceFolder, &setupExe);
    SetupState.setupExeTime = setupExe.ftLastWriteTime;
    char* separator = FindLastSeparator(SetupState.sourceFolder);
    if (separator != nullptr) separator[1] = '\0';
    DebugTrace("Source Directory is: %s", SetupState.sourceFolder);
}

}  // namespace

void ReadSetupFileArgument(const char* commandTail) {
    SetupState.setupFileName[0] = '\0';
    const char* text = SkipSpaces(commandTail);
    std::array<char, kSwitchLength + 1> word{};
    lstrcpynA(word.data(), text, kSwitchLength + 1);
    if (lstrlenA(word.data()) == kSwitchLength && lstrcmpiA(word.data(), kSetupFileSwitch) == 0) {
        text = SkipSpaces(text + kSwitchLength);
        lstrcpynA(SetupState.setupFileName, text, kPathSize);
    }
    if (SetupState.setupFileName[0] != '\0') {
        DebugTrace("Setup install file is %s", SetupState.setupFileName);
    } else {
        DebugTrace("Did not find setup install file in arg list.");
    }
}

int RunSetup(HINSTANCE instance, const char* commandLine) {
    SetupState.instance = instance;
    DebugTrace("Setup has been started");
    InitCommonControls();
    LoadStringA(instance, IDS_CAPTION, SetupState.caption, kCaptionSize);
    SetupState.currentCursor = LoadCursorA(nullptr, IDC_ARROW);
    SetCursor(SetupState.currentCursor);

    // One setup at a time on a machine: two runs would extract over, rename
    // and delete each other's files. The check comes before the access probe,
    // the first step that changes anything, and the mark is held to the end.
    HANDLE mutex = nullptr;
    if (IsSetupRunning(&mutex)) {
        DebugTrace("Setup detected another Setup running");
        ShowMessage(nullptr, IDS_SETUP_RUNNING, MB_ICONINFORMATION);
        return 0;
    }
    std::unique_ptr<void, MutexCloser> heldMutex(mutex);

    if (!CheckWindowsVersion(nullptr)) return 0;
    if (HasLimitedAccess()) {
        DebugTrace("Setup detected user has limited access");
        ShowMessage(nullptr, IDS_NEEDS_ADMINISTRATOR, MB_ICONERROR);
        return 0;
    }
    while (IsProductRunning()) {
        DebugTrace("Setup detected that Kovalt is runnning");
        if (ShowMessage(nullptr, IDS_PRODUCT_RUNNING, MB_RETRYCANCEL | MB_ICONERROR) == IDCANCEL) return 0;
    }
    SignalSnaptray();
    DebugTrace("Calling unload fmx");
    if (!UnloadFileManagerExtension()) return 0;

    ReadSetupFileArgument(commandLine);
    FindSourceFolder();
    std::array<char, kAssociationSize> association{};
    SuggestInstallFolder(association.data());
    DebugTrace("registering control class");
    RegisterMeterClass(instance);

    DebugTrace("Displaying Welcome Dialog");
    INT_PTR result = DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_INSTALLDIR), nullptr, InstallDirDlgProc, 0);
    if (result == IDS_NOT_INSTALLED) {
        ShowMessage(nullptr, IDS_NOT_INSTALLED, MB_TASKMODAL | MB_ICONINFORMATION);
        return 0;
    }
    if (result == 0) return 0;

    if (!RunProgressStage()) return 0;
    LaunchInstalledProgram();
    return 0;
}
