// Progress accounting and the member's name for the progress window. The
// window hears of progress at most once per progress unit of compressed
// input, plus once at the start of every member, and each report is also
// where a cancel is noticed.
#include "progress_report.h"

#include "engine_edge.h"
#include "engine_error.h"
#include "engine_messages.h"
#include "engine_state.h"

namespace {

// Wider than any path, so that the base name is never cut.
constexpr size_t kFileNameSize = 360;

// A cancel abandons the request, unless a write in the output stage's hands
// failed before it: that failure is reported, as it would have been had the
// block been written on the spot.
[[noreturn]] void AbandonCancelled() {
    ReportFailedOutput();
    Abandon(EXTRACT_CANCELLED);
}

}  // namespace

void ReportProgress(int force, DWORD bytes) {
    engine.bytesRead += bytes;
    if (force == 0 && engine.bytesRead < engine.lastReported + kProgressUnit) return;
    // Only the low 16 bits go out: the Meter reads and paints no more.
    WORD units = static_cast<WORD>(engine.bytesRead / kProgressUnit);
    if (ReportProgressUnits(engine.request->progressWindow, units) != 0) AbandonCancelled();
    if (PumpMessages() != 0) AbandonCancelled();
    engine.lastReported = engine.bytesRead;
}

void ReportFileName(LPCSTR baseName) {
    // The name goes out as stored, in the archive's OEM form.
    CHAR name[kFileNameSize];
    lstrcpynA(name, baseName, static_cast<int>(kFileNameSize));
    ReportMemberName(engine.request->progressWindow, name);
    ReportProgress(1, 0);
}
