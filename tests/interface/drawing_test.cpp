/*
 * Pins down, pixel by pixel, what BView's drawing calls leave in a window's framebuffer. Tests
 * draw on a fresh Canvas through its view or a child view and read the result back: Count gives
 * the number of pixels of a colour, Extent the box around whatever differs from a colour, Pixel a
 * single point. Count and Extent together fix both how much was painted and where. Direct calls
 * show up at once, while tests that use a DrawView or a view colour go through Update, which runs
 * the pending drawing first.
 */
#include "platform/interface/Bitmap.h"
#include "platform/interface/Region.h"
#include "tests/interface/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(Drawing, RectCoverageHasInclusiveEdges)
{
    Canvas c;
    c.view->SetHighColor(kBlack);
    c.view->FillRect(BRect(2, 3, 21, 21));
    // Both edges belong to the rectangle: 21 - 2 + 1 = 20 columns and 21 - 3 + 1 = 19 rows, 380
    // pixels.
    EXPECT_EQ(c.Count(kBlack), 20 * 19);
    EXPECT_EQ(c.Extent(kWhite), BRect(2, 3, 21, 21));

    // Filling with the low colour wipes the canvas back to white, so the next count starts from
    // nothing.
    c.view->FillRect(c.view->Bounds(), B_SOLID_LOW);
    c.view->StrokeRect(BRect(10, 10, 19, 14));
    // Two full rows of 10, then a pixel at each end of the 3 rows between, 26 in all; corners
    // count once.
    EXPECT_EQ(c.Count(kBlack), 2 * 10 + 2 * 3);
    EXPECT_EQ(c.Extent(kWhite), BRect(10, 10, 19, 14));
    EXPECT_EQ(c.Count(kWhite, BRect(11, 11, 18, 13)), 8 * 3);

    // A two-pixel pen strokes two-pixel bands inside the edges.
    c.view->FillRect(c.view->Bounds(), B_SOLID_LOW);
    c.view->SetPenSize(2);
    c.view->StrokeRect(BRect(10, 10, 19, 19));
    // The outline is 10 by 10; two pixels off each side leave a 6 by 6 hole, so 64 pixels are
    // black.
    EXPECT_EQ(c.Count(kBlack), 100 - 36);
    EXPECT_EQ(c.Count(kWhite, BRect(12, 12, 17, 17)), 36);
}

TEST(Drawing, LineCoverage)
{
    struct Case {
        BPoint from, to;
        float pen;
        int32 pixels;
        BRect extent;
    };
    // Both end points are painted, so 0 to 9 is 10 pixels and a line to its own start is one. A
    // pen of 3 adds a row on each side (9 to 11 around 10); a pen of 2 has no middle and puts its
    // extra column on the right (10 and 11). The slanted line to (20, 5) paints one pixel per
    // column, 21 in all.
    const Case cases[] = {
        {BPoint(0, 5), BPoint(9, 5), 1, 10, BRect(0, 5, 9, 5)},
        {BPoint(9, 5), BPoint(0, 5), 1, 10, BRect(0, 5, 9, 5)},
        {BPoint(4, 0), BPoint(4, 20), 1, 21, BRect(4, 0, 4, 20)},
        {BPoint(0, 0), BPoint(9, 9), 1, 10, BRect(0, 0, 9, 9)},
        {BPoint(3, 3), BPoint(3, 3), 1, 1, BRect(3, 3, 3, 3)},
        {BPoint(0, 10), BPoint(9, 10), 3, 30, BRect(0, 9, 9, 11)},
        {BPoint(10, 0), BPoint(10, 9), 2, 20, BRect(10, 0, 11, 9)},
        {BPoint(0, 0), BPoint(20, 5), 1, 21, BRect(0, 0, 20, 5)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.from.x << "," << k.from.y << " -> " << k.to.x << ","
                                        << k.to.y << " pen " << k.pen);
        // A new canvas for each case, since the counts cover the whole window and would include
        // earlier lines.
        Canvas c;
        c.view->SetPenSize(k.pen);
        c.view->StrokeLine(k.from, k.to);
        EXPECT_EQ(c.Count(kBlack), k.pixels);
        EXPECT_EQ(c.Extent(kWhite), k.extent);
        // Stroking moves the pen to the end point as given, whichever direction the line ran.
        EXPECT_EQ(c.view->PenLocation(), k.to);
    }
    Canvas c; // the diagonal is exactly the pixels with x == y
    c.view->StrokeLine(BPoint(0, 0), BPoint(9, 9));
    // The table already fixed this line at 10 pixels, so ten black ones on the diagonal leave none
    // to lie elsewhere.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(c.Pixel(i, i), kBlack);
}

