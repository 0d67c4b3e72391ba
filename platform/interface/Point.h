/*
 * Holds a pair of floats with component-wise arithmetic, starting at (0, 0); the compound
 * operators change the point in place and return it for chaining.
 */
#pragma once
// A point in a view's, window's or the screen's coordinates (pixels, y downwards).

#include "platform/support/SupportDefs.h"

class BPoint {
public:
    float x = 0;
    float y = 0;

    constexpr BPoint() = default;
    constexpr BPoint(float x, float y) : x(x), y(y) {}

    void Set(float new_x, float new_y)
    {
        x = new_x;
        y = new_y;
    }
    constexpr BPoint operator+(const BPoint& o) const { return BPoint(x + o.x, y + o.y); }
    constexpr BPoint operator-(const BPoint& o) const { return BPoint(x - o.x, y - o.y); }
    BPoint& operator+=(const BPoint& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    BPoint& operator-=(const BPoint& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    // Compares the floats exactly, so coordinates that differ by a rounding error are unequal.
    constexpr bool operator==(const BPoint& o) const = default;
};

inline constexpr BPoint B_ORIGIN(0, 0);
