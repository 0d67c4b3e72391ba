#pragma once
// Pixel work on a window's framebuffer. Rectangles and positions are device pixels of the
// framebuffer; the clips are in window coordinates (whole pixels), scale device pixels to one
// of theirs. Every call paints only inside clip (and inside also, when given), and answers the
// bounding rectangle of the device pixels it touched (invalid when nothing).

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"
#include "platform/interface/Region.h"

class BBitmap;
struct GlyphImage;

struct PaintContext {
    uint32* pixels = nullptr; // 0x00RRGGBB
    int32 stride = 0;         // pixels per row
    const BRegion* clip = nullptr;
    const BRegion* also = nullptr; // a second clip (the update region during Draw)
    float scale = 1; // device pixels per pixel of the window's coordinates
    int32 pattern_x = 0, pattern_y = 0; // device pixel where the pattern's first pixel lies
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    drawing_mode mode = B_OP_COPY;
    pattern pat = B_SOLID_HIGH;
};

BRect paint_rect(const PaintContext& ctx, BRect rect);
// The glyph with its pen position at (x, baseline).
BRect paint_glyph(const PaintContext& ctx, const GlyphImage& glyph, int32 x, int32 baseline);
// source in bitmap coordinates, scaled (nearest pixel) onto dest, which is in window
// coordinates (whole pixels): a device pixel shows the source pixel under its top left corner,
// so an unscaled bitmap's pixels cover the device pixels of the pixels they cover at scale 1.
BRect paint_bitmap(const PaintContext& ctx, const BBitmap& bitmap, BRect source, BRect dest);
