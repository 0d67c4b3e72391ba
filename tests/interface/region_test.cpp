/*
 * Tests BRegion's set operations on whole pixels. Results are measured in two ways, by adding up
 * the region's rectangles and by asking Contains point by point, so a wrong rectangle list and a
 * wrong point test cannot easily hide each other.
 */
#include "platform/interface/Region.h"

#include <gtest/gtest.h>

namespace {

// Pixels covered, counted rect by rect: also proves the rectangles are disjoint when it
// matches a brute-force count.
int64_t area(const BRegion& r)
{
    int64_t n = 0;
    for (int32 i = 0; i < r.CountRects(); i++) {
        const BRect b = r.RectAt(i);
        // IntegerWidth is right minus left, so 0 to 9 gives 9 for ten pixels, hence the + 1.
        n += int64_t(b.IntegerWidth() + 1) * (b.IntegerHeight() + 1);
    }
    return n;
}

// Only points from -5 to 59 are tried on each axis, so a region reaching further would be counted
// short.
int64_t brute_area(const BRegion& r)
{
    int64_t n = 0;
    for (int y = -5; y < 60; y++)
        for (int x = -5; x < 60; x++)
            n += r.Contains(BPoint(float(x), float(y)));
    return n;
}

} // namespace

TEST(Region, IncludeExcludeIntersect)
{
    BRegion r(BRect(0, 0, 9, 9)); // 100
    EXPECT_EQ(area(r), 100);
    r.Include(BRect(5, 5, 14, 14)); // + 100 - 25 overlap
    EXPECT_EQ(area(r), 175);
    EXPECT_EQ(brute_area(r), 175);
    EXPECT_EQ(r.Frame(), BRect(0, 0, 14, 14));
    r.Exclude(BRect(3, 3, 6, 6)); // 16 pixels, all inside
    EXPECT_EQ(area(r), 159);
    EXPECT_EQ(brute_area(r), 159);
    EXPECT_FALSE(r.Contains(BPoint(4, 4)));
    EXPECT_TRUE(r.Contains(BPoint(2, 2)));
    EXPECT_TRUE(r.Contains(BPoint(14, 14)));
    EXPECT_FALSE(r.Contains(BPoint(15, 14)));

    BRegion other(BRect(0, 0, 4, 49));
    r.IntersectWith(other); // columns 0..4 of the first square, minus the hole's x 3..4, y 3..6
    EXPECT_EQ(brute_area(r), area(r));
    // 50 - 8 = 42. The second square starts at column 5 and adds nothing.
    EXPECT_EQ(area(r), 5 * 10 - 2 * 4);
}

TEST(Region, EmptyAndInvalid)
{
    BRegion r;
    EXPECT_EQ(r.CountRects(), 0);
    EXPECT_FALSE(r.Frame().IsValid());
    r.Include(BRect(5, 5, 4, 4)); // invalid: ignored
    EXPECT_EQ(r.CountRects(), 0);
    EXPECT_FALSE(r.RectAt(0).IsValid());
    r.Include(BRect(0, 0, 0, 0)); // one pixel
    EXPECT_EQ(area(r), 1);
    r.Exclude(BRect(0, 0, 0, 0));
    EXPECT_EQ(r.CountRects(), 0);
}

TEST(Region, OffsetAndRegionOperands)
{
    BRegion a(BRect(0, 0, 9, 9));
    BRegion b(BRect(20, 20, 29, 29));
    a.Include(b);
    EXPECT_EQ(area(a), 200);
    a.OffsetBy(3, 4);
    EXPECT_EQ(a.Frame(), BRect(3, 4, 32, 33));
    // Only a was moved, so b's frame needs the same shift to hit its square exactly.
    a.Exclude(b.Frame().OffsetByCopy(3, 4));
    EXPECT_EQ(a.Frame(), BRect(3, 4, 12, 13));
    // Edges are inclusive: (12, 13) is the last pixel of a and counts as an overlap, one step
    // further does not.
    EXPECT_TRUE(a.Intersects(BRect(12, 13, 40, 40)));
    EXPECT_FALSE(a.Intersects(BRect(13, 14, 40, 40)));
}
