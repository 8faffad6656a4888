// Painting: ExtTextOutA's opaque rectangle, clipping and alignment checked on
// the pixels, FillRect with system-colour brushes, the standard colours, and
// BeginPaint's clipping to the invalid area.
#include <algorithm>
#include <vector>

#include "machine_fixture.h"
#include "win32.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 20;

class Painting : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        window = CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        UpdateWindow(window);
        dc = GetDC(window);
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        ReleaseDC(window, dc);
        MachineTest::TearDown();
    }
    // The columns where a pixel of `color` appears.
    std::vector<int> ColumnsOf(COLORREF color, int left = 0, int right = kWidth) {
        std::vector<int> columns;
        for (int x = left; x < right; ++x) {
            for (int y = 0; y < kHeight; ++y) {
                if (GetPixel(dc, x, y) == color) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    }
    HWND window = nullptr;
    HDC dc = nullptr;
};

TEST_F(Painting, StandardColoursAreTheClassicScheme) {
    const struct {
        int index;
        COLORREF color;
    } cases[] = {{COLOR_HIGHLIGHT, RGB(0, 0, 128)},   {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
                 {COLOR_BTNFACE, RGB(192, 192, 192)}, {COLOR_WINDOW, RGB(255, 255, 255)},
                 {COLOR_WINDOWTEXT, RGB(0, 0, 0)},    {COLOR_GRAYTEXT, RGB(128, 128, 128)}};
    for (const auto& c : cases) EXPECT_EQ(GetSysColor(c.index), c.color) << c.index;
}

TEST_F(Painting, FillRectTakesSystemColourBrushes) {
    RECT area{10, 2, 20, 8};
    FillRect(dc, &area, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
    EXPECT_EQ(GetPixel(dc, 10, 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 19, 7), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(GetPixel(dc, 20, 7), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 9, 2), RGB(255, 255, 255));
}

// The way a progress bar paints one centred text in two halves: the opaque
// rectangle fills exactly its area, and each half shows only the glyphs that
// fall inside it, in its own colours.
TEST_F(Painting, OpaqueClippedTextSplitsAtTheRectangleEdge) {
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const COLORREF light = GetSysColor(COLOR_HIGHLIGHTTEXT);
    const int fill = kWidth / 2;
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SetBkColor(dc, highlight);
    SetTextColor(dc, light);
    RECT left{0, 0, fill, kHeight};
    ASSERT_TRUE(ExtTextOutA(dc, kWidth / 2, 2, ETO_OPAQUE | ETO_CLIPPED, &left, "888%", 4, nullptr));
    SetBkColor(dc, light);
    SetTextColor(dc, highlight);
    RECT right{fill, 0, kWidth, kHeight};
    ASSERT_TRUE(ExtTextOutA(dc, kWidth / 2, 2, ETO_OPAQUE | ETO_CLIPPED, &right, "888%", 4, nullptr));

    EXPECT_EQ(GetPixel(dc, 0, 0), highlight);
    EXPECT_EQ(GetPixel(dc, fill - 1, kHeight - 1), highlight);
    EXPECT_EQ(GetPixel(dc, fill, 0), light);
    EXPECT_EQ(GetPixel(dc, kWidth - 1, kHeight - 1), light);
    // Glyph pixels of the light colour only left of the edge, of the dark one only right of it.
    std::vector<int> lightText = ColumnsOf(light, 0, fill);
    std::vector<int> darkText = ColumnsOf(highlight, fill, kWidth);
    ASSERT_FALSE(lightText.empty());
    ASSERT_FALSE(darkText.empty());
    EXPECT_GT(lightText.front(), fill - 25);
    EXPECT_LT(darkText.back(), fill + 25);
}

TEST_F(Painting, CentredTextIsCentredOnItsAnchor) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    SIZE extent;
    ASSERT_TRUE(GetTextExtentPoint32A(dc, "Installing", 10, &extent));
    EXPECT_GT(extent.cx, 30);
    ExtTextOutA(dc, 60, 2, 0, nullptr, "Installing", 10, nullptr);
    std::vector<int> inked;
    for (int x = 0; x < kWidth; ++x) {
        for (int y = 0; y < kHeight; ++y) {
            if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
                inked.push_back(x);
                break;
            }
        }
    }
    ASSERT_FALSE(inked.empty());
    int middle = (inked.front() + inked.back()) / 2;
    EXPECT_NEAR(middle, 60, 3);
    EXPECT_NEAR(inked.back() - inked.front(), extent.cx, 4);
}

TEST_F(Painting, ClippedTextStaysInsideItsRectangle) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 0, 0));
    RECT clip{20, 0, 40, kHeight};
    ExtTextOutA(dc, 0, 2, ETO_CLIPPED, &clip, "WWWWWWWWWWWW", 12, nullptr);
    std::vector<int> columns = ColumnsOf(RGB(255, 0, 0));
    ASSERT_FALSE(columns.empty());
    EXPECT_GE(columns.front(), 20);
    EXPECT_LT(columns.back(), 40);
}

