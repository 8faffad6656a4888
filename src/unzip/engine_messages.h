// The engine's messages: the string-table ids of what the engine shows, and
// the routines that show a message and abandon the request. A write that
// failed in the output stage's hands is shown first, as it would have been
// had the block been written on the spot.
#ifndef KOVALT_UNZIP_ENGINE_MESSAGES_H
#define KOVALT_UNZIP_ENGINE_MESSAGES_H

#include "win32.h"

// Engine messages in the string table.
constexpr UINT kMessageCantCreate = 1030;
constexpr UINT kMessageCantOpen = 1031;
constexpr UINT kMessageUnknownCompression = 1032;
constexpr UINT kMessageBadCrc = 1033;
constexpr UINT kMessageBadHeader = 1034;
constexpr UINT kMessageNoMemory = 1035;
constexpr UINT kMessageWriteError = 1036;
constexpr UINT kMessageReadError = 1037;
constexpr UINT kMessageDamagedData = 1038;  // a member's compressed data cannot be decoded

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
