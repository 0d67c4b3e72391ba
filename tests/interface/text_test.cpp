#include "platform/interface/Font.h"
#include "tests/interface/canvas.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Text, MetricsOfThePinnedFont)
{
    BFont font(be_plain_font);
    font.SetSize(12);
    font_height h;
    font.GetHeight(&h);
    // DejaVu Sans: ascent 0.928 em, descent 0.236 em.
    EXPECT_NEAR(h.ascent, 12 * 0.928, 1.0);
    EXPECT_NEAR(h.descent, 12 * 0.236, 1.0);
    EXPECT_GE(h.leading, 0);

    EXPECT_GT(font.StringWidth("Hello"), 0);
    EXPECT_LT(font.StringWidth("iiii"), font.StringWidth("WWWW"));
    // Advances add up: no kerning between the parts.
    EXPECT_FLOAT_EQ(font.StringWidth("22050 Hz"), font.StringWidth("22050") + font.StringWidth(" Hz"));
    EXPECT_FLOAT_EQ(font.StringWidth("abcdef", 3), font.StringWidth("abc"));
    EXPECT_EQ(font.StringWidth(""), 0);
    EXPECT_EQ(font.StringWidth(nullptr), 0);

    BFont big(font);
    big.SetSize(24);
    // Hinted advances are whole pixels, so twice the size is only about twice the width.
    EXPECT_NEAR(big.StringWidth("Hello"), 2 * font.StringWidth("Hello"), 6);
    BFont bold(be_bold_font);
    bold.SetSize(12);
    EXPECT_GT(bold.StringWidth("Hello world"), font.StringWidth("Hello world"));
    // Non-ASCII text is measured by characters, not bytes; broken UTF-8 does not crash.
    EXPECT_GT(font.StringWidth("\xc3\xa9t\xc3\xa9"), 0);
    EXPECT_GT(font.StringWidth("\xff\xfe"), 0);
}

TEST(Text, DrawnStringExtent)
{
    Canvas c(BRect(0, 0, 199, 59));
    c.view->SetFontSize(12);
    font_height h;
    c.view->GetFontHeight(&h);
    const float width = c.view->StringWidth("Hello, gypsy");
    c.view->SetHighColor(kBlack);
    c.view->DrawString("Hello, gypsy", BPoint(20, 30));
    const BRect extent = c.Extent(kWhite);
    ASSERT_TRUE(extent.IsValid());
    EXPECT_GE(extent.left, 20);
    EXPECT_LE(extent.left, 21);
    EXPECT_LE(extent.right, 20 + width);
    EXPECT_GE(extent.right, 20 + width - 3);
    EXPECT_GE(extent.top, 30 - std::ceil(h.ascent));
    EXPECT_LE(extent.top, 30 - 8); // capitals reach well above the baseline
    EXPECT_LE(extent.bottom, 30 + std::ceil(h.descent));
    EXPECT_GE(extent.bottom, 32); // g, y and p hang below it
    EXPECT_FLOAT_EQ(c.view->PenLocation().x, 20 + width);
    // Anti-aliased: some pixels are between black and white.
    int32 grey = 0;
    for (int32 y = int32(extent.top); y <= int32(extent.bottom); y++)
        for (int32 x = int32(extent.left); x <= int32(extent.right); x++) {
            const rgb_color p = c.Pixel(x, y);
            grey += p.red > 0 && p.red < 255;
        }
    EXPECT_GT(grey, 0);
}

TEST(Text, ClippedAndPenContinues)
{
    Canvas c(BRect(0, 0, 199, 59));
    BView* box = new BView(BRect(10, 10, 39, 29), "box", B_FOLLOW_NONE, 0);
    c.view->AddChild(box);
    box->SetHighColor(kBlack);
    box->MovePenTo(BPoint(2, 15));
    box->DrawString("Wide text drawn past the edge");
    const BRect extent = c.Extent(kWhite);
    ASSERT_TRUE(extent.IsValid());
    EXPECT_TRUE(BRect(10, 10, 39, 29).Contains(extent));
    EXPECT_EQ(extent.right, 39);
    EXPECT_GT(box->PenLocation().x, 100);
}
