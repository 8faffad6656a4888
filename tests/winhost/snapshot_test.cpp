// Snapshots: each dialog and message box is written as a PNG when shown and
// when its texts change; the pictures decode to the window's size and show
// its caption bar, face and text.
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dialog_template_writer.h"
#include "machine_fixture.h"
#include "win32.h"

namespace {

// Pixels are packed as three bytes each, rows from the top down with no padding, so the pixel at
// (x, y) starts at byte (y * width + x) * 3. In a picture 100 wide, (2, 1) starts at byte 306.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Both coordinates must lie inside the picture; a negative one would turn into a huge index
    // through the casts to size_t.
    COLORREF At(int x, int y) const {
        size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return RGB(rgb[at], rgb[at + 1], rgb[at + 2]);
    }
};

// Reads in libpng's two steps: the header, which gives the size, then the pixels. On false the
// picture may already carry a size, so its contents must not be used.
bool Decode(const std::string& path, Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // Set after the header is read, because reading it fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which counts bytes by this field. libpng then converts the pixels to 8-bit
    // RGB.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which is the layout At() computes with.
    return png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
}

// The dialog no longer exists once the modal call returns, so its procedure leaves the window
// rectangle here for the size checks.
RECT dialogRect{};

INT_PTR CALLBACK FolderProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Texts set during WM_INITDIALOG are in place before the dialog is first shown, so they
        // belong to its first picture and add none of their own.
        SetWindowTextA(dialog, "Kovalt Setup");
        SetDlgItemTextA(dialog, 101, "C:\\Program Files\\Kovalt");
        GetWindowRect(dialog, &dialogRect);
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        // MessageBoxA returns once the box is answered, so the dialog is still open behind it and
        // ends afterwards with the result 1.
        MessageBoxA(dialog, "\"Install To\" folder appears to be read-only or write protected.  Please specify a "
                            "different folder.",
                    "Kovalt Setup", MB_OK | MB_ICONERROR);
        EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

class Snapshots : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        folder = MachineFolder() + "/snapshots";
        std::filesystem::create_directories(folder);
        setenv("WINHOST_SNAPSHOTS", folder.c_str(), 1);
    }
    void TearDown() override {
        // The variable belongs to the whole process; left set, it would turn pictures on for later
        // tests that run without this fixture.
        unsetenv("WINHOST_SNAPSHOTS");
        MachineTest::TearDown();
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        // A directory is listed in no fixed order. The names start with a zero-padded number, so
        // sorting them gives the order in which the pictures were numbered.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string folder;
};

TEST_F(Snapshots, EachScreenOfADialogIsAPicture) {
    DialogTemplateWriter layout = FolderDialogTemplate();
    // The script stands in for the user: a new path for edit 101, a click on button 1, which is
    // IDOK, then OK for the box that the click brings up.
    winhost::testing::ScriptUser({"type 101 D:\\Apps\\Kovalt", "click 1", "box ok"});
    EXPECT_EQ(winhost::testing::DialogBoxWithId(100, layout.Bytes(), nullptr, FolderProcedure, 0), 1);
    // One picture for the dialog as first shown, one after the typed path changed its edit, one
    // for the box. The number runs on across windows, and closing them adds nothing.
    EXPECT_EQ(Files(), (std::vector<std::string>{"0001-dialog-100.png", "0002-dialog-100.png", "0003-box.png"}));

    Picture picture;
    ASSERT_TRUE(Decode(folder + "/0001-dialog-100.png", picture));
    EXPECT_EQ(picture.width, dialogRect.right - dialogRect.left);
    EXPECT_EQ(picture.height, dialogRect.bottom - dialogRect.top);
    EXPECT_EQ(picture.At(picture.width - 40, 8), GetSysColor(COLOR_ACTIVECAPTION));  // the caption bar
    EXPECT_EQ(picture.At(8, picture.height - 8), GetSysColor(COLOR_BTNFACE));  // the dialog's face
    int dark = 0;
    // Each comparison adds 0 or 1, so this counts black pixels. Starting at row 30 keeps the
    // caption out of the count, and the low threshold asks for drawn text without depending on
    // exact glyph shapes.
    for (int x = 0; x < picture.width; ++x) {
        for (int y = 30; y < picture.height; ++y) dark += picture.At(x, y) == RGB(0, 0, 0);
    }
    EXPECT_GT(dark, 200);  // the texts
}

TEST_F(Snapshots, NoFolderNoPictures) {
    // The folder made by SetUp is still there, so an empty listing means that nothing was written,
    // not that there was nowhere to look.
    unsetenv("WINHOST_SNAPSHOTS");
    MessageBoxA(nullptr, "text", "caption", MB_OK);
    EXPECT_TRUE(Files().empty());
    EXPECT_EQ(winhost::testing::LastSnapshot(), "");
}

}  // namespace

