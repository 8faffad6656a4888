// What the system's controls share. Internal to winhost.
#ifndef WINHOST_INTERNAL_CONTROLS_H
#define WINHOST_INTERNAL_CONTROLS_H

#include "window_manager.h"

namespace winhost {

// Sends the parent WM_COMMAND with the control's id and a notification code.
void NotifyParent(Window* control, WORD code);

// Asks the parent for the control's colours (WM_CTLCOLOR...) and answers the
// brush to fill with; the DC's text and background colours are set.
HBRUSH ControlColors(Window* control, HDC dc, UINT message);

// The font a control draws with: its WM_SETFONT font, else the system font.
HFONT ControlFont(const Window* control);

// WM_SETFONT, WM_GETFONT, WM_ENABLE, focus changes: what every control does.
// Answers true when the message was one of them.
bool HandleCommonControlMessage(Window* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace winhost

#endif
