// The one message drain of the setup: the extraction's message pump, the
// companion copy and the timed waits all let the windows run through it.
#include "util/message_drain.h"

#include "win32.h"

void DrainMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}
