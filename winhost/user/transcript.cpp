// The transcript of a run: every message box with its answer, every dialog
// opened and ended, every change of a control's text in a dialog, every
// program started and every folder browsed, in order.
#include "transcript.h"

#include <cstdio>
#include <cstdlib>

#include "codepage.h"
#include "machine.h"
#include "transcript_forms.h"

namespace winhost {
namespace {

// Turns the events of a run into lines of text and hands them to up to two sinks: a vector in
// memory and a file whose path comes from WINHOST_TRANSCRIPT. A function that records an event
// first asks Wanted, which also opens the file when needed, then converts ANSI texts to UTF-8, has
// a form function build the line and passes it to Write. The variables here are the state they
// share; the reset hook clears them except keepLines.
std::vector<std::string> lines;
bool keepLines = false;
std::FILE* file = nullptr;
bool fileTried = false;

void ResetTranscript() {
    lines.clear();
    if (file != nullptr) std::fclose(file);
    // With fileTried false again, the next event reads the environment anew, and opening with "w"
    // empties a file already at that path.
    file = nullptr;
    fileTried = false;
}

struct RegisterTranscriptReset {
    RegisterTranscriptReset() { RegisterResetHook(ResetTranscript); }
} registerTranscriptReset;

// True when a line has somewhere to go: a run without a transcript file and
// without a test reading it does not even put its lines together.
bool Wanted() {
    if (!fileTried) {
        // Set before the attempt, so that a missing variable or a failed open is not tried again
        // for each line until a reset.
        fileTried = true;
        const char* path = std::getenv("WINHOST_TRANSCRIPT");
        if (path != nullptr && *path != '\0') file = std::fopen(path, "w");
    }
    return keepLines || file != nullptr;
}

void Write(const std::string& line) {
    if (keepLines) lines.push_back(line);
    if (file == nullptr) return;
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
    // Flushed line by line, so that what was written survives a run that ends abruptly.
    std::fflush(file);
}

}  // namespace

std::vector<std::string> MessageBoxStyleNames(UINT style) {
    // Both tables are indexed by the value of their style field, so the order of the names
    // matters.
    static const char* const kButtons[] = {"MB_OK", "MB_OKCANCEL", "MB_ABORTRETRYIGNORE", "MB_YESNOCANCEL",
                                           "MB_YESNO", "MB_RETRYCANCEL"};
    static const char* const kIcons[] = {nullptr, "MB_ICONERROR", "MB_ICONQUESTION", "MB_ICONWARNING",
                                         "MB_ICONINFORMATION"};
    std::vector<std::string> names;
    UINT buttons = style & MB_TYPEMASK;
    names.push_back(buttons < 6 ? kButtons[buttons] : "MB_TYPE" + std::to_string(buttons));
    // Style 0x134 gives button type 4, "MB_YESNO"; icon 0x30 >> 4 = 3, "MB_ICONWARNING"; default
    // field 1, "MB_DEFBUTTON2". Icon 0 adds no name, which keeps the null entry unread.
    UINT icon = (style & MB_ICONMASK) >> 4;
    if (icon != 0) names.push_back(icon < 5 ? kIcons[icon] : "MB_ICON" + std::to_string(icon));
    UINT defaultButton = (style & MB_DEFMASK) >> 8;
    if (defaultButton != 0) names.push_back("MB_DEFBUTTON" + std::to_string(defaultButton + 1));
    if ((style & MB_MODEMASK) == MB_TASKMODAL) names.push_back("MB_TASKMODAL");
    if ((style & MB_MODEMASK) == MB_SYSTEMMODAL) names.push_back("MB_SYSTEMMODAL");
    if ((style & MB_SETFOREGROUND) != 0) names.push_back("MB_SETFOREGROUND");
    if ((style & MB_TOPMOST) != 0) names.push_back("MB_TOPMOST");
    return names;
}

void TranscriptBox(int owner, const std::string& caption, const std::string& text, UINT style,
                   const std::string& answer, bool unscripted) {
    if (!Wanted()) return;
    Write(BoxLine(owner, AnsiToUtf8(caption), AnsiToUtf8(text), MessageBoxStyleNames(style), answer, unscripted));
}

void TranscriptDialogOpen(int dialogId) {
    if (!Wanted()) return;
    Write(DialogOpenLine(dialogId));
}

void TranscriptDialogEnd(int dialogId, bool hasResult, INT_PTR result) {
    if (!Wanted()) return;
    Write(DialogEndLine(dialogId, hasResult, static_cast<long long>(result)));
}

void TranscriptText(int dialogId, int controlId, const std::string& text) {
    if (!Wanted()) return;
    Write(TextLine(dialogId, controlId, AnsiToUtf8(text)));
}

void TranscriptExec(const std::string& command, UINT result) {
    if (!Wanted()) return;
    Write(ExecLine(AnsiToUtf8(command), result));
}

void TranscriptBrowse(const std::string& title, const std::string& answer) {
    if (!Wanted()) return;
    Write(BrowseLine(AnsiToUtf8(title), AnsiToUtf8(answer)));
}

// The live vector, not a copy: later events and a reset change what the caller sees.
const std::vector<std::string>& TranscriptLines() { return lines; }

void KeepTranscriptLines(bool keep) { keepLines = keep; }

}  // namespace winhost
