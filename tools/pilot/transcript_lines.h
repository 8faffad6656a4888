// The pilot's transcript: the JSON lines of winhost's transcript, as far as
// an observer outside the setup's process sees them.
#ifndef TOOLS_PILOT_TRANSCRIPT_LINES_H
#define TOOLS_PILOT_TRANSCRIPT_LINES_H

#include <string>
#include <vector>

// Opens the transcript file (empty path: none); answers false when it cannot.
bool OpenTranscript(const char* path);

// Texts are UTF-8. An owner below 0 is written as "none".
void TranscriptDialogOpen(int dialogId);
void TranscriptDialogEnd(int dialogId);
void TranscriptText(int dialogId, int controlId, const std::string& text);
void TranscriptBox(int owner, const std::string& caption, const std::string& text,
                   const std::vector<std::string>& styles, const std::string& answer, bool unscripted);
void TranscriptBrowse(const std::string& title, const std::string& answer);

#endif