namespace {

// Messages from WM_USER up are a window class's own to define; here wParam carries the percentage.
constexpr UINT kSetPosition = WM_USER + 2;

// A bar that paints a centred percentage in two opaque halves, the way the
// setup's progress bar does.
LRESULT CALLBACK BarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSetPosition) {
        // The position lives in the window's extra bytes at offset 0, so the class must be
        // registered with room for a LONG there.
        SetWindowLongA(window, 0, static_cast<LONG>(wParam));
        // No background erase is asked for, since the two halves cover the whole client area.
        // UpdateWindow then paints at once, so the new position is drawn before the sender gets
        // control back.
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
    }
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    int position = GetWindowLongA(window, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", position);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // With TA_CENTER the x given to ExtTextOutA is the middle of the text, so half the client
    // width centres it.
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SIZE x;
    GetTextExtentPoint32A(dc, "X", 1, &x);
    // Multiplying first keeps the integer division from dropping everything: a client 200 wide at
    // 37 gives 7400 / 100 = 74, where 37 / 100 would be 0.
    int filled = position * client.right / 100;
    RECT left{0, 0, filled, client.bottom};
    int length = static_cast<int>(std::strlen(text));
    // ETO_OPAQUE fills the half with the background colour and ETO_CLIPPED cuts the text at its
    // edge. The same text is drawn at the same place in both halves, so a digit lying across the
    // edge changes colour there.
    ExtTextOutA(dc, client.right / 2, (client.bottom - x.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &left, text,
                static_cast<UINT>(length), nullptr);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHT));
    SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    RECT right{filled, 0, client.right, client.bottom};
    ExtTextOutA(dc, client.right / 2, (client.bottom - x.cy) / 2, ETO_OPAQUE | ETO_CLIPPED, &right, text,
                static_cast<UINT>(length), nullptr);
    EndPaint(window, &paint);
    return 0;
}

INT_PTR CALLBACK ProgressProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

TEST_F(Snapshots, ProgressWindowShowsItsBarFilledAsItPaintedItself) {
    WNDCLASSA bar{};
    bar.lpfnWndProc = BarProcedure;
    bar.cbWndExtra = 8;
    bar.lpszClassName = "Bar";
    ASSERT_NE(RegisterClassA(&bar), 0);
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 19, 188, 70, "Kovalt Setup");
    // The template asks for "bar" while the class is registered as "Bar"; window class names are
    // matched without regard to case.
    layout.Font(8, "MS Shell Dlg")
        .Item({"Static", "Installing", 103, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 6, 188, 8})
        .Item({"Static", "", 104, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 18, 188, 8})
        .Item({"bar", "", 100, WS_CHILD | WS_VISIBLE | WS_BORDER, 16, 30, 156, 12})
        .Item({"Button", "&Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 69, 48, 50, 16});
    HWND progress = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, ProgressProcedure, 0);
    ShowWindow(progress, SW_SHOW);
    // The bar and the label both change before the queue is pumped, and the single picture
    // expected below has to show the filled bar.
    SendDlgItemMessageA(progress, 100, kSetPosition, 37, 0);
    SetDlgItemTextA(progress, 104, "kovalt32.ex_");
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(Files(), (std::vector<std::string>{"0001-dialog-300.png"}));

    Picture picture;
    ASSERT_TRUE(Decode(folder + "/0001-dialog-300.png", picture));
    RECT frame, barRect;
    GetWindowRect(progress, &frame);
    GetWindowRect(GetDlgItem(progress, 100), &barRect);
    // The border is one pixel wide: +1 reaches the first column inside it and -2 takes both sides
    // off the width. The percentage is centred vertically, so a row near the top keeps clear of
    // most of it.
    int top = barRect.top - frame.top + 2;
    int left = barRect.left - frame.left + 1;
    int width = barRect.right - barRect.left - 2;
    int filled = 0;
    for (int x = left; x < left + width; ++x) filled += picture.At(x, top) == GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_NEAR(filled, width * 37 / 100, 1);
    EXPECT_EQ(picture.At(barRect.left - frame.left, top), RGB(0, 0, 0));  // the bar's border
}

}  // namespace

