/*
 * Checks the 8-bit colour map in both directions, a few system colours, and how bitmaps lay out,
 * convert and clip the data they are given. The bitmap checks build on one another: later writes
 * go over the pixels that earlier ones left in the same bitmap.
 */
#include "platform/interface/Bitmap.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/Screen.h"

#include <gtest/gtest.h>

TEST(ColorMap, FixedEntriesAndNearestLookup)
{
    BScreen screen;
    EXPECT_EQ(screen.ColorForIndex(0), (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(screen.ColorForIndex(23), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(screen.ColorForIndex(B_TRANSPARENT_MAGIC_CMAP8), B_TRANSPARENT_COLOR);
    EXPECT_EQ(screen.IndexForColor(216, 216, 216), 23);
    EXPECT_EQ(screen.IndexForColor(0, 0, 0), 0);

    // Every colour's lookup is at least as near as every entry (checked by brute force), and
    // the transparent index is never chosen.
    const rgb_color probes[] = {{150, 90, 30, 255}, {100, 60, 20, 255}, {173, 173, 173, 255},
                                {0x77, 0x74, 0x77, 255}, {255, 255, 255, 255}, {1, 254, 3, 255}};
    for (const rgb_color c : probes) {
        SCOPED_TRACE(testing::Message() << int(c.red) << "," << int(c.green) << "," << int(c.blue));
        const uint8 index = screen.IndexForColor(c);
        EXPECT_NE(index, B_TRANSPARENT_MAGIC_CMAP8);
        // Squared distance in RGB; the uint8 parts are promoted to int, so a negative difference
        // does not wrap.
        const auto distance = [&](rgb_color e) {
            return (e.red - c.red) * (e.red - c.red) + (e.green - c.green) * (e.green - c.green) +
                   (e.blue - c.blue) * (e.blue - c.blue);
        };
        const int found = distance(screen.ColorForIndex(index));
        for (int i = 0; i < 255; i++)
            EXPECT_LE(found, distance(screen.ColorForIndex(uint8(i)))) << "index " << i;
    }
    // Every entry but the transparent one maps back to a colour equal to itself.
    for (int i = 0; i < 255; i++)
        EXPECT_EQ(screen.ColorForIndex(screen.IndexForColor(screen.ColorForIndex(uint8(i)))),
                  screen.ColorForIndex(uint8(i)));
}

TEST(ColorMap, SystemColours)
{
    EXPECT_EQ(ui_color(B_PANEL_BACKGROUND_COLOR), (rgb_color{216, 216, 216, 255}));
    const rgb_color nav = keyboard_navigation_color();
    // Only ranges are checked, so the exact shade of blue can change.
    EXPECT_GT(nav.blue, 200);
    EXPECT_LT(nav.red, 50);
    EXPECT_LT(nav.green, 50);
}

TEST(Bitmap, LayoutAndConversion)
{
    BBitmap cmap(BRect(0, 0, 15, 15), B_CMAP8);
    ASSERT_TRUE(cmap.IsValid());
    // Bounds are inclusive: 0 to 15 is 16 pixels of one byte, and 16 rows make 256 bytes.
    EXPECT_EQ(cmap.BytesPerRow(), 16);
    EXPECT_EQ(cmap.BitsLength(), 256);
    BBitmap odd(BRect(0, 0, 4, 1), B_CMAP8); // rows padded to four bytes
    EXPECT_EQ(odd.BytesPerRow(), 8);
    EXPECT_EQ(odd.BitsLength(), 16);

    uint8 icon[256];
    // Odd offsets get grey (23) and even ones black (0); with 16 bytes a row, odd columns are grey
    // in every row.
    for (int i = 0; i < 256; i++)
        icon[i] = uint8(i % 2 ? 23 : 0);
    cmap.SetBits(icon, 256, 0, B_CMAP8);
    EXPECT_EQ(cmap.PixelAt(0, 0), (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(cmap.PixelAt(1, 0), (rgb_color{216, 216, 216, 255}));

    BBitmap rgb(BRect(0, 0, 15, 15), B_RGB32);
    // Four bytes a pixel, so 16 * 4 = 64.
    EXPECT_EQ(rgb.BytesPerRow(), 64);
    rgb.SetBits(icon, 256, 0, B_CMAP8); // indices converted to colours
    EXPECT_EQ(rgb.PixelAt(1, 0), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(rgb.PixelAt(15, 15), (rgb_color{216, 216, 216, 255}));

    const uint8 bgr[4] = {30, 90, 150, 255}; // (150, 90, 30) into a colour-mapped bitmap
    // Offset 3 is the fourth pixel of the top row; the four source bytes become a single index
    // there.
    cmap.SetBits(bgr, 4, 3, B_RGB32);
    EXPECT_EQ(static_cast<const uint8*>(cmap.Bits())[3], BScreen().IndexForColor(150, 90, 30));
    // Data running past the end is cut off.
    std::vector<uint8> big(1000, 0);
    // Only 6 of the 1000 bytes fit after offset 250 in 256. The last pixel, grey until now because
    // icon[255] is 23, turns black, which shows that the part that fits is still written.
    cmap.SetBits(big.data(), 1000, 250, B_CMAP8);
    EXPECT_EQ(cmap.PixelAt(15, 15), (rgb_color{0, 0, 0, 255}));

    // A right edge of -1 leaves no columns.
    EXPECT_FALSE(BBitmap(BRect(0, 0, -1, 5), B_RGB32).IsValid());
}