TEST(Drawing, InvertingTwiceRestores)
{
    Canvas c;
    // Twenty stripes, each 5 pixels wide, cover all 100 columns, so the inversion meets many
    // different colours. The factors keep each channel within 0 to 255: the last stripe is (228,
    // 122, 57).
    for (int i = 0; i < 20; i++) {
        c.view->SetHighColor(uint8(i * 12), uint8(255 - i * 7), uint8(i * 3));
        c.view->FillRect(BRect(float(i * 5), 0, float(i * 5 + 4), 79));
    }
    c.view->SetHighColor(kBlack);
    c.view->DrawString("Inverted", BPoint(5, 40));
    // Copied after the text is drawn, so the glyphs are part of what has to come back. The
    // framebuffer is read as 80 rows of 100 pixels, row after row.
    std::vector<uint32> before(c.window->Framebuffer(), c.window->Framebuffer() + 100 * 80);

    // Both edges, 13 and 57, fall inside a stripe, so an edge off by one shows against a neighbour
    // of the same original colour.
    const BRect strip(13, 0, 57, 79);
    c.view->InvertRect(strip);
    for (int x = 0; x < 100; x++) {
        const uint32 p = before[size_t(20 * 100 + x)];
        // Each channel is flipped by itself and the cast to uint8 drops the bits above it. Stripe
        // 4, at x 20 to 24, goes from (48, 227, 12) to (207, 28, 243).
        const rgb_color expected = strip.Contains(BPoint(float(x), 20))
            ? rgb_color{uint8(~(p >> 16)), uint8(~(p >> 8)), uint8(~p), 255}
            : rgb_color{uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
        EXPECT_EQ(c.Pixel(x, 20), expected) << "x " << x;
    }
    c.view->InvertRect(strip);
    // Flipping bits twice loses nothing, so the comparison is exact, with no tolerance.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), c.window->Framebuffer()));

    // The drawing mode does the same for lines: a one-pixel cursor drawn and taken away.
    c.view->SetDrawingMode(B_OP_INVERT);
    c.view->StrokeLine(BPoint(30, 0), BPoint(30, 79));
    // Index 5 * 100 + 30 is row 5, column 30, a point on the cursor line; without this check, a
    // stroke that painted nothing would pass the restore test below.
    EXPECT_NE(c.Pixel(30, 5), (rgb_color{uint8(before[5 * 100 + 30] >> 16), uint8(before[5 * 100 + 30] >> 8), uint8(before[5 * 100 + 30]), 255}));
    c.view->StrokeLine(BPoint(30, 0), BPoint(30, 79));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), c.window->Framebuffer()));
}

TEST(Drawing, Patterns)
{
    Canvas c;
    c.view->SetHighColor(kRed);
    c.view->SetLowColor(kBlue);
    c.view->FillRect(BRect(0, 0, 15, 15), B_MIXED_COLORS);
    // The checkerboard begins with the high colour at (0, 0); pixels with an even x + y are red.
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++)
            EXPECT_EQ(c.Pixel(x, y), (x + y) % 2 == 0 ? kRed : kBlue) << x << "," << y;

    // Stripes: columns 0, 1, 4, 5 of every 8 take the high colour; over B_OP_OVER the others
    // keep what was there.
    const pattern stripes = {{0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc}};
    // Lays down blue first, still in copy mode, so the columns the stripes skip have a known
    // colour to keep.
    c.view->FillRect(BRect(20, 0, 39, 9), B_SOLID_LOW);
    c.view->SetDrawingMode(B_OP_OVER);
    c.view->SetHighColor(kBlack);
    c.view->FillRect(BRect(20, 0, 39, 9), stripes);
    for (int x = 20; x < 40; x++) {
        // 0xcc is 11001100 in binary with the high bit leftmost. Column 20 gives 20 % 8 = 4 and 4
        // % 4 = 0, so it is on; column 22 gives 6, then 2, so it is off.
        const bool on = ((x % 8) % 4) < 2;
        EXPECT_EQ(c.Pixel(x, 5), on ? kBlack : kBlue) << x;
    }
    // Patterns start at the view's origin, not the window's.
    BView* shifted = new BView(BRect(41, 0, 60, 9), "shifted", B_FOLLOW_NONE, 0);
    c.view->AddChild(shifted);
    shifted->SetHighColor(kBlack);
    shifted->SetLowColor(kWhite);
    shifted->FillRect(shifted->Bounds(), stripes);
    EXPECT_EQ(c.Pixel(41, 0), kBlack);
    // The telling column: counted from the window, 42 % 4 is 2 and would be off, but in the view
    // it is column 1 and on.
    EXPECT_EQ(c.Pixel(42, 0), kBlack);
    EXPECT_EQ(c.Pixel(43, 0), kWhite);

    // The view is still in B_OP_OVER from the stripes; copy mode is set again before the low
    // colour is expected to fill the whole square.
    c.view->SetDrawingMode(B_OP_COPY);
    c.view->FillRect(BRect(0, 20, 9, 29), B_SOLID_LOW);
    EXPECT_EQ(c.Count(kBlue, BRect(0, 20, 9, 29)), 100);
}

