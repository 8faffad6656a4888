// The Meter paints itself from its 16-bit range and position: the filled part
// in the highlight colour, the rest in the highlight text colour.
#include "machine_fixture.h"
#include "setup/setup_state.h"
#include "ui/progress_window.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 20;

class MeterPaint : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        RegisterMeterClass(GetModuleHandleA(nullptr));
        meter_ = CreateWindowExA(0, "meter", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(meter_, nullptr);
        // Created invisible and shown afterwards, it paints at the next update.
        UpdateWindow(meter_);
        RECT client;
        GetClientRect(meter_, &client);
        width_ = client.right;
    }
    void TearDown() override {
        DestroyWindow(meter_);
        MachineTest::TearDown();
    }

    // The colour of the top row at x: no text reaches it.
    COLORREF TopRow(int x) const {
        HDC dc = GetDC(meter_);
        COLORREF colour = GetPixel(dc, x, 0);
        ReleaseDC(meter_, dc);
        return colour;
    }
    void Set(WPARAM range, WPARAM position) {
        SendMessageA(meter_, MTM_SETRANGE, range, 0);
        SendMessageA(meter_, MTM_SETPOS, position, 0);
    }

    HWND meter_ = nullptr;
    int width_ = 0;
};

TEST_F(MeterPaint, NewMeterShowsHalfFilled) {
    EXPECT_EQ(SendMessageA(meter_, MTM_GETRANGE, 0, 0), 100);
    EXPECT_EQ(SendMessageA(meter_, MTM_GETPOS, 0, 0), 50);
    EXPECT_EQ(TopRow(0), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(TopRow(width_ / 2 - 1), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(TopRow(width_ / 2), GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(TopRow(width_ - 1), GetSysColor(COLOR_HIGHLIGHTTEXT));
}

struct FillCase {
    WPARAM range;
    WPARAM position;
    bool leftFilled;
    bool rightFilled;
};

class MeterFills : public MeterPaint, public ::testing::WithParamInterface<FillCase> {};

TEST_P(MeterFills, FromItsLowSixteenBits) {
    Set(GetParam().range, GetParam().position);
    COLORREF filled = GetSysColor(COLOR_HIGHLIGHT);
    COLORREF empty = GetSysColor(COLOR_HIGHLIGHTTEXT);
    EXPECT_EQ(TopRow(0), GetParam().leftFilled ? filled : empty);
    EXPECT_EQ(TopRow(width_ - 1), GetParam().rightFilled ? filled : empty);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MeterFills,
                         ::testing::Values(FillCase{0, 0, false, false},        // range 0: 0%, nothing filled
                                           FillCase{200, 300, true, true},      // 150%: filled to the edge
                                           FillCase{65536, 10, false, false},   // reads back as range 0
                                           FillCase{100, 100, true, true},
                                           FillCase{1000, 1, false, false}));

TEST_F(MeterPaint, RangeAndPositionReadBackAsSixteenBits) {
    Set(0x12345, 0x10007);
    EXPECT_EQ(SendMessageA(meter_, MTM_GETRANGE, 0, 0), 0x2345);
    EXPECT_EQ(SendMessageA(meter_, MTM_GETPOS, 0, 0), 7);
    EXPECT_EQ(GetWindowLongA(meter_, 0), 0x12345);
}

TEST_F(MeterPaint, PercentageIsDrawnInBothColourPairs) {
    Set(100, 50);
    // The text "50%" straddles the fill's edge: the filled half shows text in
    // the highlight text colour, the other half in the highlight colour.
    HDC dc = GetDC(meter_);
    bool lightOnDark = false;
    bool darkOnLight = false;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = width_ / 2 - 20; x < width_ / 2; ++x) lightOnDark |= GetPixel(dc, x, y) != GetSysColor(COLOR_HIGHLIGHT);
        for (int x = width_ / 2; x < width_ / 2 + 20; ++x) darkOnLight |= GetPixel(dc, x, y) != GetSysColor(COLOR_HIGHLIGHTTEXT);
    }
    ReleaseDC(meter_, dc);
    EXPECT_TRUE(lightOnDark);
    EXPECT_TRUE(darkOnLight);
}

// Moves that change neither the fill's edge nor the percentage are not
// painted again, so after every move the Meter must still show exactly what
// a Meter painted afresh at that position shows. At 150 pixels the edge and
// the percentage move at different positions.
TEST_F(MeterPaint, AfterEveryMoveShowsWhatAFreshMeterShows) {
    constexpr int kOddWidth = 150;
    constexpr WPARAM kRange = 1000;
    HWND meters[2] = {};
    HDC dcs[2] = {};
    for (int at = 0; at < 2; ++at) {
        meters[at] = CreateWindowExA(0, "meter", "", WS_POPUP | WS_VISIBLE, 0, 0, kOddWidth, kHeight, nullptr, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(meters[at], nullptr);
        UpdateWindow(meters[at]);
        SendMessageA(meters[at], MTM_SETRANGE, kRange, 0);
        dcs[at] = GetDC(meters[at]);
    }
    for (WPARAM position = 0; position <= kRange; ++position) {
        SendMessageA(meters[0], MTM_SETPOS, position, 0);
        SendMessageA(meters[1], MTM_SETPOS, position, 0);
        InvalidateRect(meters[1], nullptr, FALSE);
        UpdateWindow(meters[1]);
        int differing = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kOddWidth; ++x) differing += GetPixel(dcs[0], x, y) != GetPixel(dcs[1], x, y);
        }
        ASSERT_EQ(differing, 0) << "at " << position;
    }
    for (int at = 0; at < 2; ++at) {
        ReleaseDC(meters[at], dcs[at]);
        DestroyWindow(meters[at]);
    }
}

}  // namespace
