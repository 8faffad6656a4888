// Windows and their messages: creation and destruction, sent and posted
// messages, paint and timers in the queue, window fields and extra bytes.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

// A window procedure is a plain function that gets no pointer to the test, so what it hears is
// kept here. SetUp empties it for each test, and tests empty it again to drop the messages of
// creation.
std::vector<std::string> heard;

// Writes down the messages the tests look at, in order of arrival. WM_USER + 1 and WM_TIMER are
// answered here; the others go on to DefWindowProcA, recorded or not.
LRESULT RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    char name[32] = "";
    // These two messages carry no title of their own, so it is read from the window, which still
    // has its text even at WM_NCDESTROY.
    if (message == WM_DESTROY || message == WM_NCDESTROY) GetWindowTextA(window, name, sizeof name);
    switch (message) {
    case WM_NCCREATE: heard.push_back("nccreate"); break;
    // The structure behind lParam is there only during the message, so the title is copied into
    // the record. It must not be null, as it is joined to a string.
    case WM_CREATE: heard.push_back(std::string("create ") + reinterpret_cast<CREATESTRUCTA*>(lParam)->lpszName); break;
    case WM_DESTROY: heard.push_back(std::string("destroy ") + name); break;
    case WM_NCDESTROY: heard.push_back(std::string("ncdestroy ") + name); break;
    case WM_SHOWWINDOW: heard.push_back("show " + std::to_string(wParam)); break;
    case WM_ENABLE: heard.push_back("enable " + std::to_string(wParam)); break;
    // The doubled answer shows that the result travels back to the caller: 21 sent gives 42.
    case WM_USER + 1: heard.push_back("user " + std::to_string(wParam)); return static_cast<LRESULT>(wParam * 2);
    case WM_TIMER: heard.push_back("timer " + std::to_string(wParam)); return 0;
    default: break;
    }
    // The default handling is needed, not just polite: it lets WM_NCCREATE succeed, without which
    // there is no window, and it validates a window on WM_PAINT.
    return DefWindowProcA(window, message, wParam, lParam);
}

