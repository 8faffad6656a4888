// The engine's messages: the string-table ids of what the engine shows, and
// the routines that show a message and abandon the request. A write that
// failed in the output stage's hands is shown first, as it would have been
// had the block been written on the spot.
#ifndef KOVALT_UNZIP_ENGINE_MESSAGES_H
#define KOVALT_UNZIP_ENGINE_MESSAGES_H

#include "resource.h"
#include "win32.h"

// The engine's messages are texts of the program's string table, named in
// resource.h (IDS_CANNOT_CREATE_OUTPUT to IDS_DAMAGED_DATA).

// Waits until the output stage has done what it was handed; a write that
// failed there and was not reported yet is shown now ("Error writing to
// ..." with its member's name) and abandons the request. Does nothing when
// the stage is off.
void ReportFailedOutput();

// Shows the write that the output stage handed back as failed ("Error
// writing to ..." with its member's name) and abandons the request; for a
// caller whose hand-over answered FALSE.
[[noreturn]] void ReportFailedWrite();

// Shows text in a box owned by the request's progress window, with the
// error icon and no caption of its own.
void ShowEngineError(LPCSTR text);

// Shows "Error reading ..." with the request's archive path and abandons.
[[noreturn]] void ReportReadError();

// Formats the string-table message with its arguments, shows it and abandons
// with EXTRACT_FAILED.
[[noreturn]] void ReportEngineFailure(UINT messageId, ...);

#endif  // KOVALT_UNZIP_ENGINE_MESSAGES_H
