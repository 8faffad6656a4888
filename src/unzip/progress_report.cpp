// Progress accounting and the member's name for the progress window. The
// window hears of progress at most once per progress unit of compressed
// input, plus once at the start of every member, and each report is also
// where a cancel is noticed.
#include "progress_report.h"

#include <cstring>

#include "engine_error.h"
#include "engine_state.h"
#include "output_stage.h"
#include "ui/progress_window.h"
#include "walker.h"

namespace {

constexpr size_t kFileNameSize = 360;

// A cancel abandons the request, unless a write in the output stage's hands
// failed before it: that failure is reported, as it would have been had the
// block been written on the spot.
[[noreturn]] void AbandonCancelled() {
    AwaitWrittenOutput();
    Abandon(EXTRACT_CANCELLED);
}

}  // namespace

void ReportProgress(int force, DWORD bytes) {
    engine.bytesRead += bytes;
    if (force == 0 && engine.bytesRead < engine.lastReported + kProgressUnit) return;
    WPARAM units = static_cast<WORD>(engine.bytesRead / kProgressUnit);
    if (SendMessageA(engine.request->progressWindow, PDM_PROGRESS, units, 0) != 0) AbandonCancelled();
    if (PumpMessages() != 0) AbandonCancelled();
    engine.lastReported = engine.bytesRead;
}

void ReportFileName() {
    // The name goes out as stored, in the archive's OEM form.
    CHAR name[kFileNameSize];
    lstrcpynA(name, BaseName(engine.memberName.data()), static_cast<int>(kFileNameSize));
    SendMessageA(engine.request->progressWindow, PDM_SETFILENAME, 0, reinterpret_cast<LPARAM>(name));
    ReportProgress(1, 0);
}