namespace {

constexpr int kNameId = 104;
constexpr DWORD kStart = 100000;
// Ticks are milliseconds. With the last picture at 100000, a change is still held back at 100249
// and is pictured at 100250.
constexpr DWORD kQuarterSecond = 250;

INT_PTR CALLBACK NameProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// The final peek that finds nothing matters too: a dry queue is the moment when a held-back
// picture can be written, so tests call this even with no message waiting.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// Dark pixels in the band of the file-name label of a picture.
int DarkInNameBand(const std::string& path, HWND window) {
    Picture picture;
    // -1 keeps an unreadable picture apart from a band with no dark pixels, so it fails both the
    // "some" and the "none" checks.
    if (!Decode(path, picture)) return -1;
    RECT frame, label;
    // Window rectangles are in screen coordinates, so the frame's corner is subtracted to get
    // picture coordinates: a label at 80 in a frame at 50 starts at row 30. The window must still
    // exist.
    GetWindowRect(window, &frame);
    GetWindowRect(GetDlgItem(window, kNameId), &label);
    int dark = 0;
    for (int y = label.top - frame.top; y < label.bottom - frame.top; ++y) {
        for (int x = label.left - frame.left; x < label.right - frame.left; ++x) dark += picture.At(x, y) == RGB(0, 0, 0);
    }
    return dark;
}

class NameWindow : public Snapshots {
protected:
    void SetUp() override {
        Snapshots::SetUp();
        // The clock is held before the window is made, so its first picture counts from kStart and
        // time moves on only when a test sets it.
        winhost::testing::HoldTickCount(kStart);
        DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 10, 19, 188, 40, "Kovalt Setup");
        layout.Font(8, "MS Shell Dlg")
            .Item({"Static", "Installing", 103, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 6, 188, 8})
            .Item({"Static", "", kNameId, WS_CHILD | WS_VISIBLE | SS_CENTER, 0, 18, 188, 8});
        window = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, NameProcedure, 0);
        ShowWindow(window, SW_SHOW);
        Drain();
    }
    // Many names, each followed by a turn of the program's queue, within one tick.
    void ShowNames(int count) {
        for (int n = 0; n < count; ++n) {
            SetDlgItemTextA(window, kNameId, ("WWWW member " + std::to_string(n) + ".txt").c_str());
            Drain();
        }
    }
    HWND window = nullptr;
};

TEST_F(NameWindow, NamesChangingFasterThanTheEyeArePicturedAtMostFourTimesASecond) {
    ShowNames(100);
    EXPECT_EQ(Files(), (std::vector<std::string>{"0001-dialog-300.png"}));

    // The names stop changing: the next turn a quarter second on shows the last one.
    winhost::testing::HoldTickCount(kStart + kQuarterSecond - 1);
    Drain();
    EXPECT_EQ(Files().size(), 1u);
    winhost::testing::HoldTickCount(kStart + kQuarterSecond);
    Drain();
    ASSERT_EQ(Files(), (std::vector<std::string>{"0001-dialog-300.png", "0002-dialog-300.png"}));
    EXPECT_GT(DarkInNameBand(folder + "/0002-dialog-300.png", window), 0);
    // Another dry queue with no new change writes nothing: the held-back picture is written once.
    Drain();
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(NameWindow, AWindowLeavingTheScreenIsPicturedAtItsLastState) {
    // Hiding comes first because the window can be shown again for the second pass; after
    // destroying it there would be nothing left to hide.
    for (bool destroy : {false, true}) {
        ShowNames(20);
        SetDlgItemTextA(window, kNameId, "");
        Drain();
        // Counted after the queue has run dry with the clock still held, so the one extra picture
        // can come only from the hiding or the destroying.
        size_t before = Files().size();
        if (destroy) {
            DestroyWindow(window);
        } else {
            ShowWindow(window, SW_HIDE);
        }
        std::vector<std::string> files = Files();
        ASSERT_EQ(files.size(), before + 1) << destroy;
        // A destroyed window has no label left to measure, so the band is checked for the hidden
        // one alone. No dark pixels there means the last change was pictured, not an earlier name.
        if (!destroy) {
            EXPECT_EQ(DarkInNameBand(folder + "/" + files.back(), window), 0);
            ShowWindow(window, SW_SHOW);
            Drain();
        }
    }
}

}  // namespace

namespace {

int barPaints = 0;

LRESULT CALLBACK CountingBarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    ++barPaints;
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    // The BeginPaint and EndPaint pair marks the window as painted. Without it WM_PAINT would keep
    // coming back and the loop that empties the queue would not end.
    EndPaint(window, &paint);
    return 0;
}

INT_PTR CALLBACK QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// When the program's queue runs dry, a dialog whose text changed is brought
// up to date whole: a child owed a paint is painted even when the pump's
// filter passed over its WM_PAINT.
TEST_F(MachineTest, ADryQueuePaintsTheChildrenOfAChangedDialogThatOweAPaint) {
    WNDCLASSA bar{};
    bar.lpfnWndProc = CountingBarProcedure;
    bar.lpszClassName = "CountingBar";
    ASSERT_NE(RegisterClassA(&bar), 0);
    DialogTemplateWriter layout(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 10, 19, 188, 40, "Kovalt Setup");
    layout.Font(8, "MS Shell Dlg")
        .Item({"Static", "", 104, WS_CHILD | WS_VISIBLE, 0, 6, 188, 8})
        .Item({"CountingBar", "", 100, WS_CHILD | WS_VISIBLE, 16, 20, 156, 12});
    HWND dialog = winhost::testing::CreateDialogWithId(300, layout.Bytes(), nullptr, QuietProcedure, 0);
    ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    // Forgets the paints of the first showing, so the count below covers just the one owed from
    // here on.
    barPaints = 0;

    // This only marks the bar as owing a paint; the text change on the next line is what makes the
    // dialog one to bring up to date.
    InvalidateRect(GetDlgItem(dialog, 100), nullptr, FALSE);
    SetDlgItemTextA(dialog, 104, "kovalt32.ex_");
    // Key presses only: the queue holds none, and runs dry.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
    EXPECT_EQ(barPaints, 1);
    DestroyWindow(dialog);
}

}  // namespace
