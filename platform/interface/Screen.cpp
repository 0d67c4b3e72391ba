/*
 * Converts the display driver's pixel rectangles into interface coordinates and serves the fixed
 * 256-colour table. Both rectangles pass through screen_rect, which divides by the current
 * interface scale, so they follow a change of scale. Colour lookups in either direction read one
 * shared table, built on first use.
 */
#include "platform/interface/Screen.h"

#include "platform/backend/display_driver.h"
#include "platform/interface/Scale.h"

#include <algorithm>
#include <cmath>

namespace {

// 0 … 28 a grey ramp through (216, 216, 216) at 23; 29 … 244 a 6 x 6 x 6 colour cube;
// 245 … 254 the greys of bevels and disabled looks; 255 the transparent magic colour.
color_map make_system_colors()
{
    color_map map{};
    for (int i = 0; i <= 28; i++) {
        // Entry 23 comes out as exactly 216; entry 28 would be 263 and is capped at 255.
        const uint8 v = uint8(std::min(255L, std::lround(i * 216.0 / 23.0)));
        map.color_list[i] = {v, v, v, 255};
    }
    int index = 29;
    // Blue runs fastest, so a cube colour sits at 29 + 36 r + 6 g + b, with white at 244.
    for (int r = 0; r < 6; r++)
        for (int g = 0; g < 6; g++)
            for (int b = 0; b < 6; b++)
                map.color_list[index++] = {uint8(r * 51), uint8(g * 51), uint8(b * 51), 255};
    const uint8 greys[10] = {101, 112, 128, 144, 152, 170, 173, 200, 217, 236};
    for (uint8 v : greys)
        map.color_list[index++] = {v, v, v, 255};
    map.color_list[B_TRANSPARENT_MAGIC_CMAP8] = B_TRANSPARENT_COLOR;
    return map;
}

// The display's pixels x … x + width - 1 in the interface's coordinates (the whole pixels in
// them).
BRect screen_rect(int32 x, int32 y, int32 width, int32 height)
{
    const float scale = interface_scale();
    // Partly covered pixels are left out: at scale 1.5 a start of 50 becomes 34, and an end of
    // 1000 becomes 666, less 1 for the inclusive edge, 665.
    return BRect(std::ceil(float(x) / scale), std::ceil(float(y) / scale),
                 std::floor(float(x + width) / scale) - 1,
                 std::floor(float(y + height) / scale) - 1);
}

} // namespace

const color_map* system_colors()
{
    // Initialised once even with several threads calling; the pointer stays good until the program
    // exits.
    static const color_map map = make_system_colors();
    return &map;
}

BRect BScreen::Frame() const
{
    int32 width = 0, height = 0;
    display_driver()->screen_size(&width, &height);
    return screen_rect(0, 0, width, height);
}

BRect BScreen::WorkArea() const
{
    int32 x = 0, y = 0, width = 0, height = 0;
    display_driver()->work_area(&x, &y, &width, &height);
    return screen_rect(x, y, width, height);
}

const color_map* BScreen::ColorMap() const
{
    return system_colors();
}

uint8 BScreen::IndexForColor(rgb_color color) const
{
    return IndexForColor(color.red, color.green, color.blue, color.alpha);
}

uint8 BScreen::IndexForColor(uint8 red, uint8 green, uint8 blue, uint8 alpha) const
{
    const color_map* map = system_colors();
    int best = 0;
    int best_distance = INT32_MAX;
    // Stopping before the magic index keeps an opaque colour from turning transparent.
    for (int i = 0; i < B_TRANSPARENT_MAGIC_CMAP8; i++) {
        const rgb_color c = map->color_list[i];
        const int dr = c.red - red, dg = c.green - green, db = c.blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison lets the lowest index win a tie: white gives 28 from the grey
        // ramp, not 244 from the cube.
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return uint8(best);
}

rgb_color BScreen::ColorForIndex(uint8 index) const
{
    return system_colors()->color_list[index];
}
