/*
 * Does set arithmetic on pixel areas held as a list of rectangles. Incoming rectangles are first
 * snapped to whole pixels; subtract then cuts the stored ones around them, and the operations that
 * rebuild the list collect the pieces in a local vector and swap it in at the end. Nothing merges
 * neighbours, so one area can be held as different lists.
 */
#include "platform/interface/Region.h"

#include <cmath>

namespace {

// Rectangles snap to whole pixels: an edge at 3.4 is pixel 3.
BRect snapped(const BRect& r)
{
    // Floor after adding 0.5 rounds to the nearest pixel with halves going up: 3.5 gives 4 and
    // -0.5 gives 0.
    return BRect(std::floor(r.left + 0.5f), std::floor(r.top + 0.5f), std::floor(r.right + 0.5f),
                 std::floor(r.bottom + 0.5f));
}

// Appends what is left of a after taking away b (at most four rectangles).
void subtract(const BRect& a, const BRect& b, std::vector<BRect>& out)
{
    if (!a.Intersects(b)) {
        out.push_back(a);
        return;
    }
    // The bands above and below b take a's full width, the side pieces only the shared rows, so no
    // pixel comes out twice. Taking (3, 3, 5, 5) from (0, 0, 9, 9) leaves (0, 0, 9, 2), (0, 6, 9,
    // 9), (0, 3, 2, 5) and (6, 3, 9, 5). The steps of 1 are there because edges are inclusive.
    if (a.top < b.top)
        out.emplace_back(a.left, a.top, a.right, b.top - 1);
    if (a.bottom > b.bottom)
        out.emplace_back(a.left, b.bottom + 1, a.right, a.bottom);
    const float top = std::max(a.top, b.top), bottom = std::min(a.bottom, b.bottom);
    if (a.left < b.left)
        out.emplace_back(a.left, top, b.left - 1, bottom);
    if (a.right > b.right)
        out.emplace_back(b.right + 1, top, a.right, bottom);
}

} // namespace

BRegion::BRegion(const BRect& rect)
{
    Set(rect);
}

BRect BRegion::Frame() const
{
    BRect frame;
    for (const BRect& r : rects)
        frame = frame | r;
    return frame;
}

BRect BRegion::RectAt(int32 index) const
{
    if (index < 0 || index >= CountRects())
        return BRect();
    return rects[size_t(index)];
}

bool BRegion::Contains(BPoint point) const
{
    // The point rounds as the edges do, so 3.4 tests pixel 3.
    const BPoint p(std::floor(point.x + 0.5f), std::floor(point.y + 0.5f));
    for (const BRect& r : rects)
        if (r.Contains(p))
            return true;
    return false;
}

bool BRegion::Intersects(const BRect& rect) const
{
    const BRect s = snapped(rect);
    for (const BRect& r : rects)
        if (r.Intersects(s))
            return true;
    return false;
}

void BRegion::Set(const BRect& rect)
{
    rects.clear();
    const BRect s = snapped(rect);
    if (s.IsValid())
        rects.push_back(s);
}

void BRegion::MakeEmpty()
{
    rects.clear();
}

void BRegion::Include(const BRect& rect)
{
    const BRect s = snapped(rect);
    if (!s.IsValid())
        return;
    // Keep the list disjoint: drop what the new rectangle covers, cut the rest around it.
    std::vector<BRect> kept;
    kept.reserve(rects.size() + 4);
    for (const BRect& r : rects) {
        if (s.Contains(r))
            continue;
        subtract(r, s, kept);
    }
    kept.push_back(s);
    rects.swap(kept);
}

void BRegion::Include(const BRegion& region)
{
    for (const BRect& r : region.rects)
        Include(r);
}

void BRegion::Exclude(const BRect& rect)
{
    const BRect s = snapped(rect);
    if (!s.IsValid())
        return;
    std::vector<BRect> kept;
    kept.reserve(rects.size() + 4);
    // A rectangle wholly inside s passes none of subtract's four edge tests and so disappears.
    for (const BRect& r : rects)
        subtract(r, s, kept);
    rects.swap(kept);
}

void BRegion::Exclude(const BRegion& region)
{
    for (const BRect& r : region.rects)
        Exclude(r);
}

void BRegion::IntersectWith(const BRect& rect)
{
    const BRect s = snapped(rect);
    std::vector<BRect> kept;
    for (const BRect& r : rects) {
        const BRect i = r & s;
        if (i.IsValid())
            kept.push_back(i);
    }
    rects.swap(kept);
}

void BRegion::IntersectWith(const BRegion& region)
{
    std::vector<BRect> kept;
    // Both lists are disjoint, so the overlaps of their pairs are disjoint too.
    for (const BRect& a : rects)
        for (const BRect& b : region.rects) {
            const BRect i = a & b;
            if (i.IsValid())
                kept.push_back(i);
        }
    rects.swap(kept);
}

void BRegion::OffsetBy(float dx, float dy)
{
    // Whole-pixel steps keep the edges on whole pixels; an offset of 0.4 moves nothing.
    const float ix = std::floor(dx + 0.5f), iy = std::floor(dy + 0.5f);
    for (BRect& r : rects)
        r.OffsetBy(ix, iy);
}
