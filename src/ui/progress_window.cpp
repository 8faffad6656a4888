// The progress window's dialog procedure. The window is the working code's
// only contact with the user while it runs: it shows the current file, moves
// the Meter, and asks whether a Cancel is meant before it raises the flag
// that the extraction and the companion copy poll.
#include "ui/progress_window.h"

#include "resource.h"
#include "setup/setup_state.h"
#include "util/util.h"
#include "ui/messages.h"

namespace {

void OnShow(HWND dialog, BOOL shown) {
    if (!shown) return;
    EnableWindow(GetDlgItem(dialog, IDCANCEL), TRUE);
    SetDlgItemTextA(dialog, ID_CURFILE, "");
}

void OnCancel(HWND dialog) {
    if (ShowMessage(dialog, IDS_CONFIRM_CANCEL, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
    SetupState.cancelRequested = 1;
}

void OnProgress(HWND dialog, WPARAM unitsRead) {
    WPARAM position = unitsRead + SetupState.bytesCopied / kProgressUnit;
    SendDlgItemMessageA(dialog, ID_METER, MTM_SETPOS, position, 0);
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, SetupState.cancelRequested);
}

}  // namespace

INT_PTR CALLBACK ProgressDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowTextA(dialog, SetupState.caption);
            CentreWindow(dialog);
            return TRUE;
        case WM_SHOWWINDOW:
            OnShow(dialog, static_cast<BOOL>(wParam));
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) return FALSE;
            OnCancel(dialog);
            return TRUE;
        case PDM_SETFILENAME:
            SetDlgItemTextA(dialog, ID_CURFILE, reinterpret_cast<LPCSTR>(lParam));
            return TRUE;
        case PDM_PROGRESS:
            OnProgress(dialog, wParam);
            return TRUE;
        default:
            return FALSE;
    }
}
