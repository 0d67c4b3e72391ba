// The pressed and disabled colours of icon pixels, and what the icons are drawn with.

#include "platform/interface/Screen.h"
#include "window/icons.h"
#include "window/picbutton.h"

#include <gtest/gtest.h>

// Checks the colours computed for pressed and disabled icons against worked values, then checks
// the icon pictures by counting their pixels. Neither test opens a window. The second looks up
// each byte of an icon in the system colour map and sorts the result into background, black, red
// and blue, so it pins down the character of a picture without fixing its exact shape.
TEST(IconColors, PressedAndDisabled)
{
    struct Case
    {
        rgb_color in, pressed, disabled;
    };
    // Pressing keeps two thirds of each channel: 150, 90, 30 becomes 100, 60, 20. The disabled
    // values fit the channels' mean moved halfway to white: 90 gives 172.5, rounded up to 173.
    for (const Case& c : {Case{{150, 90, 30, 255}, {100, 60, 20, 255}, {173, 173, 173, 255}},
                          Case{{0, 0, 0, 255}, {0, 0, 0, 255}, {128, 128, 128, 255}},
                          Case{{255, 255, 255, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}},
                          Case{{216, 216, 216, 255}, {144, 144, 144, 255}, {236, 236, 236, 255}}}) {
        SCOPED_TRACE(testing::Message()
                     << int(c.in.red) << "," << int(c.in.green) << "," << int(c.in.blue));
        EXPECT_EQ(pressed_icon_color(c.in), c.pressed);
        EXPECT_EQ(disabled_icon_color(c.in), c.disabled);
    }
}

TEST(Icons, OneBackgroundBlackStrokesAndTheirColouredParts)
{
    const color_map* map = system_colors();
    struct Case
    {
        const Icon16* icon;
        const char* name;
        bool red, blue;
    };
    for (const Case& c :
         {Case{&icon_play, "play", false, false}, Case{&icon_playall, "playall", false, false},
          Case{&icon_stop, "stop", false, false}, Case{&icon_zoomin, "zoomin", false, false},
          Case{&icon_zoomout, "zoomout", false, false}, Case{&icon_showall, "showall", true, false},
          Case{&icon_showrange, "showrange", false, true}, Case{&icon_rec, "rec", true, false}}) {
        SCOPED_TRACE(c.name);
        int background = 0, black = 0, red = 0, blue = 0;
        for (uint8 index : *c.icon) {
            const rgb_color color = map->color_list[index];
            background += index == 23;
            black += index == 0;
            red += color.red > 140 && color.green < 110 && color.blue < 110;
            blue += color.blue > 140 && color.red < 60;
        }
        // The corners are background, the light grey of panels.
        EXPECT_EQ((*c.icon)[0], 23);
        EXPECT_EQ((*c.icon)[255], 23);
        EXPECT_EQ(map->color_list[23], (rgb_color{216, 216, 216, 255}));
        EXPECT_GT(background, 80);
        if (c.icon != &icon_rec) {
            EXPECT_GT(black, 10);
        }
        // Up to ten matching pixels still count as none, so the coloured part must be clearly
        // there or clearly absent.
        EXPECT_EQ(red > 10, c.red);
        EXPECT_EQ(blue > 10, c.blue);
    }
    // Play-all is play with a bar in front: more ink, and different icons throughout.
    EXPECT_NE(icon_play, icon_playall);
    EXPECT_NE(icon_zoomin, icon_zoomout);
}
