// The engine's error protocol: a failure is shown first and then the whole
// request is abandoned, unwinding straight to the entry with its code. The
// entry catches EngineAbandon and releases everything the request holds;
// anything held across a call that can abandon is released by its own guard.
#ifndef KOVALT_UNZIP_ENGINE_ERROR_H
#define KOVALT_UNZIP_ENGINE_ERROR_H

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

struct EngineAbandon {
    LONG code;  // EXTRACT_FAILED or EXTRACT_CANCELLED
};

// Abandons the running request with code; never returns.
[[noreturn]] void Abandon(LONG code);

// The entry's reporting routines that the input and output stages call.
// Each of these that fails shows its message and abandons.

// Counts bytes as read and, at most once per progress unit (or always when
// force is nonzero), tells the progress window and looks for a cancel.
void ReportProgress(int force, DWORD bytes);

// Shows "Error reading ..." with the request's archive path and abandons.
[[noreturn]] void ReportReadError();

// Formats the string-table message with its arguments, shows it and abandons
// with EXTRACT_FAILED.
[[noreturn]] void ReportEngineFailure(UINT messageId, ...);

#endif  // KOVALT_UNZIP_ENGINE_ERROR_H
