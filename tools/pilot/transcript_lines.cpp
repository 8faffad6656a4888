// Writes the transcript's JSON lines in winhost's own forms
// (transcript_forms.h), each flushed as it is written so that a run that
// ends early leaves what it saw.
#include "transcript_lines.h"

#include <cstdio>

#include "transcript_forms.h"

namespace {

std::FILE* file = nullptr;

void Write(const std::string& line) {
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    std::fflush(file);
}

}  // namespace

bool OpenTranscript(const char* path) {
    if (path == nullptr || *path == '\0') return true;
    file = std::fopen(path, "w");
    return file != nullptr;
}

void TranscriptDialogOpen(int dialogId) { Write(winhost::DialogOpenLine(dialogId)); }

void TranscriptDialogEnd(int dialogId) { Write(winhost::DialogEndLine(dialogId)); }

void TranscriptText(int dialogId, int controlId, const std::string& text) {
    Write(winhost::TextLine(dialogId, controlId, text));
}

void TranscriptBox(int owner, const std::string& caption, const std::string& text,
                   const std::vector<std::string>& styles, const std::string& answer, bool unscripted) {
    Write(winhost::BoxLine(owner, caption, text, styles, answer, unscripted));
}

void TranscriptBrowse(const std::string& title, const std::string& answer) {
    Write(winhost::BrowseLine(title, answer));
}
