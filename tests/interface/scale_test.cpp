// Drawing at an interface scale other than 1: the same calls in the same coordinates cover the
// device pixels of the pixels they cover at scale 1, slanted lines step on device pixels, and
// text is rasterised at the device's size rather than enlarged.

#include "platform/backend/x11_dpi.h"
#include "platform/interface/Bitmap.h"
#include "platform/interface/Picture.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Screen.h"
#include "tests/interface/canvas.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Windows made while it lives have the scale.
struct AtScale
{
    // The destructor goes back to 1, not to the scale before, so these must not be nested. It also
    // runs when a failed ASSERT leaves the test early, which keeps the scale out of later tests.
    explicit AtScale(float scale) { set_interface_scale(scale); }
    ~AtScale() { set_interface_scale(1); }
};

using Drawing = std::function<void(Canvas&)>;

// The canvas is made, drawn and updated while the scale is set. The scale is 1 again once this
// returns, but the canvas keeps the one its window was made with, so canvases of different scales
// can be compared side by side.
std::unique_ptr<Canvas> drawn(float scale, const Drawing& draw, BRect frame = BRect(0, 0, 59, 39))
{
    AtScale at(scale);
    auto canvas = std::make_unique<Canvas>(frame);
    draw(*canvas);
    canvas->Update();
    return canvas;
}

// Every device pixel of the scaled canvas has the colour of the scale-1 pixel that holds it;
// answers how many do not.
int32 differences_from_enlarged(const Canvas& scaled, const Canvas& plain, float scale)
{
    // The loops run over the scaled framebuffer and map back: at scale 2 device columns 20 and 21
    // are both compared with plain column 10. Both canvases must have been made with the same
    // frame, or the lookups would not match up.
    int32 differ = 0;
    for (int32 y = 0; y < scaled.window->FramebufferHeight(); y++)
        for (int32 x = 0; x < scaled.window->FramebufferWidth(); x++)
            differ += !(scaled.Pixel(x, y) ==
                        plain.Pixel(logical_pixel(x, scale), logical_pixel(y, scale)));
    return differ;
}

BBitmap icon()
{
    BBitmap bitmap(BRect(0, 0, 2, 1), B_RGB32);
    // Bytes run blue, green, red, unused, with 12 bytes to a row and no padding. The top row is
    // red, green, blue; the bottom row is black, light grey, orange. Six different colours make a
    // swapped or shifted pixel show up.
    const uint8 bgra[] = {0, 0, 255, 0, 0,   255, 0,   0, 255, 0,   0,   0,
                          0, 0, 0,   0, 200, 200, 200, 0, 0,   128, 255, 0};
    bitmap.SetBits(bgra, sizeof bgra, 0, B_RGB32);
    return bitmap;
}

} // namespace

TEST(Scale, WindowsKeepTheirCoordinatesAndGrowTheirFramebuffers)
{
    struct Case
    {
        float scale;
        int32 width, height;
    };
    // The expected sizes are the 60 x 40 frame times the scale, so 1.5 gives 90 x 60. The screen
    // shrinks the other way: at 1.5 it is 1280 x 720, and its frame ends at (1279, 719).
    for (const Case& k : {Case{1, 60, 40}, Case{2, 120, 80}, Case{1.5f, 90, 60}}) {
        SCOPED_TRACE(k.scale);
        AtScale at(k.scale);
        // The frame does not start at the origin, so bounds that wrongly kept the window's
        // position would fail.
        Canvas c(BRect(10, 20, 69, 59));
        EXPECT_EQ(c.window->Scale(), k.scale);
        EXPECT_EQ(c.window->Bounds(), BRect(0, 0, 59, 39));
        EXPECT_EQ(c.view->Bounds(), BRect(0, 0, 59, 39));
        EXPECT_EQ(c.window->FramebufferWidth(), k.width);
        EXPECT_EQ(c.window->FramebufferHeight(), k.height);
        // The headless screen is 1920 x 1080 device pixels.
        EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1920 / k.scale - 1, 1080 / k.scale - 1));
    }
}