TEST(Drawing, ModesCombineWithTheDestination)
{
    Canvas c;
    c.view->SetHighColor(100, 100, 100);
    c.view->FillRect(BRect(0, 0, 9, 9));
    struct Case {
        drawing_mode mode;
        rgb_color high;
        rgb_color expected;
    };
    // The high colour meets a destination of 100 in each channel. Add stops at 255 (100 + 200) and
    // subtract at 0 (100 - 200). Blend averages: (100 + 200) / 2 = 150. Alpha 128 weighs the
    // source by about half, so 200 gives 150 and 0 gives 50. Erase ignores the high colour.
    const Case cases[] = {
        {B_OP_COPY, {10, 20, 30, 255}, {10, 20, 30, 255}},
        {B_OP_ADD, {200, 20, 30, 255}, {255, 120, 130, 255}},
        {B_OP_SUBTRACT, {200, 20, 30, 255}, {0, 80, 70, 255}},
        {B_OP_BLEND, {200, 0, 50, 255}, {150, 50, 75, 255}},
        {B_OP_MIN, {200, 0, 50, 255}, {100, 0, 50, 255}},
        {B_OP_MAX, {200, 0, 50, 255}, {200, 100, 100, 255}},
        {B_OP_ALPHA, {200, 0, 100, 128}, {150, 50, 100, 255}},
        {B_OP_ERASE, {0, 0, 0, 255}, {255, 255, 255, 255}}, // the low colour
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.mode));
        // Back to copy before the grey is laid down, or it would be combined with the last case's
        // result by the last case's mode.
        c.view->SetDrawingMode(B_OP_COPY);
        c.view->SetHighColor(100, 100, 100);
        c.view->FillRect(BRect(0, 0, 9, 9));
        c.view->SetDrawingMode(k.mode);
        c.view->SetHighColor(k.high);
        c.view->FillRect(BRect(0, 0, 9, 9));
        const rgb_color got = c.Pixel(5, 5);
        // One step of tolerance allows for rounding: 128 / 255 is a little over a half, so the
        // alpha case comes to about 150.2 and 49.8.
        EXPECT_NEAR(got.red, k.expected.red, 1);
        EXPECT_NEAR(got.green, k.expected.green, 1);
        EXPECT_NEAR(got.blue, k.expected.blue, 1);
    }
}

TEST(Drawing, ClippedByParentAndChildren)
{
    Canvas c;
    BView* parent = new BView(BRect(10, 10, 49, 49), "parent", B_FOLLOW_NONE, 0);
    // Its frame is in the parent's coordinates, so in the window it would span 30 to 69.
    BView* child = new BView(BRect(20, 20, 59, 59), "child", B_FOLLOW_NONE, 0); // past the parent
    c.view->AddChild(parent);
    parent->AddChild(child);

    child->SetHighColor(kRed);
    child->FillRect(child->Bounds());
    // The child shows only inside the parent: window 30..49 both ways.
    EXPECT_EQ(c.Count(kRed), 20 * 20);
    EXPECT_EQ(c.Extent(kWhite), BRect(30, 30, 49, 49));

    parent->SetHighColor(kBlue);
    parent->FillRect(parent->Bounds());
    EXPECT_EQ(c.Count(kBlue), 40 * 40 - 20 * 20); // the child's part is not painted
    EXPECT_EQ(c.Count(kRed), 20 * 20);

    // Hidden children no longer clip; nothing paints outside the window.
    child->Hide();
    parent->FillRect(parent->Bounds());
    EXPECT_EQ(c.Count(kBlue), 40 * 40);
    c.view->SetHighColor(kBlack);
    c.view->FillRect(BRect(-50, -50, 500, 500));
    // The parent is still visible, so its 1600 pixels are kept from the view below it, and the
    // oversized rectangle gets the other 6400.
    EXPECT_EQ(c.Count(kBlack), 100 * 80 - 40 * 40);
}

