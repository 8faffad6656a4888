// The setup's windows as an outside observer sees them: its visible top-level
// windows, what kind each is, and the texts, buttons and positions that can
// be read from another process without the setup's help.
#ifndef TOOLS_PILOT_SETUP_WINDOWS_H
#define TOOLS_PILOT_SETUP_WINDOWS_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

enum class WindowKind { InstallDialog, ProgressWindow, MessageBox, FolderBrowser, Other };

// The visible top-level windows of the process, topmost first.
std::vector<HWND> ProcessWindows(DWORD processId);
WindowKind Classify(HWND window);

// A window's text as the window manager keeps it (UTF-8); reading it sends
// the setup no message, so a busy setup is never waited for.
std::string WindowText(HWND window);
// A control's text: an edit's is asked for with WM_GETTEXT, since an edit
// keeps its text to itself. Answers false when the setup was too busy to say.
bool ControlText(HWND control, std::string& text);

// The controls of a dialog template in the program's resources, by id, with
// their texts (UTF-8): the texts a dialog shows before the program sets any.
std::map<int, std::string> TemplateTexts(HMODULE program, int dialogId);

struct BoxView {
    std::string caption;
    std::string text;
    std::vector<int> buttons;  // in their order on the box
    int defaultButton = 0;
    std::vector<std::string> styles;  // MB_ names, as far as they show
};
BoxView ReadBox(HWND box);

// The title line of the folder browser.
std::string BrowserTitle(HWND browser);

// The Meter's position in the progress window, -1 when there is none.
int MeterPosition(HWND progress);

#endif