TEST_F(Painting, BeginPaintDrawsOnlyIntoTheInvalidArea) {
    RECT invalid{0, 0, 10, kHeight};
    InvalidateRect(window, &invalid, FALSE);
    PAINTSTRUCT paint;
    HDC painting = BeginPaint(window, &paint);
    EXPECT_EQ(paint.rcPaint.right, 10);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(painting, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EndPaint(window, &paint);
    EXPECT_EQ(GetPixel(dc, 9, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 10, 5), RGB(255, 255, 255));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, window, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

}  // namespace

// Antialiased text blends each pixel's coverage over that pixel's own
// background: a text drawn across two backgrounds shows, over each, exactly
// what it shows over that background alone, in each colour, drawn after
// texts of other colours and backgrounds.
TEST_F(Painting, TransparentTextBlendsOverEachPixelsOwnBackground) {
    const COLORREF kLeft = RGB(255, 255, 255);
    const COLORREF kRight = RGB(0, 0, 128);
    const char kText[] = "WMW gaj %@ WMW gaj %@";
    const int kSplit = kWidth / 2;
    SetBkMode(dc, TRANSPARENT);
    auto draw = [&](COLORREF left, COLORREF right, COLORREF ink) {
        // A text in another colour first, painted over below.
        SetTextColor(dc, ink ^ 0x00FFFFFF);
        ExtTextOutA(dc, 2, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
        RECT leftPart{0, 0, kSplit, kHeight};
        RECT rightPart{kSplit, 0, kWidth, kHeight};
        SetBkColor(dc, left);
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &leftPart, "", 0, nullptr);
        SetBkColor(dc, right);
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &rightPart, "", 0, nullptr);
        SetTextColor(dc, ink);
        ExtTextOutA(dc, 2, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
        }
        return pixels;
    };
    for (COLORREF ink : {RGB(0, 0, 0), RGB(255, 0, 0), RGB(255, 255, 0)}) {
        std::vector<COLORREF> overLeft = draw(kLeft, kLeft, ink);
        std::vector<COLORREF> overRight = draw(kRight, kRight, ink);
        std::vector<COLORREF> across = draw(kLeft, kRight, ink);
        int blended = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                size_t at = static_cast<size_t>(y * kWidth + x);
                const std::vector<COLORREF>& alone = x < kSplit ? overLeft : overRight;
                ASSERT_EQ(across[at], alone[at]) << "ink " << ink << " at " << x << "," << y;
                COLORREF background = x < kSplit ? kLeft : kRight;
                if (across[at] != background && across[at] != ink) ++blended;
            }
        }
        EXPECT_GT(blended, 0) << "ink " << ink;
    }
}

// The same text in the same colour over one background, then another, then
// the first again: each time every pixel is a blend of that background and
// the ink, and the same background gives the same pixels.
TEST_F(Painting, TextDrawnAgainOverAnotherBackgroundBlendsOverThatOne) {
    const COLORREF kInk = RGB(0, 0, 0);
    const char kText[] = "WMW gaj %@ 0123456789";
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kInk);
    auto draw = [&](COLORREF background) {
        RECT all{0, 0, kWidth, kHeight};
        SetBkColor(dc, background);
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
        ExtTextOutA(dc, 2, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
        }
        return pixels;
    };
    auto between = [](COLORREF pixel, COLORREF a, COLORREF b) {
        for (int shift : {0, 8, 16}) {
            COLORREF channel = (pixel >> shift) & 0xFF;
            if (channel < std::min((a >> shift) & 0xFF, (b >> shift) & 0xFF) ||
                channel > std::max((a >> shift) & 0xFF, (b >> shift) & 0xFF))
                return false;
        }
        return true;
    };
    const COLORREF kBackgrounds[] = {RGB(255, 255, 255), RGB(0, 0, 128), RGB(0, 128, 0), RGB(255, 255, 255),
                                     RGB(0, 0, 128)};
    std::vector<std::vector<COLORREF>> drawn;
    for (COLORREF background : kBackgrounds) {
        drawn.push_back(draw(background));
        int inked = 0;
        for (COLORREF pixel : drawn.back()) {
            ASSERT_TRUE(between(pixel, background, kInk)) << std::hex << pixel << " over " << background;
            inked += pixel != background;
        }
        EXPECT_GT(inked, 0);
    }
    EXPECT_EQ(drawn[3], drawn[0]);
    EXPECT_EQ(drawn[4], drawn[1]);
}

