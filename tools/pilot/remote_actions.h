// What the pilot does to the setup's windows: clicks, typing, the folder
// browser's answer, and the waits until the setup has taken an action.
#ifndef TOOLS_PILOT_REMOTE_ACTIONS_H
#define TOOLS_PILOT_REMOTE_ACTIONS_H

#include <windows.h>

#include <string>

// Each answers false when the window has no such control. A click is sent
// with a callback: the window stays busy (IsBusy) until its procedure has
// returned from the click, which may take a whole validation or a box.
bool ClickControl(HWND window, int id);
bool IsBusy(HWND window);
bool TypeIntoControl(HWND window, int id, const std::string& utf8);

// Selects PATH (UTF-8) in the folder browser as its own callback would, with
// BFFM_SETSELECTION and the path written into the setup's memory. Answers
// false when the path could not be handed over.
bool SelectInBrowser(HWND browser, HANDLE process, const std::string& utf8);

// Waits until the setup's thread has reached its message loop twice, that is
// until it has taken what was posted to it and waits or drains again.
// Answers false when it stayed busy past the timeout or the window went.
bool WaitUntilTaken(HWND window);

#endif
