#pragma once
// Colours, drawing modes, patterns and colour spaces.

#include "platform/support/SupportDefs.h"

struct rgb_color {
    uint8 red;
    uint8 green;
    uint8 blue;
    uint8 alpha;

    constexpr bool operator==(const rgb_color& o) const = default;
};

inline constexpr rgb_color make_color(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255)
{
    return rgb_color{red, green, blue, alpha};
}

// A view colour of B_TRANSPARENT_COLOR means the view's background is not painted; a bitmap
// pixel of this colour is skipped in B_OP_OVER.
inline constexpr rgb_color B_TRANSPARENT_COLOR = {0x77, 0x74, 0x77, 0x00};
// The colour-map index that B_OP_OVER skips in B_CMAP8 bitmaps.
inline constexpr uint8 B_TRANSPARENT_MAGIC_CMAP8 = 0xff;

// How a primitive combines its colour with the pixels already there. Pattern bits that are 1
// take the high colour, bits that are 0 the low colour; only B_OP_COPY writes the 0 bits.
enum drawing_mode : uint8 {
    B_OP_COPY,     // 1 bits high colour, 0 bits low colour
    B_OP_OVER,     // 1 bits high colour, 0 bits untouched
    B_OP_ERASE,    // 1 bits low colour, 0 bits untouched
    B_OP_INVERT,   // 1 bits invert the destination's RGB, 0 bits untouched
    B_OP_ADD,      // 1 bits add the high colour, saturating
    B_OP_SUBTRACT, // 1 bits subtract the high colour, saturating at 0
    B_OP_BLEND,    // 1 bits average of high colour and destination
    B_OP_MIN,      // 1 bits component-wise minimum
    B_OP_MAX,      // 1 bits component-wise maximum
    B_OP_ALPHA,    // 1 bits high colour blended by its alpha
};

// Eight rows of eight pixels; the most significant bit of a row is its leftmost pixel. Patterns
// repeat from the view's origin.
struct pattern {
    uint8 data[8];

    constexpr bool operator==(const pattern& o) const = default;
};

inline constexpr pattern B_SOLID_HIGH = {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
inline constexpr pattern B_SOLID_LOW = {{0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr pattern B_MIXED_COLORS = {{0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55, 0xaa, 0x55}};

enum color_space : uint32 {
    B_NO_COLOR_SPACE = 0,
    B_CMAP8,  // one byte per pixel, an index into the system colour map
    B_RGB32,  // four bytes per pixel: blue, green, red, unused (little-endian 0x00RRGGBB)
    B_RGBA32, // four bytes per pixel: blue, green, red, alpha
};

// The 256 colours of the system colour map and the inverse lookup (see BScreen).
struct color_map {
    rgb_color color_list[256];
};
