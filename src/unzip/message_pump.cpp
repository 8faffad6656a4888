// The engine's message pump: while a request runs the program has no
// message loop of its own, so other windows get their messages here.
#include "progress_report.h"
#include "setup/setup_state.h"

int PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return SetupState.cancelRequested;
}
