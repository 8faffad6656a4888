// The thread's message queue: SendMessageA calls the procedure at once,
// PostMessageA queues; PeekMessageA and GetMessageA deliver posted messages,
// then WM_QUIT, then WM_PAINT for invalid windows, then WM_TIMER. When a
// drain finds the queue empty, the user may act.
#include "message_queue.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <thread>

#include "machine.h"
#include "snapshots.h"
#include "user_input.h"
#include "window_manager.h"

namespace winhost {

namespace {

struct Timer {
    HWND window;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC procedure;
    std::chrono::steady_clock::time_point due;
};

constexpr UINT kMinimumElapse = 10;
constexpr UINT_PTR kFirstThreadTimer = 0x7FF0;

std::deque<MSG> posted;
std::vector<Timer> timers;
bool quitPosted = false;
int quitCode = 0;
UINT_PTR nextThreadTimer = kFirstThreadTimer;
int userTurns = 0;  // nesting of user turns inside drains

void ResetQueue() {
    posted.clear();
    timers.clear();
    quitPosted = false;
    quitCode = 0;
    nextThreadTimer = kFirstThreadTimer;
    userTurns = 0;
}

struct RegisterQueueReset {
    RegisterQueueReset() { RegisterResetHook(ResetQueue); }
} registerQueueReset;

DWORD Now() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    if (filterMin == 0 && filterMax == 0) return true;
    return message >= filterMin && message <= filterMax;
}

// hwnd null: every message of the thread; (HWND)-1: thread messages only.
bool ForWindow(HWND target, HWND filter) {
    if (filter == nullptr) return true;
    if (filter == reinterpret_cast<HWND>(-1)) return target == nullptr;
    return target == filter;
}

// The first window of the tree under `window`, the window before its
// children, that is owed a paint, is visible and passes the filter. Every
// window under a hidden one is hidden too. The queue is asked after every
// member the setup extracts, so the tree is walked in place rather than
// listed first.
Window* OwedPaint(Window* window, HWND filter) {
    if ((window->style & WS_VISIBLE) == 0) return nullptr;
    if (window->needsPaint && ForWindow(window->handle, filter)) return window;
    for (HWND child : window->children) {
        Window* record = FindWindowRecord(child);
        if (record == nullptr) continue;
        if (Window* owed = OwedPaint(record, filter)) return owed;
    }
    return nullptr;
}

bool FindPaint(MSG& msg, HWND filter) {
    for (Window* top = NextTopLevel(nullptr); top != nullptr; top = NextTopLevel(top)) {
        Window* owed = OwedPaint(top, filter);
        if (owed == nullptr) continue;
        msg = MSG{owed->handle, WM_PAINT, 0, 0, Now(), POINT{0, 0}};
        return true;
    }
    return false;
}

}  // namespace

bool TakeMessage(MSG& msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    for (auto it = posted.begin(); it != posted.end(); ++it) {
        if (!ForWindow(it->hwnd, filter) || !InRange(it->message, filterMin, filterMax)) continue;
        msg = *it;
        if (remove) posted.erase(it);
        return true;
    }
    if (quitPosted && (filter == nullptr || filter == reinterpret_cast<HWND>(-1)) &&
        InRange(WM_QUIT, filterMin, filterMax)) {
        msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, Now(), POINT{0, 0}};
        if (remove) quitPosted = false;
        return true;
    }
    if (InRange(WM_PAINT, filterMin, filterMax) && FindPaint(msg, filter)) return true;
    if (InRange(WM_TIMER, filterMin, filterMax)) {
        auto now = std::chrono::steady_clock::now();
        for (Timer& timer : timers) {
            if (timer.due > now || !ForWindow(timer.window, filter)) continue;
            msg = MSG{timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), Now(),
                      POINT{0, 0}};
            if (remove) timer.due = now + std::chrono::milliseconds(timer.elapse);
            return true;
        }
    }
    return false;
}

long MillisecondsToNextTimer() {
    if (timers.empty()) return -1;
    auto now = std::chrono::steady_clock::now();
    long best = -1;
    for (const Timer& timer : timers) {
        long wait = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(timer.due - now).count());
        if (wait < 0) wait = 0;
        if (best < 0 || wait < best) best = wait;
    }
    return best;
}

