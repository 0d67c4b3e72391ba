#pragma once
// A set of pixels as a list of disjoint rectangles with integer, inclusive edges.

#include "platform/interface/Rect.h"

#include <vector>

class BRegion {
public:
    BRegion() = default;
    explicit BRegion(const BRect& rect);

    // The bounding rectangle; invalid when empty.
    BRect Frame() const;
    int32 CountRects() const { return int32(rects.size()); }
    // The index-th rectangle; an invalid rectangle out of range.
    BRect RectAt(int32 index) const;
    bool Contains(BPoint point) const;
    bool Intersects(const BRect& rect) const;

    void Set(const BRect& rect);
    void MakeEmpty();
    void Include(const BRect& rect);
    void Include(const BRegion& region);
    void Exclude(const BRect& rect);
    void Exclude(const BRegion& region);
    void IntersectWith(const BRect& rect);
    void IntersectWith(const BRegion& region);
    void OffsetBy(float dx, float dy);

private:
    std::vector<BRect> rects; // disjoint, each valid, edges on whole pixels
};
