// The string table's texts and the message boxes that show them.
#ifndef SRC_UI_MESSAGES_H
#define SRC_UI_MESSAGES_H

#include "win32.h"

// The text of string id, joined with the strings that follow it while each
// begins with the continuation marker "!". Never null: after an internal
// error (shown in its own box) it answers what was joined so far. The text
// stays valid until the third following call.
const char* LoadMessageText(UINT id);

// Formats string id with the arguments (as wvsprintfA takes them) and shows
// it under the setup's caption; answers the box's answer (IDOK, IDYES, ...).
int ShowMessage(HWND owner, UINT id, UINT style, ...);

#endif
