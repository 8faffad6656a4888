// The setup's side of the engine's edge (unzip/engine_edge.h): the engine's
// messages come from the setup's string table, its reports go to the
// progress window, and its message pump answers the progress window's
// cancel flag.
#include "unzip/engine_edge.h"

#include "setup/setup_state.h"
#include "ui/messages.h"
#include "ui/progress_window.h"
#include "util/message_drain.h"

LPCSTR LoadEngineMessage(UINT messageId) { return LoadMessageText(messageId); }

LRESULT ReportProgressUnits(HWND progressWindow, WORD units) {
    return SendMessageA(progressWindow, PDM_PROGRESS, units, 0);
}

void ReportMemberName(HWND progressWindow, LPCSTR name) {
    SendMessageA(progressWindow, PDM_SETFILENAME, 0, reinterpret_cast<LPARAM>(name));
}

int PumpMessages() {
    DrainMessages();
    return SetupState.cancelRequested;
}
