// Draining the thread's message queue while the program works or waits
// without a message loop of its own.
#ifndef SRC_UTIL_MESSAGE_DRAIN_H
#define SRC_UTIL_MESSAGE_DRAIN_H

// Translates and dispatches every message waiting in the thread's queue,
// then returns; it does not wait for one. A WM_QUIT met here is taken off
// the queue like any other message: the program has no loop it would end.
void DrainMessages();

#endif
