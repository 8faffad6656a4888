// The pilot: starts SETUP.EXE, plays a WINHOST_INPUT script against its real
// windows and writes the transcript that winhost would write, as far as it
// can be seen from outside the setup's process.
//
//     pilot.exe SCRIPT TRANSCRIPT SETUP.EXE [ARGUMENTS...]
//
// It ends when the setup ends and passes on its exit code (1 when it had to
// end a setup that no longer moved). Seen from outside, a transcript lacks:
// a dialog end's "result" (EndDialog's value stays inside the setup), the
// "exec" lines (WinExec is not a window), and of a box's style the icon and
// MB_TASKMODAL (its buttons, default button and MB_TOPMOST show). A control
// text is read whenever the pilot looks, every few milliseconds and when the
// window manager reports a change of it, so texts that the setup replaces
// faster than that (the progress window's file names) may be missed. The
// Meter is read from its window's extra bytes and counts for `wait-meter`
// once the progress window has named a file: before that it shows the
// position it was created with, which winhost's scripted user never meets.
#include <windows.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>

#include "remote_actions.h"
#include "resource.h"
#include "script_lines.h"
#include "setup_windows.h"
#include "transcript_lines.h"

namespace {

constexpr DWORD kPollMs = 5;
// A setup that shows nothing new for this long is ended.
constexpr DWORD kStillTimeoutMs = 120000;

struct Seen {
    WindowKind kind = WindowKind::Other;
    int dialogId = 0;
    std::map<int, std::string> texts;  // the texts last seen, by control id
    bool answered = false;             // boxes and browsers: answered once
    int defaultTurns = 0;
};

enum class Readiness { Ready, Held, Exhausted };

struct Pilot {
    std::deque<ScriptStep> steps;
    std::string scriptName;
    int warned = -1;
    PROCESS_INFORMATION process = {};
    std::map<HWND, Seen> seen;
    std::map<int, std::map<int, std::string>> templates;
    DWORD lastChange = 0;
};

Pilot pilot;

void Report(const ScriptStep& step, const char* why) {
    std::fprintf(stderr, "pilot: %s line %d \"%s\": %s\n", pilot.scriptName.c_str(), step.number, step.line.c_str(),
                 why);
}

void Misfit(const char* why) {
    const ScriptStep& step = pilot.steps.front();
    if (step.number == pilot.warned) return;
    pilot.warned = step.number;
    Report(step, why);
}

// The Meter shows its initial position until the setup sets its range, which
// it does before the first file is named: a Meter counts from then on.
int HighestMeterPosition() {
    int highest = -1;
    for (auto& [window, seen] : pilot.seen) {
        if (seen.kind != WindowKind::ProgressWindow || seen.texts[ID_CURFILE].empty()) continue;
        if (MeterPosition(window) > highest) highest = MeterPosition(window);
    }
    return highest;
}

// Passes reached wait-meter lines until an action line is in front.
Readiness Prepare() {
    while (!pilot.steps.empty()) {
        const ScriptStep& step = pilot.steps.front();
        if (step.verb != StepVerb::WaitMeter) return Readiness::Ready;
        if (HighestMeterPosition() < step.id) return Readiness::Held;
        pilot.steps.pop_front();
    }
    return Readiness::Exhausted;
}

void CheckTexts(HWND window, Seen& seen) {
    for (auto& [id, last] : seen.texts) {
        HWND control = GetDlgItem(window, id);
        if (control == nullptr) continue;
        std::string text;
        if (!ControlText(control, text) || text == last) continue;
        // A window on its way out reads empty: only a text read while the
        // dialog still shows counts.
        if (!IsWindow(control) || !IsWindowVisible(window)) continue;
        last = text;
        TranscriptText(seen.dialogId, id, text);
    }
}

int OwnerId(HWND box) {
    auto found = pilot.seen.find(GetWindow(box, GW_OWNER));
    return found == pilot.seen.end() || found->second.dialogId == 0 ? -1 : found->second.dialogId;
}

void AnswerBox(HWND box, Seen& seen) {
    BoxView view = ReadBox(box);
    int answer = view.defaultButton;
    bool unscripted = true;
    if (Prepare() == Readiness::Ready) {
        const ScriptStep& step = pilot.steps.front();
        int wanted = AnswerId(step.text);
        bool present = false;
        for (int button : view.buttons) present = present || button == wanted;
        if (step.verb != StepVerb::Box) {
            Misfit("the program shows a message box");
        } else if (!present) {
            Misfit("the message box has no such button");
            pilot.steps.pop_front();
        } else {
            answer = wanted;
            unscripted = false;
            pilot.steps.pop_front();
        }
    }
    seen.answered = true;
    TranscriptBox(OwnerId(box), view.caption, view.text, view.styles, AnswerName(answer), unscripted);
    ClickControl(box, answer);
    WaitUntilTaken(box);
}

void AnswerBrowser(HWND browser, Seen& seen) {
    std::string answer = "cancel";
    if (Prepare() == Readiness::Ready) {
        const ScriptStep& step = pilot.steps.front();
        if (step.verb != StepVerb::Browse) {
            Misfit("the program shows the folder browser");
        } else {
            if (step.text != "cancel" && SelectInBrowser(browser, pilot.process.hProcess, step.text)) answer = step.text;
            pilot.steps.pop_front();
        }
    }
    seen.answered = true;
    TranscriptBrowse(BrowserTitle(browser), answer);
    ClickControl(browser, answer == "cancel" ? IDCANCEL : IDOK);
    WaitUntilTaken(browser);
}

void Apply(HWND dialog) {
    ScriptStep step = pilot.steps.front();
    pilot.steps.pop_front();
    if (!step.hasId) {
        Report(step, "names no control");
        return;
    }
    bool found = step.verb == StepVerb::Click ? ClickControl(dialog, step.id)
                                              : TypeIntoControl(dialog, step.id, step.text);
    if (!found) Report(step, "names a control that the window does not have");
    WaitUntilTaken(dialog);
}

// The install-folder dialog without a line to act on: Enter first, then
// Escape, as a user who only wants the defaults.
void ActByDefault(HWND dialog, Seen& seen) {
    ++seen.defaultTurns;
    if (seen.defaultTurns > 2) return;
    ClickControl(dialog, seen.defaultTurns == 1 ? IDOK : IDCANCEL);
    WaitUntilTaken(dialog);
}

// A turn at a dialog. Click and type lines are taken whenever the setup
// drains its queue; the install-folder dialog waits for the user only when
// its procedure is not inside a click (a validation that waits drains the
// queue, as winhost's scripted user sees it too), and only then does a line
// that does not fit, or none, give the default answer.
void TakeDialogTurn(HWND dialog, Seen& seen) {
    Readiness readiness = Prepare();
    bool act = readiness == Readiness::Ready &&
               (pilot.steps.front().verb == StepVerb::Click || pilot.steps.front().verb == StepVerb::Type);
    if (act) {
        Apply(dialog);
        return;
    }
    if (seen.kind != WindowKind::InstallDialog || IsBusy(dialog)) return;
    if (readiness == Readiness::Ready) Misfit("the program waits in a dialog");
    ActByDefault(dialog, seen);
}

void Forget(HWND window) {
    Seen& seen = pilot.seen[window];
    if (seen.dialogId != 0) TranscriptDialogEnd(seen.dialogId);
    pilot.seen.erase(window);
    pilot.lastChange = GetTickCount();
}

// One look at the setup's windows: what went, what came, what changed, and
// then at most one action at the window in front.
void Look() {
    std::vector<HWND> windows = ProcessWindows(pilot.process.dwProcessId);
    std::vector<HWND> gone;
    for (auto& [window, seen] : pilot.seen) {
        bool present = false;
        for (HWND current : windows) present = present || current == window;
        if (!present) gone.push_back(window);
    }
    for (HWND window : gone) Forget(window);
    for (HWND window : windows) {
        auto found = pilot.seen.find(window);
        if (found != pilot.seen.end() && found->second.kind != WindowKind::Other) continue;
        Seen seen;
        seen.kind = Classify(window);
        if (seen.kind == WindowKind::InstallDialog || seen.kind == WindowKind::ProgressWindow) {
            seen.dialogId = seen.kind == WindowKind::InstallDialog ? IDD_INSTALLDIR : IDD_PROGRESS;
            seen.texts = pilot.templates[seen.dialogId];
            TranscriptDialogOpen(seen.dialogId);
        }
        if (found == pilot.seen.end() || seen.kind != WindowKind::Other) pilot.lastChange = GetTickCount();
        pilot.seen[window] = seen;
    }
    for (auto& [window, seen] : pilot.seen) {
        if (seen.dialogId != 0) CheckTexts(window, seen);
    }
    HWND install = nullptr, progress = nullptr;
    for (HWND window : windows) {
        Seen& seen = pilot.seen[window];
        if ((seen.kind == WindowKind::MessageBox || seen.kind == WindowKind::FolderBrowser) && !seen.answered) {
            if (seen.kind == WindowKind::MessageBox) AnswerBox(window, seen);
            else AnswerBrowser(window, seen);
            return;
        }
        if (seen.kind == WindowKind::InstallDialog && IsWindowEnabled(window)) install = window;
        if (seen.kind == WindowKind::ProgressWindow && IsWindowEnabled(window)) progress = window;
    }
    HWND front = install != nullptr ? install : progress;
    if (front != nullptr) TakeDialogTurn(front, pilot.seen[front]);
}

void CALLBACK OnNameChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (object != OBJID_WINDOW) return;
    auto found = pilot.seen.find(GetParent(window));
    if (found != pilot.seen.end() && found->second.dialogId != 0) CheckTexts(found->first, found->second);
}

