// The engine's messages: a string-table text formatted with its arguments,
// cut to the engine's message buffer, shown in a box owned by the progress
// window, and then the request is abandoned.
#include "engine_messages.h"

#include <cstdarg>

#include "engine_edge.h"
#include "engine_error.h"
#include "engine_state.h"
#include "output_stage.h"

namespace {

// The formatter writes at most this much; the texts and their arguments
// (each a path at most) always fit in it, and the message itself is cut to
// the size of a path.
constexpr int kFormatSize = 1024;
constexpr int kMessageSize = kPathSize;

}  // namespace

void ReportFailedWrite() { ReportEngineFailure(IDS_DISK_FULL, FailedWriteName()); }

void ReportFailedOutput() {
    if (!AwaitWrittenOutput()) ReportFailedWrite();
}

void ShowEngineError(LPCSTR text) {
    ReportFailedOutput();
    HWND owner = engine.request != nullptr ? engine.request->progressWindow : nullptr;
    MessageBoxA(owner, text, nullptr, MB_OK | MB_ICONERROR);
}

void ReportEngineFailure(UINT messageId, ...) {
    // The text is copied at once: the string table's buffers rotate.
    CHAR format[kFormatSize];
    lstrcpynA(format, LoadEngineMessage(messageId), kFormatSize);
    CHAR formatted[kFormatSize];
    va_list arguments;
    va_start(arguments, messageId);
    wvsprintfA(formatted, format, arguments);
    va_end(arguments);
    CHAR message[kMessageSize];
    lstrcpynA(message, formatted, kMessageSize);
    ShowEngineError(message);
    Abandon(EXTRACT_FAILED);
}

void ReportReadError() { ReportEngineFailure(IDS_READ_ERROR, engine.request->archivePath); }