TEST(Drawing, DrawIsClippedToTheUpdateRegion)
{
    Canvas c;
    auto* view = new DrawView(BRect(0, 0, 99, 79), [](BView* v, BRect) {
        v->SetHighColor(kBlack);
        v->FillRect(v->Bounds()); // asks for everything, gets only the dirty part
    });
    // With a transparent background, black pixels in the view come from its Draw code and nothing
    // is filled in behind it.
    view->SetViewColor(B_TRANSPARENT_COLOR);
    c.view->AddChild(view);
    c.Update();
    EXPECT_EQ(c.Count(kBlack), 100 * 80);

    c.view->SetViewColor(kWhite);
    view->SetHighColor(kWhite);
    // Painted directly, outside an update, so it covers the whole view; any black found later must
    // come from the next Draw.
    view->FillRect(view->Bounds());
    // The count so far is the baseline, so the checks below don't depend on how many passes the
    // first Update took.
    const int draws = view->draws;
    view->Invalidate(BRect(10, 10, 19, 19));
    view->Invalidate(BRect(15, 15, 24, 24)); // overlapping: coalesced into one pass
    c.Update();
    EXPECT_EQ(view->draws, draws + 1);
    EXPECT_EQ(view->last_update, BRect(10, 10, 24, 24));
    // Two squares of 100 share columns and rows 15 to 19, 25 pixels, which count once: 175. The
    // bounding box handed to Draw would hold 225.
    EXPECT_EQ(c.Count(kBlack), 100 + 100 - 25);
    EXPECT_EQ(c.Pixel(20, 12), kWhite); // inside the bounding box, outside the region
    c.Update();
    EXPECT_EQ(view->draws, draws + 1); // nothing dirty, no pass
}

TEST(Drawing, ViewColourPaintsUnlessTransparent)
{
    Canvas c;
    c.view->SetHighColor(kBlack);
    // Black goes down first so that the transparent view has something to let through.
    c.view->FillRect(c.view->Bounds());
    auto* grey = new BView(BRect(0, 0, 9, 9), "grey", B_FOLLOW_NONE, 0);
    grey->SetViewColor(216, 216, 216);
    auto* clear = new BView(BRect(20, 0, 29, 9), "clear", B_FOLLOW_NONE, 0);
    clear->SetViewColor(B_TRANSPARENT_COLOR);
    // The view behind must be transparent too, or its own background could cover the black during
    // Update.
    c.view->SetViewColor(B_TRANSPARENT_COLOR);
    c.view->AddChild(grey);
    c.view->AddChild(clear);
    c.Update();
    EXPECT_EQ(c.Count(rgb_color{216, 216, 216, 255}), 100);
    EXPECT_EQ(c.Count(kBlack, BRect(20, 0, 29, 9)), 100);
}

TEST(Drawing, LineArrays)
{
    Canvas c;
    c.view->SetHighColor(kBlue);
    c.view->BeginLineArray(3);
    c.view->AddLine(BPoint(0, 0), BPoint(0, 9), kRed);
    c.view->AddLine(BPoint(2, 0), BPoint(2, 9), kBlack);
    c.view->AddLine(BPoint(0, 20), BPoint(9, 29), kRed);
    EXPECT_EQ(c.Count(kRed), 0); // nothing before EndLineArray
    c.view->EndLineArray();
    // Ten pixels from the vertical line and ten from the diagonal, which has one in each column.
    EXPECT_EQ(c.Count(kRed), 20);
    EXPECT_EQ(c.Count(kBlack), 10);
    // The colours given to AddLine stay with their lines and don't change the view's high colour.
    EXPECT_EQ(c.view->HighColor(), kBlue);
    EXPECT_EQ(c.Pixel(5, 25), kRed);
}

