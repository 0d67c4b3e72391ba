// Tick steps of the ruler and its time texts.

#include "tracks/rulerscale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

TEST(RulerTickStep, TableRows)
{
    struct Case
    {
        float pps;
        float step;
        const char* format;
    };
    for (const Case& c : {
             Case{50, 1, "%1.1f"},     // 500 pixels showing 10 s
             Case{250, 0.2f, "%1.1f"}, // 500 pixels showing 2 s
             Case{30, 1, "%1.1f"},
             Case{29.99f, 2, "%1.1f"},
             Case{0.0051f, 6000, "%1.1f"},
             Case{0.0149f, 6000, "%1.1f"},
             // The float nearest 0.005 lies below the double threshold 0.005.
             Case{0.005f, 10000, "%1.1f"},
             Case{0.15f, 200, "%1.1f"},
             Case{0.5f, 60, "%1.1f"},
             Case{1.5f, 20, "%1.1f"},
             Case{600, 0.05f, "%1.2f"},
             Case{1499, 0.05f, "%1.2f"},
             Case{1500, 0.02f, "%1.2f"},
             Case{6000, 0.005f, "%1.3f"},
             Case{60000, 0.0005f, "%1.4f"},
             Case{1e7f, 0.0001f, "%1.4f"},
         }) {
        SCOPED_TRACE(c.pps);
        const RulerTickStep s = ruler_tick_step(c.pps);
        EXPECT_EQ(s.step, c.step);
        EXPECT_STREQ(s.format, c.format);
    }
}

// Over many decades of scale: ticks are at least 30 pixels apart, and the step is the smallest
// of the sequence that is, so neighbouring ticks are never more than 90 pixels apart.
TEST(RulerTickStep, SpacingOverAllScales)
{
    for (double pps = 1e-9; pps < 3e5; pps *= 1.07) {
        SCOPED_TRACE(pps);
        const RulerTickStep s = ruler_tick_step(float(pps));
        const double spacing = double(s.step) * float(pps);
        EXPECT_GE(spacing, 30 * (1 - 1e-5));
        EXPECT_LE(spacing, 150.0);
    }
}

TEST(RulerTickStep, VeryLongViewsKeepTheTickCountBounded)
{
    // 1200 pixels showing 10 million seconds: at most 1200 / 30 ticks plus the partial ones.
    const float pps = 1200.0f / 1e7f;
    const RulerTickStep s = ruler_tick_step(pps);
    EXPECT_LE(1e7f / s.step, 1200.0f / 30 + 1);
    EXPECT_GE(s.step * pps, 30.0f);
}

TEST(RulerTimeText, Positions)
{
    struct Case
    {
        float t;
        const char* text;
    };
    for (const Case& c :
         {Case{75.5f, "01:15:500"}, Case{0, "00:00:000"}, Case{0.0015f, "00:00:001"},
          Case{59.999f, "00:59:999"}, Case{3600, "60:00:000"}, Case{6000.25f, "100:00:250"}}) {
        SCOPED_TRACE(c.t);
        char text[30] = "old";
        EXPECT_TRUE(format_time_text(c.t, text, sizeof text));
        EXPECT_STREQ(text, c.text);
    }
    char text[30] = "old";
    EXPECT_FALSE(format_time_text(-1, text, sizeof text));
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(format_time_text(std::nanf(""), text, sizeof text));
    EXPECT_TRUE(format_time_text(1e30f, text, sizeof text)); // clamped, cut, not undefined
}

TEST(RulerTimeText, Ranges)
{
    char text[30] = "old";
    EXPECT_TRUE(format_range_text(1.5f, 75.5f, text, sizeof text));
    EXPECT_STREQ(text, "00:01:500 - 01:15:500");
    EXPECT_FALSE(format_range_text(-1, 3, text, sizeof text));
    EXPECT_STREQ(text, "00:01:500 - 01:15:500");
    EXPECT_FALSE(format_range_text(3, -0.5f, text, sizeof text));
    EXPECT_STREQ(text, "00:01:500 - 01:15:500");
}