bool WaitForTimer(long limit) {
    long wait = MillisecondsToNextTimer();
    if (wait < 0) return false;
    if (limit >= 0 && wait > limit) wait = limit;
    if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return true;
}

void KillTimersOf(HWND window) {
    std::erase_if(timers, [window](const Timer& timer) { return timer.window == window; });
}

void RemovePostedMessagesOf(HWND window) {
    std::erase_if(posted, [window](const MSG& msg) { return msg.hwnd == window; });
}

}  // namespace winhost

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    winhost::Window* record = winhost::WindowOrError(window);
    if (record == nullptr) return 0;
    return winhost::CallProcedure(record, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (procedure == nullptr) return 0;
    return procedure(window, message, wParam, lParam);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && winhost::WindowOrError(window) == nullptr) return FALSE;
    winhost::posted.push_back(MSG{window, message, wParam, lParam, winhost::Now(), POINT{0, 0}});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    winhost::quitPosted = true;
    winhost::quitCode = exitCode;
}

BOOL PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    if (msg == nullptr) return FALSE;
    bool remove = (removeMessage & PM_REMOVE) != 0;
    if (winhost::TakeMessage(*msg, window, filterMin, filterMax, remove)) return TRUE;
    // The queue is empty: the screen is up to date, and the user may act.
    if (winhost::userTurns > 0) return FALSE;
    ++winhost::userTurns;
    winhost::TakePendingSnapshots();
    bool acted = winhost::CurrentUser().OnDrain();
    --winhost::userTurns;
    if (acted && winhost::TakeMessage(*msg, window, filterMin, filterMax, remove)) return TRUE;
    return FALSE;
}

// Answers 0 for WM_QUIT, -1 for an invalid window, else nonzero. When nothing
// can ever come (no timer runs and the user has nothing to give) the loop is
// told to end with WM_QUIT, where Windows would wait for ever.
BOOL GetMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax) {
    if (msg == nullptr) return -1;
    if (window != nullptr && window != reinterpret_cast<HWND>(-1) && winhost::WindowOrError(window) == nullptr) {
        return -1;
    }
    for (;;) {
        if (winhost::TakeMessage(*msg, window, filterMin, filterMax, true)) return msg->message != WM_QUIT;
        winhost::TakePendingSnapshots();
        if (winhost::CurrentUser().OnDrain()) continue;
        if (winhost::WaitForTimer(-1)) continue;
        std::fputs("winhost: the program waits for a message that nothing can send; ending its loop\n", stderr);
        PostQuitMessage(0);
    }
}

// Keys that make characters become WM_CHAR; there is no shift state, so
// letters come out as capitals, as the virtual-key codes are.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
    WPARAM key = msg->wParam;
    bool character = key == VK_RETURN || key == VK_ESCAPE || key == VK_BACK || key == VK_TAB || key == VK_SPACE ||
                     (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
    if (!character) return FALSE;
    winhost::posted.push_front(MSG{msg->hwnd, WM_CHAR, key, msg->lParam, msg->time, msg->pt});
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (msg == nullptr) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, winhost::Now());
        return 0;
    }
    if (msg->hwnd == nullptr) return 0;
    winhost::Window* record = winhost::WindowOrError(msg->hwnd);
    if (record == nullptr) return 0;
    return winhost::CallProcedure(record, msg->message, msg->wParam, msg->lParam);
}

// Answers the timer's id (a new one when the window is null), 0 on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
    if (window != nullptr && winhost::WindowOrError(window) == nullptr) return 0;
    if (elapse < winhost::kMinimumElapse) elapse = winhost::kMinimumElapse;
    if (window == nullptr) id = winhost::nextThreadTimer++;
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(elapse);
    for (winhost::Timer& timer : winhost::timers) {
        if (timer.window == window && timer.id == id) {
            timer.elapse = elapse;
            timer.procedure = timerProc;
            timer.due = due;
            return window == nullptr ? id : 1;
        }
    }
    winhost::timers.push_back(winhost::Timer{window, id, elapse, timerProc, due});
    return window == nullptr ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    size_t before = winhost::timers.size();
    std::erase_if(winhost::timers,
                  [window, id](const winhost::Timer& timer) { return timer.window == window && timer.id == id; });
    if (winhost::timers.size() == before) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}