class WindowMessages : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        heard.clear();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = RecordingProcedure;
        // Offsets 0 to 15 are valid, so the last LONG begins at 12 and the last LONG_PTR at 8; the
        // test of the extra bytes relies on this size.
        windowClass.cbWndExtra = 16;
        windowClass.lpszClassName = "Recorder";
        // A fatal failure in SetUp keeps the test's body from running without its class.
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }
    // Asks for "recorder" where "Recorder" was registered, so every window made here also relies
    // on class names matching without case. By default the window is top-level and hidden; a child
    // needs both WS_CHILD and a parent.
    HWND Make(const char* title, DWORD style = WS_POPUP, HWND parent = nullptr) {
        return CreateWindowExA(0, "recorder", title, style, 10, 20, 200, 100, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(WindowMessages, CreationAndDestructionArriveInWindowsOrder) {
    HWND parent = Make("parent");
    HWND child = Make("child", WS_CHILD | WS_VISIBLE, parent);
    ASSERT_NE(child, nullptr);
    // Drops what creation recorded. WM_DESTROY then goes from the parent down, and WM_NCDESTROY
    // comes from the child up.
    heard.clear();
    EXPECT_TRUE(DestroyWindow(parent));
    EXPECT_EQ(heard, (std::vector<std::string>{"destroy parent", "destroy child", "ncdestroy child",
                                               "ncdestroy parent"}));
    EXPECT_FALSE(IsWindow(child));
    // A live window would answer 2 here; a destroyed one gives 0 and the error.
    EXPECT_EQ(SendMessageA(parent, WM_USER + 1, 1, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

// Only the handle of a window that lives names one: not a destroyed
// window's, not one beside or beyond a real handle, not a made-up number.
TEST_F(WindowMessages, OnlyLiveWindowsHandlesNameWindows) {
    HWND first = Make("first");
    HWND gone = Make("gone");
    HWND last = Make("last");
    ASSERT_TRUE(DestroyWindow(gone));
    // As numbers, handles can be shifted to make near misses. The one "beyond the last" adds the
    // distance from the destroyed window's handle to the last one, so with handles 8 apart it
    // tries 8 past the last.
    const uintptr_t lastNumber = reinterpret_cast<uintptr_t>(last);
    const struct {
        const char* label;
        HWND handle;
        BOOL names;
    } cases[] = {
        {"first", first, TRUE},
        {"last", last, TRUE},
        {"destroyed", gone, FALSE},
        {"beside the last", reinterpret_cast<HWND>(lastNumber + 1), FALSE},
        {"just below the last", reinterpret_cast<HWND>(lastNumber - 1), FALSE},
        {"beyond the last", reinterpret_cast<HWND>(lastNumber + (lastNumber - reinterpret_cast<uintptr_t>(gone))), FALSE},
        {"null", nullptr, FALSE},
        {"all bits", reinterpret_cast<HWND>(~static_cast<uintptr_t>(0)), FALSE},
        {"small number", reinterpret_cast<HWND>(static_cast<uintptr_t>(4)), FALSE},
    };
    for (const auto& test : cases) EXPECT_EQ(IsWindow(test.handle), test.names) << test.label;
}

TEST_F(WindowMessages, CreationSendsNcCreateThenCreateWithTheTitle) {
    Make("first");
    // Guards the two indexes below; more messages may follow these.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_EQ(heard[0], "nccreate");
    EXPECT_EQ(heard[1], "create first");
}

TEST_F(WindowMessages, UnknownClassIsRefused) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // The same name in other case as SetUp registered, so it counts as a duplicate.
    WNDCLASSA again{};
    again.lpfnWndProc = RecordingProcedure;
    again.lpszClassName = "RECORDER";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(WindowMessages, SendRunsAtOncePostWaitsForTheQueue) {
    HWND window = Make("w");
    heard.clear();
    // Posted first but not heard first: the send below calls the procedure directly and leaves the
    // queue alone, so only "user 21" is recorded until the posted message is dispatched.
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 1, 0));
    EXPECT_EQ(SendMessageA(window, WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(heard, (std::vector<std::string>{"user 21"}));

    MSG msg;
    // PM_NOREMOVE leaves the message in the queue, the timer filter then passes it by, and the
    // third look takes it out.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    // Dispatching answers what the procedure returned, 1 * 2.
    EXPECT_EQ(DispatchMessageA(&msg), 2);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(heard.back(), "user 1");
}

TEST_F(WindowMessages, PaintComesAfterPostedMessagesUntilValidated) {
    HWND window = Make("w");
    ShowWindow(window, SW_SHOW);
    PostMessageA(window, WM_USER + 1, 5, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    // The window has owed a paint since it was shown, but WM_PAINT is given only once no posted
    // message waits.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
    DispatchMessageA(&msg);  // DefWindowProc validates
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    // A validated window owes nothing until part of it is invalidated again.
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// A window owed a paint gets it only while it and every window above it
// are visible; among several, the parent comes before its children and an
// earlier child's tree before a later child, and a filter picks its window.
TEST_F(WindowMessages, PaintGoesToTheFirstVisibleWindowOwedOneInTreeOrder) {
    HWND top = Make("top");
    HWND hidden = Make("hidden", WS_CHILD, top);
    HWND under = Make("under", WS_CHILD | WS_VISIBLE, hidden);
    HWND later = Make("later", WS_CHILD | WS_VISIBLE, top);
    ShowWindow(top, SW_SHOW);
    // Answers the window whose paint would come next, or null when none is due. It only looks, so
    // asking changes nothing and can be repeated between steps.
    auto owed = [](HWND filter) {
        MSG msg;
        return PeekMessageA(&msg, filter, WM_PAINT, WM_PAINT, PM_NOREMOVE) ? msg.hwnd : nullptr;
    };
    // Clears the paints owed from creation and showing, so that each one below comes from a step
    // of the test.
    for (HWND window : {top, hidden, under, later}) ValidateRect(window, nullptr);
    EXPECT_EQ(owed(nullptr), nullptr);
    InvalidateRect(under, nullptr, FALSE);
    EXPECT_EQ(owed(nullptr), nullptr) << "under a hidden window";
    InvalidateRect(later, nullptr, FALSE);
    EXPECT_EQ(owed(nullptr), later);
    // Showing this window brings the paint still owed to "under" into reach. The window itself is
    // validated next, as its own paint would come before its child's.
    ShowWindow(hidden, SW_SHOWNA);
    ValidateRect(hidden, nullptr);
    EXPECT_EQ(owed(nullptr), under) << "an earlier child's tree first";
    EXPECT_EQ(owed(later), later);
    // With the children validated, only the top window is left owing a paint. Hiding it at the end
    // holds that paint back, though nothing validated it.
    InvalidateRect(top, nullptr, FALSE);
    ValidateRect(under, nullptr);
    ValidateRect(later, nullptr);
    EXPECT_EQ(owed(nullptr), top);
    ShowWindow(top, SW_HIDE);
    EXPECT_EQ(owed(nullptr), nullptr);
}

// ShowWindow answers whether the window was visible before, not whether it succeeded, so hiding a
// hidden window gives FALSE. A command that changes nothing must leave the record empty.
TEST_F(WindowMessages, ShowWindowSendsShowWindowOnlyOnChange) {
    struct Case {
        int command;
        bool visibleBefore;
        std::vector<std::string> expected;
        BOOL answer;
    };
    const Case cases[] = {
        {SW_SHOW, false, {"show 1"}, FALSE},
        {SW_HIDE, true, {"show 0"}, TRUE},
        {SW_SHOW, true, {}, TRUE},
        {SW_HIDE, false, {}, FALSE},
    };
    for (const Case& c : cases) {
        // The window gets its starting state from its style, and the record is emptied afterwards,
        // so only messages of the command itself are compared.
        HWND window = Make("w", c.visibleBefore ? WS_POPUP | WS_VISIBLE : WS_POPUP);
        heard.clear();
        EXPECT_EQ(ShowWindow(window, c.command), c.answer) << c.command;
        EXPECT_EQ(heard, c.expected) << c.command << " " << c.visibleBefore;
        EXPECT_EQ(IsWindowVisible(window) != FALSE, c.command != SW_HIDE);
    }
}

TEST_F(WindowMessages, EnableWindowSendsEnableAndAnswersTheOldState) {
    HWND window = Make("w");
    // The answer is whether the window was disabled before: FALSE at first, then TRUE for the
    // second disabling and for the enabling.
    EXPECT_FALSE(EnableWindow(window, FALSE));
    EXPECT_FALSE(IsWindowEnabled(window));
    EXPECT_TRUE(EnableWindow(window, FALSE));
    EXPECT_TRUE(EnableWindow(window, TRUE));
    EXPECT_EQ(heard.back(), "enable 1");
    // Two calls disabled the window but only the first changed it, so one message is expected.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "enable 0"), 1);
}

TEST_F(WindowMessages, ExtraBytesAndFieldsReadBackAtTheirWidths) {
    HWND window = Make("w");
    // A write answers the value it replaces; 0 here, as the extra bytes start at zero.
    EXPECT_EQ(SetWindowLongA(window, 4, 0x12345678), 0);
    EXPECT_EQ(GetWindowLongA(window, 4), 0x12345678);
    EXPECT_EQ(SetWindowLongA(window, 4, -1), 0x12345678);
    EXPECT_EQ(GetWindowLongA(window, 4), -1);
    SetWindowLongPtrA(window, 8, static_cast<LONG_PTR>(0x1122334455667788LL));
    EXPECT_EQ(GetWindowLongPtrA(window, 8), static_cast<LONG_PTR>(0x1122334455667788LL));
    // The eight bytes written at 8 reach to 15, and in little-endian order the upper half lies at
    // 12.
    EXPECT_EQ(GetWindowLongA(window, 12), 0x11223344);

    // 0 is also a value a field can hold, so only the error code, cleared first, tells a refusal.
    // A LONG at 13 would end at 17 and a LONG_PTR at 12 would end at 20, both past the 16 bytes.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(window, 13), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrA(window, 12), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    SetLastError(0);
    // The procedure's address does not fit a LONG, so the narrow call refuses this field and only
    // the LongPtr one reads it.
    EXPECT_EQ(GetWindowLongA(window, GWL_WNDPROC), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProcedure));

    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), static_cast<DWORD>(WS_POPUP));
    SetWindowLongPtrA(window, GWLP_USERDATA, 77);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 77);
}

TEST_F(WindowMessages, WindowTextIsCutToTheBuffer) {
    HWND window = Make("Kovalt Setup");
    char text[6];
    // Six bytes hold five characters and the NUL, and the NUL is not counted in the answer. The
    // length call below still gives the whole title's 12.
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 5);
    EXPECT_STREQ(text, "Koval");
    EXPECT_EQ(GetWindowTextLengthA(window), 12);
    SetWindowTextA(window, "");
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

TEST_F(WindowMessages, FindWindowMatchesClassWithoutCaseAndTitleExactly) {
    HWND window = Make("Kovalt");
    EXPECT_EQ(FindWindowA("RECORDER", nullptr), window);
    EXPECT_EQ(FindWindowA(nullptr, "Kovalt"), window);
    EXPECT_EQ(FindWindowA("recorder", "kovalt"), nullptr);
    EXPECT_EQ(FindWindowA("KovaltWClass", nullptr), nullptr);
    Make("child", WS_CHILD, window);
    // Only top-level windows are searched, so a child is not found even by its exact title.
    EXPECT_EQ(FindWindowA(nullptr, "child"), nullptr);
    DestroyWindow(window);
    EXPECT_EQ(FindWindowA("Recorder", nullptr), nullptr);
}

TEST_F(WindowMessages, ScreenSizeComesFromTheMachine) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // The change must show in the next call, so the size cannot be one remembered from the first
    // reading.
    SetMachineSetting("machine", "screen", "800x600");
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

// A timer procedure gets no pointer of the caller's, so its calls are counted here; the test sets
// the count to 0 before it starts the timer.
int timerProcedureCalls = 0;
void CountingTimer(HWND, UINT, UINT_PTR, DWORD) { ++timerProcedureCalls; }

TEST_F(WindowMessages, TimersReachCodeThatPumpsWhileItWaits) {
    HWND window = Make("w");
    ASSERT_NE(SetTimer(window, 7, 20, nullptr), 0u);
    timerProcedureCalls = 0;
    // Without a window the id passed in is not used; the one answered names the timer and is
    // needed to end it.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 10, CountingTimer);
    ASSERT_NE(threadTimer, 0u);
    auto start = std::chrono::steady_clock::now();
    bool windowTimer = false;
    // Runs until both timers have been seen, with five seconds as the limit so that a timer that
    // never comes fails the test instead of hanging it.
    while ((!windowTimer || timerProcedureCalls == 0) && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER && msg.hwnd == window) windowTimer = true;
            // Dispatching is what calls CountingTimer for the one timer and has the window's
            // procedure record "timer 7" for the other; taking the messages out would do neither.
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(windowTimer);
    EXPECT_GT(timerProcedureCalls, 0);
    EXPECT_NE(std::find(heard.begin(), heard.end(), "timer 7"), heard.end());
    EXPECT_TRUE(KillTimer(window, 7));
    // The timer is already gone, so ending it again answers FALSE.
    EXPECT_FALSE(KillTimer(window, 7));
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

TEST_F(WindowMessages, GetMessageEndsAtQuit) {
    HWND window = Make("w");
    PostMessageA(window, WM_USER + 1, 3, 0);
    PostQuitMessage(9);
    MSG msg;
    // The message posted before the quit is still delivered first. GetMessageA answers FALSE only
    // for WM_QUIT, whose wParam carries the exit code given to PostQuitMessage.
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    DispatchMessageA(&msg);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 9u);
}

}  // namespace
