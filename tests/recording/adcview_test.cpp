// The input monitor's three displays, drawn into a headless window and read back pixel by
// pixel.

#include "app/codes.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Window.h"
#include "platform/support/Autolock.h"
#include "recording/adcview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kBlue = {30, 30, 250, 255};
constexpr rgb_color kRed = {250, 30, 30, 255};
constexpr rgb_color kBar = {250, 250, 250, 255};
constexpr rgb_color kGreen = {20, 240, 20, 255};
constexpr rgb_color kYellow = {240, 240, 20, 255};
constexpr rgb_color kDark = {20, 20, 20, 255};

bool same(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string str(rgb_color c)
{
    return "(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + ")";
}

// A window holding only a monitor of the given size.
class Monitor {
public:
    Monitor(float width, float height)
    {
        window = new BWindow(BRect(50, 50, 50 + width - 1, 50 + height - 1), "monitor",
                             B_TITLED_WINDOW, 0);
        view = new adcView(BRect(0, 0, width - 1, height - 1));
        window->Lock();
        window->AddChild(view);
        window->Show();
        window->Unlock();
        headless_sync(window);
    }
    ~Monitor()
    {
        window->Lock();
        window->Quit();
    }
    void Buffer(const std::vector<int16>& frames)
    {
        {
            BAutolock lock(window);
            view->DrawBuffer(frames.data(), int32(frames.size() * 2));
        }
        headless_sync(window);
    }
    void Type(int32 code)
    {
        BAutolock lock(window);
        view->SetDrawType(code);
    }
    void Delay(int32 code)
    {
        BAutolock lock(window);
        view->SetDelay(code);
    }
    rgb_color Pixel(int32 x, int32 y) { return headless_pixel(window, x, y); }
    // Columns in [from, to] of row y holding colour c.
    int32 CountInRow(int32 y, int32 from, int32 to, rgb_color c)
    {
        int32 n = 0;
        for (int32 x = from; x <= to; ++x)
            n += same(Pixel(x, y), c);
        return n;
    }
    int32 CountInColumn(int32 x, int32 from, int32 to, rgb_color c)
    {
        int32 n = 0;
        for (int32 y = from; y <= to; ++y)
            n += same(Pixel(x, y), c);
        return n;
    }
    int16 PeakLeft()
    {
        BAutolock lock(window);
        return view->PeakLeft();
    }

    BWindow* window;
    adcView* view;
};

std::vector<int16> frames_of(int32 count, int16 left, int16 right)
{
    std::vector<int16> f;
    for (int32 k = 0; k < count; ++k) {
        f.push_back(left);
        f.push_back(right);
    }
    return f;
}

TEST(Monitor, RealTimeSilenceGeometryAtWidth300)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_REALTIME);
    m.Buffer(frames_of(2205, 0, 0));
    // Flat traces at the middle row: left in columns 0..139, right in 161..299.
    EXPECT_EQ(m.CountInRow(50, 0, 139, kBlue), 140);
    EXPECT_EQ(m.CountInRow(50, 140, 160, kBlue), 0);
    EXPECT_EQ(m.CountInRow(50, 161, 299, kRed), 139);
    EXPECT_EQ(m.CountInRow(50, 0, 160, kRed), 0);
    EXPECT_TRUE(same(m.Pixel(70, 20), kBlack));
    // Peak bars at 146 and 154: black down to the bottom row.
    EXPECT_EQ(m.CountInColumn(146, 0, 99, kBlack), 100);
    EXPECT_EQ(m.CountInColumn(154, 0, 99, kBlack), 100);
}

TEST(Monitor, RealTimePeakBarsAndTraceDirection)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_REALTIME);
    // Left at half scale (positive lies below the middle), right at minus half (above).
    m.Buffer(frames_of(2205, 16384, -16384));
    EXPECT_TRUE(same(m.Pixel(70, 75), kBlue)) << str(m.Pixel(70, 75));
    EXPECT_TRUE(same(m.Pixel(230, 25), kRed)) << str(m.Pixel(230, 25));
    // The left bar: light from y = 100 - 16384 * 100 / 32768 = 50 to the bottom.
    EXPECT_TRUE(same(m.Pixel(146, 49), kBlack));
    EXPECT_TRUE(same(m.Pixel(146, 50), kBar));
    EXPECT_TRUE(same(m.Pixel(144, 50), kBar));
    EXPECT_TRUE(same(m.Pixel(147, 50), kBar));
    EXPECT_FALSE(same(m.Pixel(148, 50), kBar));
    EXPECT_TRUE(same(m.Pixel(146, 99), kBar));
    // The right channel's peak counts positive samples only: its bar stays black.
    EXPECT_EQ(m.CountInColumn(154, 0, 99, kBlack), 100);
}

TEST(Monitor, NegativeOnlyBufferMovesTheTraceButNotThePeaks)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_REALTIME);
    m.Buffer(frames_of(2205, -32768, 0));
    EXPECT_EQ(m.PeakLeft(), 0);
    EXPECT_TRUE(same(m.Pixel(70, 0), kBlue)) << str(m.Pixel(70, 0));
    EXPECT_EQ(m.CountInColumn(146, 0, 99, kBlack), 100);

    m.Type(MSG_DRAW_TIMELINE);
    m.Buffer(frames_of(2205, -32768, 0));
    // Column 0 holds the value 0: only the middle pixel of each half.
    EXPECT_EQ(m.CountInColumn(0, 0, 99, kBlue), 1);
    EXPECT_EQ(m.CountInColumn(0, 0, 99, kRed), 1);
}