// The command line after the first COUNT arguments, as written.
const char* TailAfter(const char* line, int count) {
    for (int argument = 0; argument <= count; ++argument) {
        while (*line == ' ' || *line == '\t') ++line;
        bool quoted = false;
        while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
            if (*line == '"') quoted = !quoted;
            ++line;
        }
    }
    while (*line == ' ' || *line == '\t') ++line;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pilot SCRIPT TRANSCRIPT SETUP.EXE [ARGUMENTS...]\n");
        return 2;
    }
    pilot.scriptName = argv[1];
    if (!ReadScript(argv[1], pilot.steps)) {
        std::fprintf(stderr, "pilot: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!OpenTranscript(argv[2])) {
        std::fprintf(stderr, "pilot: cannot write %s\n", argv[2]);
        return 2;
    }
    HMODULE program = LoadLibraryExA(argv[3], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (program == nullptr) {
        std::fprintf(stderr, "pilot: cannot read the resources of %s\n", argv[3]);
        return 2;
    }
    pilot.templates[IDD_INSTALLDIR] = TemplateTexts(program, IDD_INSTALLDIR);
    pilot.templates[IDD_PROGRESS] = TemplateTexts(program, IDD_PROGRESS);
    FreeLibrary(program);

    std::string commandLine = std::string("\"") + argv[3] + "\" " + TailAfter(GetCommandLineA(), 3);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(argv[3], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &pilot.process)) {
        std::fprintf(stderr, "pilot: cannot start %s (error %lu)\n", argv[3], GetLastError());
        return 2;
    }
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, OnNameChange,
                                         pilot.process.dwProcessId, 0, WINEVENT_OUTOFCONTEXT);
    pilot.lastChange = GetTickCount();
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(1, &pilot.process.hProcess, FALSE, kPollMs, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        if (woken == WAIT_OBJECT_0) break;
        Look();
        if (GetTickCount() - pilot.lastChange > kStillTimeoutMs) {
            std::fprintf(stderr, "pilot: the setup showed nothing new for %lu s; ending it\n", kStillTimeoutMs / 1000);
            TerminateProcess(pilot.process.hProcess, 1);
        }
    }
    if (hook != nullptr) UnhookWinEvent(hook);
    while (!pilot.seen.empty()) Forget(pilot.seen.begin()->first);
    DWORD exitCode = 1;
    GetExitCodeProcess(pilot.process.hProcess, &exitCode);
    return static_cast<int>(exitCode);
}
