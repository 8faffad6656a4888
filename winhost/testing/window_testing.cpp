// Test-only entry points of the window side: the transcript in memory, the
// last snapshot and dialogs from template bytes with a resource id.
#include <climits>

#include "dialogs.h"
#include "snapshots.h"
#include "transcript.h"
#include "winhost_testing.h"

namespace winhost::testing {
namespace {

// A test reads the transcript from memory, so a program linked with the test
// library keeps its lines there.
struct KeepLinesForTests {
    KeepLinesForTests() { winhost::KeepTranscriptLines(true); }
} keepLinesForTests;

}  // namespace

std::vector<std::string> Transcript() { return winhost::TranscriptLines(); }

std::string LastSnapshot() { return winhost::LastSnapshotPath(); }

INT_PTR DialogBoxWithId(int resourceId, const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param) {
    return winhost::RunDialogBox(nullptr, static_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner, procedure, param,
                                 resourceId);
}

HWND CreateDialogWithId(int resourceId, const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param) {
    return winhost::CreateDialogFromTemplate(nullptr, static_cast<const BYTE*>(dialogTemplate), SIZE_MAX, owner,
                                             procedure, param, resourceId, false);
}

}  // namespace winhost::testing
