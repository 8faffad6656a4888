// Dialog templates, dialog creation and the modal loop that dialogs, message
// boxes and the folder browser share. Internal to winhost.
#ifndef WINHOST_INTERNAL_DIALOGS_H
#define WINHOST_INTERNAL_DIALOGS_H

#include <functional>
#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

struct DialogItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    DWORD id = 0;
    std::string className;  // "Button", "Edit", "Static" ... for the predefined ordinals
    std::string text;
    std::vector<BYTE> creationData;
};

struct DialogTemplate {
    bool extended = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string className;  // empty: the dialog class
    std::string title;
    int pointSize = 0;
    int weight = 0;
    bool italic = false;
    std::string faceName;
    std::vector<DialogItem> items;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX image of at most `size` bytes. Texts
// are converted from UTF-16 to the ANSI code page. False when the image is
// cut short or malformed.
bool ParseDialogTemplate(const BYTE* data, size_t size, DialogTemplate& out);

// Creates the dialog of a template with its controls and sends WM_INITDIALOG.
// `resourceId` names it in the transcript and snapshots (0 when built from
// memory). Null on failure, with the error set.
HWND CreateDialogFromTemplate(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC procedure,
                              LPARAM initParam, int resourceId, bool modal);

// Runs a modal dialog from its template to its end; -1 when it cannot be made.
INT_PTR RunDialogBox(HINSTANCE instance, const BYTE* data, size_t size, HWND owner, DLGPROC procedure,
                     LPARAM initParam, int resourceId);

// The modal loop: dispatches the thread's messages (keyboard ones through the
// dialog manager) until the dialog ends or is destroyed; when the queue is
// empty the user takes a turn through `userTurn`, which answers false when the
// user has nothing to give now.
void RunModalLoop(HWND dialog, const std::function<bool()>& userTurn);

// Disables the windows that a modal window makes wait and enables them again.
struct OwnerDisabler {
    std::vector<HWND> disabled;
    void Disable(HWND window);
    void DisableAllTopLevel(HWND except);
    void Restore();
    ~OwnerDisabler() { Restore(); }
};

}  // namespace winhost

#endif