// Each drawing is made once at scale 1 and then at larger scales, and must match an exact
// enlargement. Only upright shapes and bitmaps belong in this list: slanted lines and text are
// meant to differ from an enlargement and have their own tests below.
TEST(Scale, ShapesCoverTheDevicePixelsOfTheirPixels)
{
    BBitmap bitmap = icon();
    struct Case
    {
        const char* name;
        Drawing draw;
    };
    const Case cases[] = {
        {"fill and stroke",
         [](Canvas& c) {
             c.view->SetHighColor(kRed);
             c.view->FillRect(BRect(3, 4, 20, 9));
             c.view->SetHighColor(kBlack);
             c.view->StrokeRect(BRect(25, 2, 40, 30));
             c.view->SetPenSize(3);
             c.view->StrokeRect(BRect(42, 5, 58, 37));
         }},
        {"straight lines with pens",
         [](Canvas& c) {
             c.view->StrokeLine(BPoint(2, 2), BPoint(50, 2));
             c.view->SetPenSize(3);
             c.view->StrokeLine(BPoint(5, 10), BPoint(40, 10));
             // A pen of 2 has no middle pixel, so the extra column must fall on the same side at
             // each scale.
             c.view->SetPenSize(2);
             c.view->StrokeLine(BPoint(30, 15), BPoint(30, 35));
         }},
        {"fractional coordinates",
         [](Canvas& c) {
             c.view->SetHighColor(kBlue);
             // The edges must settle on whole pixels before they are scaled. The left edge 2.4
             // lies in pixel 2, which starts at device column 4 at scale 2; scaling first gives
             // 4.8, which would round to 5.
             c.view->FillRect(BRect(2.4f, 3.6f, 17.5f, 20.2f));
             c.view->StrokeLine(BPoint(20.6f, 5.4f), BPoint(50.2f, 5.4f));
         }},
        {"patterns and modes",
         [](Canvas& c) {
             c.view->SetHighColor(kRed);
             // The pattern's dots must grow with the scale. A pattern laid out on device pixels
             // would look finer than the enlarged one and fail.
             c.view->FillRect(BRect(1, 1, 30, 30), B_MIXED_COLORS);
             c.view->SetHighColor(0, 0, 255, 100);
             c.view->SetDrawingMode(B_OP_ALPHA);
             c.view->FillRect(BRect(10, 10, 50, 35));
             c.view->SetDrawingMode(B_OP_COPY);
             c.view->InvertRect(BRect(20, 0, 40, 25));
         }},
        {"views, their colours and clipping",
         [](Canvas& c) {
             auto* child = new BView(BRect(7, 5, 33, 27), "child", B_FOLLOW_NONE, B_WILL_DRAW);
             child->SetViewColor(0, 200, 0);
             c.view->AddChild(child);
             // This frame sticks out of its parent on the left (-4) and below (to 40, where the
             // parent ends at 22 in its own coordinates), so clipping to the parent is tested too.
             auto* grandchild = new BView(BRect(-4, 10, 9, 40), "grandchild", B_FOLLOW_NONE, 0);
             grandchild->SetViewColor(0, 0, 200);
             child->AddChild(grandchild);
             // Updating here puts the red fill below after the children's own colours, so a fill
             // that ignored clipping would paint over them.
             c.Update();
             c.view->SetHighColor(kRed);
             c.view->FillRect(c.view->Bounds(), B_MIXED_COLORS); // the children stay
         }},
        {"bitmaps and pictures",
         [&bitmap](Canvas& c) {
             c.view->DrawBitmap(&bitmap, BPoint(3, 5));
             c.view->DrawBitmap(&bitmap, BRect(10, 5, 24, 14)); // enlarged 5 x 5
             BPicture picture;
             c.view->BeginPicture(&picture);
             c.view->SetHighColor(kBlack);
             c.view->FillRect(BRect(0, 0, 7, 1));
             c.view->DrawBitmap(&bitmap, BPoint(1, 3));
             c.view->EndPicture();
             c.view->DrawPicture(&picture, BPoint(30, 20));
             // At scale 1.5 this offset falls between device pixels (41 x 1.5 = 61.5), unlike 30 x
             // 1.5 = 45 above. The offset therefore has to be added to the recorded coordinates
             // before scaling.
             c.view->DrawPicture(&picture, BPoint(41, 27));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const auto plain = drawn(1, k.draw);
        // 1.5 is the hard case: pixels there are one or two device pixels wide in turn, so an
        // error in rounding shows up as a wrong column.
        for (float scale : {2.0f, 1.5f, 3.0f}) {
            SCOPED_TRACE(scale);
            const auto scaled = drawn(scale, k.draw);
            EXPECT_EQ(differences_from_enlarged(*scaled, *plain, scale), 0);
        }
    }
}

TEST(Scale, SlantedLinesStepOnDevicePixels)
{
    // A one-pixel line at scale 2 is the two-pixel line between the doubled points at scale 1:
    // half the steps of an enlarged one.
    const auto scaled =
        drawn(2, [](Canvas& c) { c.view->StrokeLine(BPoint(2, 3), BPoint(40, 20)); });
    // Points, pen and frame are all doubled: (2, 3) becomes (4, 6), (40, 20) becomes (80, 40), and
    // 120 x 80 equals the scaled framebuffer, so pixels can be compared one to one.
    const auto reference = drawn(
        1,
        [](Canvas& c) {
            c.view->SetPenSize(2);
            c.view->StrokeLine(BPoint(4, 6), BPoint(80, 40));
        },
        BRect(0, 0, 119, 79));
    const auto enlarged_source =
        drawn(1, [](Canvas& c) { c.view->StrokeLine(BPoint(2, 3), BPoint(40, 20)); });
    for (int32 y = 0; y < 80; y++)
        for (int32 x = 0; x < 120; x++)
            ASSERT_EQ(scaled->Pixel(x, y), reference->Pixel(x, y)) << x << "," << y;
    // An enlarged line would climb in steps of two device pixels. Requiring some difference proves
    // that the line was not simply blown up.
    EXPECT_GT(differences_from_enlarged(*scaled, *enlarged_source, 2), 0);
}

TEST(Scale, TextIsRasterisedAtTheDeviceSize)
{
    const char* text = "Sharp 16 bit";
    const auto scaled = drawn(2, [&](Canvas& c) {
        c.view->SetHighColor(kBlack);
        c.view->DrawString(text, BPoint(4, 25));
    });
    // The same glyphs as 24-pixel text at scale 1, where the doubled baseline lies.
    const auto reference = drawn(
        1,
        [&](Canvas& c) {
            // 24 is twice the default size of 12 that the scaled canvas uses, and the baseline (4,
            // 25) doubles to (8, 50).
            BFont font;
            font.SetSize(24);
            c.view->SetFont(&font);
            c.view->SetHighColor(kBlack);
            c.view->DrawString(text, BPoint(8, 50));
        },
        BRect(0, 0, 119, 79));
    // Two blank canvases would also match pixel for pixel, so the ink has to be shown to exist
    // first.
    const BRect ink = scaled->Extent(kWhite);
    ASSERT_TRUE(ink.IsValid());
    EXPECT_EQ(ink, reference->Extent(kWhite));
    for (int32 y = 0; y < 80; y++)
        for (int32 x = 0; x < 120; x++)
            ASSERT_EQ(scaled->Pixel(x, y), reference->Pixel(x, y)) << x << "," << y;

    // Sharp: edges stay one device pixel soft, so the share of partly covered pixels among the
    // inked ones falls well below scale 1's, where enlarging would keep it.
    const auto plain = drawn(1, [&](Canvas& c) {
        c.view->SetHighColor(kBlack);
        c.view->DrawString(text, BPoint(4, 25));
    });
    // Gives the part of the inked pixels that are only partly covered. Without any ink this is 0 /
    // 0, a NaN, which fails the comparison below.
    const auto soft_share = [](const Canvas& c) {
        int32 inked = 0, soft = 0;
        for (int32 y = 0; y < c.window->FramebufferHeight(); y++)
            for (int32 x = 0; x < c.window->FramebufferWidth(); x++) {
                const uint8 grey = c.Pixel(x, y).red; // black on white
                inked += grey < 255;
                // Values up to 8 count as full ink, so nearly black pixels are not taken for soft
                // edges.
                soft += grey < 255 && grey > 8;
            }
        return double(soft) / double(inked);
    };
    // Enlarging by 2 multiplies both counts by four and leaves the share as it was. If half the
    // ink were soft at scale 1, the scaled text must stay below 0.4.
    EXPECT_LT(soft_share(*scaled), 0.8 * soft_share(*plain));
}

TEST(Scale, TextIsMeasuredAsDrawn)
{
    const char* text = "60 seconds (10.09 Mb)";
    BFont large;
    large.SetSize(24);
    // Measured before the scale is set, so this is the plain width at size 24, the size the
    // default font has in device pixels at scale 2.
    const float at_24 = large.StringWidth(text);
    font_height height24;
    large.GetHeight(&height24);

    AtScale at(2);
    Canvas c(BRect(0, 0, 199, 39));
    const float width = c.view->StringWidth(text);
    // Hinted advances are whole pixels, so a width measured at size 12 could differ from what is
    // drawn. Half the width at 24 is the drawn width in the window's coordinates.
    EXPECT_FLOAT_EQ(width, at_24 / 2);
    font_height height;
    c.view->GetFontHeight(&height);
    EXPECT_FLOAT_EQ(height.ascent, height24.ascent / 2);
    EXPECT_FLOAT_EQ(height.descent, height24.descent / 2);
    // The pen ends where the measure says.
    c.view->DrawString(text, BPoint(3, 20));
    EXPECT_FLOAT_EQ(c.view->PenLocation().x, 3 + width);
}

TEST(Scale, ChoosingTheScale)
{
    struct DpiCase
    {
        float dpi, scale;
    };
    // The expected scale is dpi / 96 rounded to the nearest half and kept between 1 and 4. 119 /
    // 96 = 1.24 gives 1, 120 / 96 = 1.25 goes up to 1.5, 168 / 96 = 1.75 goes up to 2, and 1000
    // stops at 4. Zero and negative values give 1.
    for (const DpiCase& k :
         {DpiCase{0, 1}, DpiCase{-5, 1}, DpiCase{72, 1}, DpiCase{96, 1}, DpiCase{100, 1},
          DpiCase{119, 1}, DpiCase{120, 1.5f}, DpiCase{144, 1.5f}, DpiCase{168, 2}, DpiCase{192, 2},
          DpiCase{240, 2.5f}, DpiCase{288, 3}, DpiCase{1000, 4}}) {
        SCOPED_TRACE(k.dpi);
        EXPECT_EQ(scale_for_dpi(k.dpi), k.scale);
    }
    struct TextCase
    {
        const char* text;
        float scale;
    };
    // 0 means the text was refused. The whole text must be a number from 1 to 4, so "2x", " 2",
    // "nan" and "0.5" fail, while 1.7 is accepted and goes to the nearest half, 1.5.
    for (const TextCase& k :
         {TextCase{"1", 1}, TextCase{"1.5", 1.5f}, TextCase{"2", 2}, TextCase{"2.0", 2},
          TextCase{"1.7", 1.5f}, TextCase{"4", 4}, TextCase{"0.5", 0}, TextCase{"0", 0},
          TextCase{"5", 0}, TextCase{"-2", 0}, TextCase{"2x", 0}, TextCase{"", 0},
          TextCase{"nan", 0}, TextCase{"inf", 0}, TextCase{" 2", 0}}) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(parse_scale(k.text), k.scale);
    }
}

TEST(Scale, TheDesktopsResolutionInItsResources)
{
    struct Case
    {
        const char* resources;
        float dpi;
    };
    // 0 means no usable value. The name must match exactly, so "*dpi" and "Xft.dpix" do not count,
    // but blanks before the colon and a missing final newline are fine. In the last case the 0
    // does not hide the 192 after it.
    for (const Case& k :
         {Case{"Xft.dpi:\t192\n", 192}, Case{"Xft.antialias:\t1\nXft.dpi: 144\n", 144},
          Case{"Xft.dpi : 96", 96}, Case{"Xft.dpi:\t120.5\nXft.rgba: rgb\n", 120.5f}, Case{"", 0},
          Case{"*dpi: 120\n", 0}, Case{"Xft.dpix: 150\n", 0}, Case{"Xft.dpi:\n", 0},
          Case{"Xft.dpi: many\n", 0}, Case{"Xft.dpi: -3\n", 0},
          Case{"Xcursor.size: 48\nXft.dpi: 0\nXft.dpi: 192\n", 192}}) {
        SCOPED_TRACE(k.resources);
        EXPECT_EQ(xft_dpi_in(k.resources), k.dpi);
    }
}
