// The thread's message queue as the modal loops see it. Internal to winhost.
#ifndef WINHOST_INTERNAL_MESSAGE_QUEUE_H
#define WINHOST_INTERNAL_MESSAGE_QUEUE_H

#include "win32.h"

namespace winhost {

// Takes the next message as GetMessage would, without waiting and without
// asking the user: posted messages, then WM_QUIT, then WM_PAINT for an
// invalid visible window, then WM_TIMER for a due timer.
bool TakeMessage(MSG& msg, HWND window, UINT filterMin, UINT filterMax, bool remove);

// Milliseconds until the next timer is due; -1 when there is no timer.
long MillisecondsToNextTimer();
// Waits until the next timer is due (at most `limit` ms). False when no timer runs.
bool WaitForTimer(long limit);

}  // namespace winhost

#endif
