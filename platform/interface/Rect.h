/*
 * Stores four edges and offers tests, set operations and moves on them. Constructors and setters
 * keep edges as given, even when reversed, so an empty result is found by asking IsValid(). The
 * methods ending in Copy return a new rectangle; the other inset and offset methods change this
 * one and return it for chaining.
 */
#pragma once
// A rectangle with inclusive edges: BRect(0, 0, 21, 21) covers 22 x 22 pixels, and Width() is
// right - left (21). A rectangle whose right < left or bottom < top is empty (invalid).

#include "platform/interface/Point.h"

#include <algorithm>

class BRect {
public:
    float left = 0;
    float top = 0;
    // The default is empty, so a union can start from BRect() and grow with operator|.
    float right = -1;
    float bottom = -1;

    constexpr BRect() = default;
    constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr BRect(BPoint lt, BPoint rb) : left(lt.x), top(lt.y), right(rb.x), bottom(rb.y) {}

    void Set(float l, float t, float r, float b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    constexpr float Width() const { return right - left; }
    constexpr float Height() const { return bottom - top; }
    // The fraction is cut off, not rounded: a width of 21.9 gives 21.
    constexpr int32 IntegerWidth() const { return int32(right - left); }
    constexpr int32 IntegerHeight() const { return int32(bottom - top); }
    // Equal edges are valid: BRect(5, 5, 5, 5) is one pixel with Width() 0.
    constexpr bool IsValid() const { return left <= right && top <= bottom; }
    constexpr BPoint LeftTop() const { return BPoint(left, top); }
    constexpr BPoint RightBottom() const { return BPoint(right, bottom); }
    constexpr BPoint LeftBottom() const { return BPoint(left, bottom); }
    constexpr BPoint RightTop() const { return BPoint(right, top); }

    constexpr bool Contains(BPoint p) const
    {
        return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
    }
    constexpr bool Contains(const BRect& r) const
    {
        // Compares edges only, without asking whether either rectangle is valid.
        return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
    }
    constexpr bool Intersects(const BRect& r) const
    {
        // Touching edges count as meeting, since both include them: 0..10 and 10..20 share column
        // 10.
        return IsValid() && r.IsValid() && r.left <= right && r.right >= left && r.top <= bottom &&
               r.bottom >= top;
    }
    // Intersection; invalid when the two do not meet.
    constexpr BRect operator&(const BRect& r) const
    {
        // Spans 0..3 and 5..9 give left 5 and right 3, which is how a miss turns out invalid.
        return BRect(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right),
                     std::min(bottom, r.bottom));
    }
    // Smallest rectangle holding both; an invalid operand is ignored.
    constexpr BRect operator|(const BRect& r) const
    {
        if (!IsValid())
            return r;
        if (!r.IsValid())
            return *this;
        // The result also covers any gap: 0..3 and 5..9 join to 0..9.
        return BRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right),
                     std::max(bottom, r.bottom));
    }
    constexpr bool operator==(const BRect& r) const = default;

    BRect& InsetBy(float dx, float dy)
    {
        // Each side moves, so the width shrinks by 2 * dx; negative values grow it. Too large an
        // inset empties it: 0..3 by 2 becomes 2..1.
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    BRect& OffsetBy(float dx, float dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    BRect& OffsetBy(BPoint d) { return OffsetBy(d.x, d.y); }
    // Moves by the distance from the current left top, so the size stays the same.
    BRect& OffsetTo(float x, float y) { return OffsetBy(x - left, y - top); }
    BRect& OffsetTo(BPoint p) { return OffsetTo(p.x, p.y); }
    constexpr BRect InsetByCopy(float dx, float dy) const
    {
        return BRect(left + dx, top + dy, right - dx, bottom - dy);
    }
    constexpr BRect OffsetByCopy(float dx, float dy) const
    {
        return BRect(left + dx, top + dy, right + dx, bottom + dy);
    }
    constexpr BRect OffsetToCopy(float x, float y) const
    {
        return BRect(x, y, x + right - left, y + bottom - top);
    }
};
