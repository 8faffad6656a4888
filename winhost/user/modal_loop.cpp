// The modal loop that dialogs, message boxes and the folder browser run, and
// the disabling of the windows that wait meanwhile.
#include <cstdio>

#include "dialogs.h"
#include "message_queue.h"
#include "snapshots.h"
#include "window_manager.h"

namespace winhost {

namespace {

// A user with nothing to give waits for timers at most this long per turn.
constexpr long kIdleWait = 50;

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

void RunModalLoop(HWND dialog, const std::function<bool()>& userTurn) {
    ModalStack().push_back(dialog);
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
            continue;
        }
        TakePendingSnapshots();
        if (userTurn()) continue;
        if (WaitForTimer(kIdleWait)) continue;
        std::fprintf(stderr, "winhost: nobody can answer dialog %d; it ends with IDCANCEL\n",
                     window->dialog->resourceId);
        EndDialog(dialog, IDCANCEL);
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