// A line array paints exactly what its lines stroked one at a time paint: in a view away
// from the window's origin, partly outside the window, with a wide pen, inside Draw (so also
// clipped to the update region), lines of every direction.
TEST(Drawing, LineArraysPaintAsTheirLinesStrokedOneByOne)
{
    struct Line {
        BPoint from, to;
        rgb_color color;
    };
    const std::vector<Line> lines = {
        {BPoint(3, 0), BPoint(3, 40), kRed},       {BPoint(60, 35), BPoint(60, 2), kBlack},
        {BPoint(0, 12), BPoint(95, 12), kBlue},     {BPoint(80, 30), BPoint(5, 30), kRed},
        {BPoint(2, 2), BPoint(40, 38), kBlack},     {BPoint(90, 1), BPoint(30, 20), kBlue},
        {BPoint(-10, 50), BPoint(120, -5), kRed},   {BPoint(70, 5), BPoint(70, 5), kBlack},
        {BPoint(85.4f, 3.6f), BPoint(85.6f, 44.5f), kBlue},
    };
    // Renders the same lines on a new canvas in either way and returns all 8000 window pixels, so
    // the two results can be compared directly.
    const auto draw = [&](bool as_array) {
        Canvas c;
        // The view is 100 wide but starts at column 17, so its columns from 83 on fall outside the
        // window.
        auto* view = new DrawView(BRect(17, 9, 116, 58), [&](BView* v, BRect) {
            v->SetPenSize(3);
            if (as_array) {
                v->BeginLineArray(int32(lines.size()));
                for (const Line& line : lines)
                    v->AddLine(line.from, line.to, line.color);
                v->EndLineArray();
                return;
            }
            for (const Line& line : lines) {
                v->SetHighColor(line.color);
                v->StrokeLine(line.from, line.to);
            }
        });
        c.view->AddChild(view);
        c.Update();
        // The first Update covers the whole view. These two rectangles don't touch, so the second
        // pass draws through a region with a gap at columns 51 to 54.
        view->Invalidate(BRect(10, 4, 50, 33));
        view->Invalidate(BRect(55, 20, 90, 45));
        c.Update();
        std::vector<rgb_color> pixels;
        for (int32 y = 0; y < 80; ++y)
            for (int32 x = 0; x < 100; ++x)
                pixels.push_back(c.Pixel(x, y));
        return pixels;
    };
    const std::vector<rgb_color> one_by_one = draw(false);
    // Two empty pictures would also be equal, so first make sure that the lines really painted
    // something.
    EXPECT_GT(std::count(one_by_one.begin(), one_by_one.end(), kRed), 100);
    EXPECT_TRUE(draw(true) == one_by_one);
}

TEST(Drawing, Bitmaps)
{
    Canvas c;
    c.view->SetHighColor(kBlue);
    c.view->FillRect(c.view->Bounds());
    BBitmap icon(BRect(0, 0, 3, 3), B_CMAP8);
    // Four rows of four bytes, one palette index per pixel. The transparent index is the first
    // pixel of the second row, and the last byte is the bottom right corner.
    uint8 bits[16] = {0, 23, 0, 23, B_TRANSPARENT_MAGIC_CMAP8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 23};
    icon.SetBits(bits, 16, 0, B_CMAP8);
    c.view->DrawBitmap(&icon, BPoint(10, 10));
    EXPECT_EQ(c.Pixel(10, 10), kBlack);
    EXPECT_EQ(c.Pixel(11, 10), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(c.Pixel(13, 13), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(c.Pixel(14, 13), kBlue);
    EXPECT_EQ(c.Pixel(10, 11), (rgb_color{0x77, 0x74, 0x77, 255})); // copied as it is

    c.view->SetDrawingMode(B_OP_OVER); // skips the transparent pixel
    c.view->DrawBitmap(&icon, BPoint(30, 10));
    EXPECT_EQ(c.Pixel(30, 11), kBlue);
    EXPECT_EQ(c.Pixel(31, 11), kBlack);

    c.view->SetDrawingMode(B_OP_COPY); // scaled two times
    // Eight target pixels for four source pixels: each one becomes a 2 by 2 block, so the first
    // covers 50 to 51 across and 10 to 11 down.
    c.view->DrawBitmap(&icon, BRect(50, 10, 57, 17));
    EXPECT_EQ(c.Pixel(50, 10), kBlack);
    EXPECT_EQ(c.Pixel(51, 11), kBlack);
    EXPECT_EQ(c.Pixel(52, 10), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(c.Pixel(57, 17), (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(c.Pixel(58, 17), kBlue);
}

TEST(Drawing, FillRegion)
{
    Canvas c;
    BRegion region(BRect(0, 0, 9, 9));
    region.Include(BRect(20, 20, 24, 24));
    // 100 pixels from one square and 25 from the other. The space between them stays white; the
    // bounding box alone would be 625.
    c.view->FillRegion(&region);
    EXPECT_EQ(c.Count(kBlack), 125);
}
