#include "platform/interface/ScrollBar.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Remembers every value ValueChanged reports.
class CountingScrollBar : public BScrollBar
{
public:
    CountingScrollBar(BRect frame, float min, float max, orientation direction)
        : BScrollBar(frame, "bar", nullptr, min, max, direction)
    {
    }
    void ValueChanged(float value) override
    {
        reported.push_back(value);
        BScrollBar::ValueChanged(value);
    }
    std::vector<float> reported;
};

TEST(ScrollBarValue, SetValueClampsAndReportsOnlyChanges)
{
    CountingScrollBar bar(BRect(0, 0, 199, 13), 0, 100, B_HORIZONTAL);
    struct Step
    {
        float set;
        float value;
        bool reported;
    };
    const Step steps[] = {{40, 40, true}, {40, 40, false}, {150, 100, true}, {200, 100, false},
                          {-5, 0, true},  {-1, 0, false},  {NAN, 0, false},  {99.5f, 99.5f, true}};
    size_t reports = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        bar.SetValue(s.set);
        EXPECT_EQ(bar.Value(), s.value);
        reports += s.reported ? 1 : 0;
        ASSERT_EQ(bar.reported.size(), reports);
        if (s.reported) {
            EXPECT_EQ(bar.reported.back(), s.value);
        }
    }
}

TEST(ScrollBarValue, NarrowingTheRangeClampsTheValue)
{
    CountingScrollBar bar(BRect(0, 0, 199, 13), 0, 100, B_HORIZONTAL);
    bar.SetValue(80);
    bar.SetRange(0, 50);
    EXPECT_EQ(bar.Value(), 50);
    ASSERT_EQ(bar.reported.size(), 2u);
    EXPECT_EQ(bar.reported.back(), 50);
    bar.SetRange(0, 500); // the value fits: nothing to report
    EXPECT_EQ(bar.reported.size(), 2u);
    bar.SetRange(10, 5); // max below min collapses the range
    float min = -1, max = -1;
    bar.GetRange(&min, &max);
    EXPECT_EQ(min, 10);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(bar.Value(), 10);
}

TEST(ScrollBarValue, ProportionAndStepsAreKept)
{
    CountingScrollBar bar(BRect(0, 0, 13, 199), 0, 10, B_VERTICAL);
    bar.SetProportion(1.5f);
    EXPECT_EQ(bar.Proportion(), 1.0f);
    bar.SetProportion(0.25f);
    EXPECT_EQ(bar.Proportion(), 0.25f);
    bar.SetSteps(2, 20);
    float small = 0, large = 0;
    bar.GetSteps(&small, &large);
    EXPECT_EQ(small, 2);
    EXPECT_EQ(large, 20);
}

// A 200 x 14 bar at (10, 10) in a running window: range 0 … 100, proportion 0.25, steps 1
// and 10. Arrows are 14 pixels square; the trough is 172 pixels, the thumb 43.
struct BarFixture
{
    TestWindow* window = new TestWindow();
    CountingScrollBar* bar;

    explicit BarFixture(orientation direction)
    {
        const BRect frame =
            direction == B_HORIZONTAL ? BRect(10, 10, 209, 23) : BRect(10, 10, 23, 209);
        bar = new CountingScrollBar(frame, 0, 100, direction);
        bar->SetProportion(0.25f);
        bar->SetSteps(1, 10);
        window->Start(bar);
    }
    ~BarFixture() { window->Close(); }

    // A point of the bar at `along` pixels from its start, in window coordinates.
    BPoint At(float along) const
    {
        return bar->Orientation() == B_HORIZONTAL ? BPoint(10 + along, 16) : BPoint(16, 10 + along);
    }
    std::vector<float> Reported()
    {
        window->Lock();
        std::vector<float> values = bar->reported;
        window->Unlock();
        return values;
    }
    float Value()
    {
        window->Lock();
        const float value = bar->Value();
        window->Unlock();
        return value;
    }
};

TEST(ScrollBarInput, ArrowsAndTroughStepTheValue)
{
    for (orientation direction : {B_HORIZONTAL, B_VERTICAL}) {
        SCOPED_TRACE(direction);
        BarFixture f(direction);
        struct Click
        {
            float along; // where on the bar
            float value; // the value after the click
        };
        const Click clicks[] = {
            {195, 1},  // increment arrow
            {195, 2},  //
            {5, 1},    // decrement arrow
            {150, 11}, // trough after the thumb: one page
            {150, 21}, //
            {17, 11},  // trough before the thumb (it starts at 14 + 129 * 0.21 = 41)
            {5, 10},   //
        };
        std::vector<float> expected;
        for (const Click& c : clicks) {
            SCOPED_TRACE(c.along);
            headless_click(f.window, f.At(c.along));
            f.window->Sync();
            EXPECT_EQ(f.Value(), c.value);
            expected.push_back(c.value);
            EXPECT_EQ(f.Reported(), expected) << "one report per change";
        }
    }
}

TEST(ScrollBarInput, TheWheelMovesTheBarUnderThePointerBySmallSteps)
{
    for (orientation direction : {B_HORIZONTAL, B_VERTICAL}) {
        SCOPED_TRACE(direction);
        BarFixture f(direction);
        f.window->Lock();
        f.bar->SetSteps(4, 10);
        f.window->Unlock();
        struct Turn
        {
            float dx, dy;
            float value; // after the turn
        };
        // A vertical bar takes only the vertical wheel; a horizontal one both, the
        // horizontal first. Touchpad fractions move by fractions of a step.
        const bool across = direction == B_HORIZONTAL;
        const Turn turns[] = {
            {0, 2, 8},
            {0, -0.5f, 6},
            {1, -3, across ? 10.0f : 0.0f}, // vertical: 6 - 12, clamped
            {0, -30, 0},
        };
        for (const Turn& t : turns) {
            SCOPED_TRACE(t.dy);
            headless_wheel(f.window, f.At(100), t.dx, t.dy);
            f.window->Sync();
            EXPECT_EQ(f.Value(), t.value);
        }
    }
}

TEST(ScrollBarInput, ClicksAtTheEndsChangeNothing)
{
    BarFixture f(B_HORIZONTAL);
    headless_click(f.window, f.At(5)); // already at the minimum
    f.window->Sync();
    EXPECT_TRUE(f.Reported().empty());
    f.window->Lock();
    f.bar->SetValue(100);
    f.window->Unlock();
    headless_click(f.window, f.At(195));
    headless_click(f.window, f.At(20)); // the thumb now covers the end of the trough
    f.window->Sync();
    EXPECT_EQ(f.Reported(), std::vector<float>({100, 90}));
}

TEST(ScrollBarInput, DraggingTheThumbFollowsThePointer)
{
    BarFixture f(B_HORIZONTAL);
    // The thumb covers 14 … 56 at value 0; each pixel of travel is 100 / 129 of value.
    headless_drag(f.window, f.At(30), f.At(30 + 64));
    f.window->Sync();
    EXPECT_NEAR(f.Value(), 64.0f * 100 / 129, 0.01);
    const std::vector<float> reported = f.Reported();
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), f.Value());
    for (size_t i = 1; i < reported.size(); i++)
        EXPECT_GT(reported[i], reported[i - 1]) << "each report is a new value";

    // Past the end the value stays at the maximum and is reported once.
    headless_drag(f.window, f.At(80), f.At(400));
    f.window->Sync();
    EXPECT_EQ(f.Value(), 100);
    const std::vector<float> after = f.Reported();
    EXPECT_EQ(std::count(after.begin(), after.end(), 100.0f), 1);
}

} // namespace