TEST(Monitor, RealTimeScopeWidthClampsTo256)
{
    Monitor m(600, 100);
    m.Type(MSG_DRAW_REALTIME);
    m.Buffer(frames_of(2205, 0, 0));
    EXPECT_EQ(m.CountInRow(50, 0, 290, kBlue), 256);
    EXPECT_EQ(m.CountInRow(50, 311, 599, kRed), 255);
    EXPECT_TRUE(same(m.Pixel(311, 50), kRed));
}

TEST(Monitor, DelayTwoDrawsEveryThirdBuffer)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_REALTIME);
    m.Delay(MSG_DELAY_2);
    const std::vector<int16> quiet = frames_of(2205, 0, 0);
    const std::vector<int16> loud = frames_of(2205, 16384, 16384);
    m.Buffer(loud); // clears, not drawn
    EXPECT_FALSE(same(m.Pixel(70, 75), kBlue));
    m.Buffer(loud); // not drawn
    EXPECT_FALSE(same(m.Pixel(70, 75), kBlue));
    m.Buffer(loud); // drawn
    EXPECT_TRUE(same(m.Pixel(70, 75), kBlue));
    m.Buffer(quiet);
    m.Buffer(quiet);
    EXPECT_TRUE(same(m.Pixel(70, 75), kBlue)) << "redrawn too early";
    m.Buffer(quiet);
    EXPECT_FALSE(same(m.Pixel(70, 75), kBlue));
    EXPECT_TRUE(same(m.Pixel(70, 50), kBlue));

    // In timeline mode every third buffer adds a column.
    m.Type(MSG_DRAW_TIMELINE);
    for (int32 k = 0; k < 9; ++k)
        m.Buffer(loud);
    EXPECT_GT(m.CountInColumn(2, 0, 49, kBlue), 20);
    EXPECT_EQ(m.CountInColumn(3, 0, 99, kBlue), 0);
}

TEST(Monitor, TimelineColumnsAndWrapAtTheWidth)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_TIMELINE);
    // Column heights follow each buffer's peaks: left up from the middle, right down.
    m.Buffer(frames_of(100, 16384, 16384));
    EXPECT_EQ(m.CountInColumn(0, 0, 50, kBlue), 26); // rows 25..50
    EXPECT_EQ(m.CountInColumn(0, 51, 99, kRed), 26); // rows 51..76
    for (int32 k = 1; k < 300; ++k)
        m.Buffer(frames_of(10, 3000, 3000));
    EXPECT_GT(m.CountInColumn(299, 0, 50, kBlue), 3);
    // The 301st buffer clears the view and draws column 0 again.
    m.Buffer(frames_of(10, 32767, 0));
    EXPECT_EQ(m.CountInColumn(0, 0, 50, kBlue), 51);
    EXPECT_EQ(m.CountInColumn(299, 0, 99, kBlue), 0);

    // A redraw restores only the columns of the current sweep.
    {
        BAutolock lock(m.window);
        m.view->Invalidate();
    }
    headless_sync(m.window);
    EXPECT_EQ(m.CountInColumn(0, 0, 50, kBlue), 51);
    EXPECT_EQ(m.CountInColumn(1, 0, 99, kBlue), 0);
}

TEST(Monitor, HeldPeaksDecayFivePercentPerBuffer)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_VU);
    m.Buffer(frames_of(100, 32767, 0));
    EXPECT_EQ(m.PeakLeft(), 32767);
    m.Buffer(frames_of(100, 0, 0));
    EXPECT_EQ(m.PeakLeft(), 31129);
    m.Buffer(frames_of(100, 0, 0));
    EXPECT_EQ(m.PeakLeft(), 29573);
    // The held peak survives a change of display type.
    m.Type(MSG_DRAW_REALTIME);
    m.Buffer(frames_of(100, 0, 0));
    EXPECT_EQ(m.PeakLeft(), 29573 - 29573 / 20);
}

TEST(Monitor, VuMeterAtNinetyPercent)
{
    Monitor m(300, 100);
    m.Type(MSG_DRAW_VU);
    const int16 peak = int16(0.9 * 32768);
    m.Buffer(frames_of(100, peak, 0));
    const float length = 280;
    const int32 y = 50 - 13;
    const int32 green_end = int32(0.794f * length + 9);
    const int32 yellow_end = int32(peak / 32768.0f * length + 9);
    // Striped: two columns in colour, two in black.
    EXPECT_GE(m.CountInRow(y, 10, green_end - 2, kGreen), (green_end - 12) / 2 - 2);
    EXPECT_EQ(m.CountInRow(y, 10, green_end - 2, kYellow), 0);
    EXPECT_GE(m.CountInRow(y, green_end + 2, yellow_end - 2, kYellow),
              (yellow_end - green_end - 4) / 2 - 2);
    EXPECT_EQ(m.CountInRow(y, 0, 299, {240, 20, 20, 255}), 0);
    EXPECT_GE(m.CountInRow(y, yellow_end + 2, 288, kDark), 5);
    // The right meter at 0 shows only the dark stripes.
    EXPECT_EQ(m.CountInRow(50 + 14, 12, 288, kGreen), 0);
    EXPECT_GE(m.CountInRow(50 + 14, 12, 288, kDark), 100);
    // The scale between the meters: ticks at L / 10^(d / 20) + 10, e.g. 290 for 0 dB.
    EXPECT_TRUE(same(m.Pixel(290, 50 - 7), {20, 200, 20, 255})) << str(m.Pixel(290, 43));
}

} // namespace
