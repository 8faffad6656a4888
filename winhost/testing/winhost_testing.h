// What tests may ask of winhost beyond the Win32 calls: a fresh machine and
// injected faults. Only test programs include this header.
#ifndef WINHOST_TESTING_H
#define WINHOST_TESTING_H

#include <functional>
#include <string>
#include <vector>

#include "win32.h"

namespace winhost::testing {

// Forgets all per-process state (the loaded machine, open handles, current
// folders, atoms, loaded modules) so that the next call starts on the machine
// named by WINHOST_MACHINE.
void ResetProcess();

// Loads the machine named by WINHOST_MACHINE, creating its default files;
// answers its host folder.
std::string EnsureMachine();

// The host path of a Windows path on the current machine ("" when it does not
// resolve). The last component need not exist.
std::string HostPath(const char* windowsPath);

// How many host folder listings this process has read so far: what a file
// call costs in listings is the difference around it.
unsigned long FolderListingsRead();

// The Nth GlobalAlloc from now on (1 = the next one) fails; 0 turns it off.
void FailAllocation(int nth);

// The Nth read of registry.reg from now on (1 = the next one) fails as a
// failing disk would; 0 turns it off, and so does a process reset.
void FailRegistryRead(int nth);

// Every GlobalAlloc of exactly this many bytes fails from now on, whatever
// its place in the order; 0 turns it off.
void FailAllocationsOfSize(SIZE_T bytes);

// GetTickCount runs factor times faster than the host's clock from now on
// (1 = real time), going on from the count it has reached; a process reset
// puts it back to real time. Sleep, timers and file times are not affected.
void RunClockFaster(unsigned factor);
// GetTickCount answers `ticks` and stands still until the next call, a
// RunClockFaster (which goes on from there) or a process reset.
void HoldTickCount(DWORD ticks);

// Registry access faults, kept in registry.reg as comment lines that plain
// REGEDIT4 readers skip. `key` is a full key name such as
// "HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID".
enum class KeyFault { Unreadable, ReadOnly, NotDeletable };
void SetKeyFault(const std::string& key, KeyFault fault);
void SetValueNotDeletable(const std::string& key, const std::string& valueName);

// The user at the keyboard, scripted: the same lines as a WINHOST_INPUT file
// ("box yes", "type 101 C:\\Kovalt", "click 1", "browse D:\\Tools",
// "wait-meter 5"), appended to what is still unused. Once a test has called
// these, a process reset gives a scripted user without lines (never the
// terminal): every prompt then gets its default button.
struct UserWait {
    enum class Kind { Dialog, Box, Browser, Drain } kind;
    HWND window;          // the dialog, box or browser waiting; null for a drain
    int dialogId;         // the waiting dialog's resource id
    std::string caption;  // a box's caption, the browser's title
    std::string text;     // a box's text
};
void ScriptUser(const std::vector<std::string>& lines);
// A callback step: it runs at the next wait of any kind and answers a script
// line to act on at that wait, or "" to act on nothing.
void ScriptUserCallback(std::function<std::string(const UserWait&)> callback);

// The user at a terminal of `rows` x `columns` held in memory: the terminal
// user draws there as on a real one and, each time it waits for a key, shows
// the screen to `typist`, whose answer is typed as a terminal sends it
// ("\x1b" "b" is Alt+B, "\x0c" Ctrl-L, UTF-8 for other characters). A long
// run of empty answers ends the terminal's input, so that a test that waits
// for something never shown ends. Each line of `looks` marks its cell of
// `lines`: 'u' underlined, 'r' reverse, 'b' bold, ' ' plain (the first that
// applies).
struct TerminalScreen {
    std::vector<std::string> lines;  // UTF-8
    std::vector<std::string> looks;  // one byte per cell
    std::string written;             // what was sent to the terminal since the last wait
    std::string Text() const;        // the lines joined with line feeds
};
void TerminalUser(int rows, int columns, std::function<std::string(const TerminalScreen&)> typist);

// What the user saw: the transcript lines of this process, and the host path
// of the last snapshot written ("" when none).
std::vector<std::string> Transcript();
std::string LastSnapshot();

// Dialogs from template bytes that carry a resource id for the transcript and
// the snapshots, as DialogBoxParamA and CreateDialogParamA give them.
INT_PTR DialogBoxWithId(int resourceId, const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param);
HWND CreateDialogWithId(int resourceId, const void* dialogTemplate, HWND owner, DLGPROC procedure, LPARAM param);

}  // namespace winhost::testing

#endif
