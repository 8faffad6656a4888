// The modal loop that dialogs, message boxes and the folder browser run, and
// the disabling of the windows that wait meanwhile.
#include <cstdio>
#include <cstdlib>

#include "dialogs.h"
#include "message_queue.h"
#include "snapshots.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {

namespace {

// A user with nothing to give waits for timers at most this long per turn.
constexpr long kIdleWait = 50;

// The exit code of a program that waits for an answer nobody can give, as
// that of a program ended from the task list.
constexpr int kUnanswerableExit = 1;

}  // namespace

void OwnerDisabler::Disable(HWND window) {
    if (window == nullptr || !IsWindowEnabled(window)) return;
    EnableWindow(window, FALSE);
    disabled.push_back(window);
}

void OwnerDisabler::DisableAllTopLevel(HWND except) {
    for (HWND window : TopLevelWindows()) {
        if (window != except && IsWindowVisible(window)) Disable(window);
    }
}

void OwnerDisabler::Restore() {
    for (HWND window : disabled) {
        if (FindWindowRecord(window) != nullptr) EnableWindow(window, TRUE);
    }
    disabled.clear();
}

// When no message, no timer and no user can move the dialog on, it gets
// Cancel once, as the user's Escape gives it, and its own procedure decides
// what that means. A dialog still waiting after that can never end: the
// program ends there, as a hung one would be ended, rather than be handed an
// end code it never chose.
//
// Each time the dialog's queue runs dry after messages, its owner hears
// WM_ENTERIDLE first, as on Windows; an owner may end the dialog there.
void RunModalLoop(HWND dialog, const std::function<bool()>& userTurn) {
    ModalStack().push_back(dialog);
    bool cancelGiven = false;
    bool idleTold = false;
    for (;;) {
        Window* window = FindWindowRecord(dialog);
        if (window == nullptr || window->dialog == nullptr || window->dialog->ended) break;
        MSG msg;
        if (TakeMessage(msg, nullptr, 0, 0, true)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            if (!IsDialogMessageA(dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            idleTold = false;
            continue;
        }
        if (HWND owner = GetWindow(dialog, GW_OWNER); owner != nullptr && !idleTold) {
            idleTold = true;
            SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
            continue;
        }
        TakePendingSnapshots();
        if (userTurn()) continue;
        if (WaitForTimer(kIdleWait)) continue;
        if (!cancelGiven) {
            cancelGiven = true;
            std::fprintf(stderr, "winhost: nobody can answer dialog %d; it gets Cancel\n", window->dialog->resourceId);
            PressKey(dialog, VK_ESCAPE);
            continue;
        }
        std::fprintf(stderr, "winhost: nobody can answer dialog %d, and Cancel did not end it; the program ends\n",
                     window->dialog->resourceId);
        std::fflush(nullptr);
        std::exit(kUnanswerableExit);
    }
    auto& stack = ModalStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (*it == dialog) {
            stack.erase(std::next(it).base());
            break;
        }
    }
}

}  // namespace winhost
