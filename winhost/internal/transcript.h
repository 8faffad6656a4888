// What the user saw, one JSON object a line: to the file named by
// WINHOST_TRANSCRIPT and, for tests, kept in memory. Internal to winhost.
#ifndef WINHOST_INTERNAL_TRANSCRIPT_H
#define WINHOST_INTERNAL_TRANSCRIPT_H

#include <string>
#include <vector>

#include "win32.h"

namespace winhost {

// `owner` is the owner's dialog resource id, or -1 for "none".
void TranscriptBox(int owner, const std::string& caption, const std::string& text, UINT style,
                   const std::string& answer, bool unscripted);
void TranscriptDialogOpen(int dialogId);
// `hasResult` is false for a modeless dialog, which ends without one.
void TranscriptDialogEnd(int dialogId, bool hasResult, INT_PTR result);
void TranscriptText(int dialogId, int controlId, const std::string& text);
void TranscriptExec(const std::string& command, UINT result);
void TranscriptBrowse(const std::string& title, const std::string& answer);

// The lines written so far in this process, kept only while keeping is on.
// It is off in a program and on in the tests that read the lines (the test
// library switches it on): a program's transcript goes to its file alone, so
// that its memory does not grow with every line.
const std::vector<std::string>& TranscriptLines();
void KeepTranscriptLines(bool keep);

// The names of a message box's style bits, as the transcript lists them.
std::vector<std::string> MessageBoxStyleNames(UINT style);

}  // namespace winhost

#endif