// Glyphs that overlap, in one text or in two, each blend over the ink of
// the ones drawn before them: black over a white fill, a pixel inked by both
// is the product of the two alone (to rounding), not the last one's.
TEST_F(Painting, OverlappingGlyphsBlendOverEachOther) {
    const char kText[] = "WW";
    const INT kSpacing[] = {3, 3};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    auto draw = [&](auto&& texts) {
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        texts();
        std::vector<int> red;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) red.push_back(static_cast<int>(GetPixel(dc, x, y) & 0xFF));
        }
        return red;
    };
    std::vector<int> first = draw([&] { ExtTextOutA(dc, 2, 2, 0, nullptr, kText, 1, nullptr); });
    std::vector<int> second = draw([&] { ExtTextOutA(dc, 5, 2, 0, nullptr, kText, 1, nullptr); });
    std::vector<int> oneText = draw([&] { ExtTextOutA(dc, 2, 2, 0, nullptr, kText, 2, kSpacing); });
    std::vector<int> twoTexts = draw([&] {
        ExtTextOutA(dc, 2, 2, 0, nullptr, kText, 1, nullptr);
        ExtTextOutA(dc, 5, 2, 0, nullptr, kText, 1, nullptr);
    });
    int both = 0;
    for (size_t at = 0; at < first.size(); ++at) {
        int expected = first[at] * second[at] / 255;
        ASSERT_NEAR(oneText[at], expected, 2) << "one text, pixel " << at;
        ASSERT_NEAR(twoTexts[at], expected, 2) << "two texts, pixel " << at;
        both += first[at] < 200 && second[at] < 200;
    }
    EXPECT_GT(both, 0);
}

// Texts side by side, one drawn where the other's glyphs end: either order
// gives the same pixels.
TEST_F(Painting, TextsSideBySideLookTheSameInEitherOrder) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 128));
    auto draw = [&](bool leftFirst) {
        RECT all{0, 0, kWidth, kHeight};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == leftFirst) ExtTextOutA(dc, 20, 2, 0, nullptr, "il", 2, nullptr);
            else ExtTextOutA(dc, 28, 2, 0, nullptr, "WMW", 3, nullptr);
        }
        std::vector<COLORREF> pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) pixels.push_back(GetPixel(dc, x, y));
        }
        return pixels;
    };
    std::vector<COLORREF> leftFirst = draw(true);
    EXPECT_EQ(draw(false), leftFirst);
}

// A fill in the colour already under it takes away what was drawn there and
// nothing else: the texts drawn and erased leave the fill's colour, and the
// same text drawn again looks as it did.
TEST_F(Painting, FillingAgainInTheSameColourErasesWhatWasDrawn) {
    const COLORREF kWhite = RGB(255, 255, 255);
    const char kText[] = "WMW gaj %@ 0123456789";
    RECT all{0, 0, kWidth, kHeight};
    RECT left{0, 0, kWidth / 2, kHeight};
    auto pixels = [&] {
        std::vector<COLORREF> seen;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) seen.push_back(GetPixel(dc, x, y));
        }
        return seen;
    };
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 128));
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ExtTextOutA(dc, 2, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
    std::vector<COLORREF> drawn = pixels();

    FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    std::vector<COLORREF> halfErased = pixels();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            size_t at = static_cast<size_t>(y * kWidth + x);
            ASSERT_EQ(halfErased[at], x < kWidth / 2 ? kWhite : drawn[at]) << x << "," << y;
        }
    }
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (COLORREF pixel : pixels()) ASSERT_EQ(pixel, kWhite);
    ExtTextOutA(dc, 2, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
    EXPECT_EQ(pixels(), drawn);
}

// A text running from a fill of its background onto another colour: the
// glyphs on and past the edge blend over what is under them, and the fill's
// colour does not spill over the edge.
TEST_F(Painting, TextAcrossTheEdgeOfAFillBlendsOverBothSides) {
    const COLORREF kRed = RGB(255, 0, 0);
    const COLORREF kInk = RGB(0, 0, 0);
    const int kEdge = 37;
    RECT all{0, 0, kWidth, kHeight};
    RECT left{0, 0, kEdge, kHeight};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kInk);
    SetBkColor(dc, kRed);
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
    FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Narrow glyphs, so that some lie inside the fill within a few pixels of its edge.
    const char kText[] = "iiljiiljiiljiilj";
    for (int start = kEdge - 12; start < kEdge; start += 3) {
        ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &all, "", 0, nullptr);
        FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ExtTextOutA(dc, start, 2, 0, nullptr, kText, sizeof kText - 1, nullptr);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = kEdge; x < kWidth; ++x) {
                COLORREF pixel = GetPixel(dc, x, y);
                // Between red and black: no green, no blue.
                ASSERT_EQ(pixel & 0xFFFF00, 0u) << "start " << start << " at " << x << "," << y;
            }
        }
    }
}
