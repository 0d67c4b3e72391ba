#pragma once
// The interface's scale factor. A window's framebuffer holds scale x scale device pixels for
// every pixel of its coordinates: positions, pens, patterns, fonts and bitmaps are drawn that
// much larger (text rasterised at the larger size), while views, windows and the screen keep
// the coordinates they have at scale 1. Scales are multiples of 0.5 from 1 to 4, so that a
// device pixel always lies in one pixel of the coordinates.

#include "platform/interface/Rect.h"

#include <cmath>
#include <string>

inline constexpr float kMinScale = 1, kMaxScale = 4;

// DOLMETS_SCALE when set (and valid), else scale_for_dpi of the display's resolution. Decided
// at the first call; any thread.
float interface_scale();
// Replaces it for the windows made from now on and for every text measured from now on.
void set_interface_scale(float scale);
// dpi / 96 rounded to a step of 0.5, within kMinScale … kMaxScale; 1 when dpi is unknown (0).
float scale_for_dpi(float dpi);
// A DOLMETS_SCALE value ("1", "1.5", "2" …) rounded to a step of 0.5; 0 when it is no number
// within kMinScale … kMaxScale.
float parse_scale(const std::string& text);

// The device pixel where the pixel edge at v (a coordinate) lies.
inline int32 device_edge(float v, float scale)
{
    return int32(std::floor(v * scale + 0.5f));
}

// The device pixels that cover the whole pixels of rect (inclusive edges).
inline BRect device_rect(BRect rect, float scale)
{
    if (scale == 1)
        return rect;
    return BRect(float(device_edge(rect.left, scale)), float(device_edge(rect.top, scale)),
                 float(device_edge(rect.right + 1, scale) - 1),
                 float(device_edge(rect.bottom + 1, scale) - 1));
}

// The pixel of the coordinates that holds device pixel d.
inline int32 logical_pixel(int32 d, float scale)
{
    return int32(std::floor(float(d) / scale));
}
