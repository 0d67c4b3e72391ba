/*
 * Paints rectangles, glyphs and bitmaps straight into a framebuffer. Each paint function works out
 * its device rectangle and hands for_each_clip a callback, which gets only the pieces inside the
 * clips and loops over their pixels. The drawing mode then decides how a source colour meets the
 * pixel already there. Nothing is checked against the framebuffer's size, so the clips must lie
 * within it.
 */
#include "platform/interface/Painter.h"

#include "platform/backend/font_rasterizer.h"
#include "platform/interface/Bitmap.h"
#include "platform/interface/Scale.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 pack(rgb_color c)
{
    // Alpha is dropped, since a framebuffer pixel has no place for it; callers that need it pass
    // it separately.
    return (uint32(c.red) << 16) | (uint32(c.green) << 8) | c.blue;
}

constexpr uint8 channel(uint32 p, int shift)
{
    return uint8(p >> shift);
}

uint32 per_channel(uint32 d, uint32 s, int (*op)(int, int))
{
    uint32 out = 0;
    // Clamping keeps a channel from spilling into its neighbour: adding 200 and 100 gives 255,
    // subtracting 80 from 50 gives 0.
    for (int shift = 0; shift <= 16; shift += 8)
        out |= uint32(std::clamp(op(channel(d, shift), channel(s, shift)), 0, 255)) << shift;
    return out;
}

uint32 blend(uint32 d, uint32 s, int alpha)
{
    uint32 out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int dc = channel(d, shift), sc = channel(s, shift);
        // Moves each channel from d towards s by alpha / 255: from 100 to 200 at alpha 128 gives
        // 150. With alpha in 0..255 the result stays between the two, so no clamp is needed.
        out |= uint32(dc + ((sc - dc) * alpha + 127) / 255) << shift;
    }
    return out;
}

// The result of a pattern's 1 bit under the drawing mode.
uint32 combine_on(const PaintContext& ctx, uint32 d)
{
    const uint32 h = pack(ctx.high);
    switch (ctx.mode) {
    // Both modes write the high colour for a 1 bit; they differ at 0 bits, which paint_rect
    // handles.
    case B_OP_COPY:
    case B_OP_OVER: return h;
    case B_OP_ERASE: return pack(ctx.low);
    // Inverting the same pixel twice restores it.
    case B_OP_INVERT: return d ^ 0xffffff;
    case B_OP_ADD: return per_channel(d, h, [](int a, int b) { return a + b; });
    case B_OP_SUBTRACT: return per_channel(d, h, [](int a, int b) { return a - b; });
    case B_OP_BLEND: return per_channel(d, h, [](int a, int b) { return (a + b) / 2; });
    case B_OP_MIN: return per_channel(d, h, [](int a, int b) { return std::min(a, b); });
    case B_OP_MAX: return per_channel(d, h, [](int a, int b) { return std::max(a, b); });
    case B_OP_ALPHA: return blend(d, h, ctx.high.alpha);
    }
    return h;
}

bool solid(const pattern& p, uint8 value)
{
    return std::all_of(std::begin(p.data), std::end(p.data), [&](uint8 b) { return b == value; });
}

// The pattern's row or column of device pixel d, the pattern starting at device pixel origin:
// each of its bits covers scale device pixels.
uint32 pattern_step(int32 d, int32 origin, float scale)
{
    // Floor keeps the pattern even left of or above its origin, where truncation would make step 0
    // too wide: at scale 2, offset -1 is step -1. The way through int32 is needed because
    // converting a negative float to unsigned is undefined. Callers mask with 7, which turns -1
    // into 7.
    return scale == 1 ? uint32(d - origin) : uint32(int32(std::floor(float(d - origin) / scale)));
}

// Calls fn with each non-empty piece of rect inside the clips and returns the bounds of those
// pieces. ctx.clip must not be null. Pieces must not share device pixels, or B_OP_INVERT would
// flip a shared one back.
template <typename Fn> BRect for_each_clip(const PaintContext& ctx, BRect rect, Fn&& fn)
{
    BRect touched;
    for (int32 i = 0; i < ctx.clip->CountRects(); i++) {
        const BRect a = device_rect(ctx.clip->RectAt(i), ctx.scale) & rect;
        if (!a.IsValid())
            continue;
        if (!ctx.also) {
            fn(a);
            touched = touched | a;
            continue;
        }
        // A second clip that is present but empty lets nothing through, unlike a null one.
        for (int32 j = 0; j < ctx.also->CountRects(); j++) {
            const BRect b = device_rect(ctx.also->RectAt(j), ctx.scale) & a;
            if (b.IsValid()) {
                fn(b);
                touched = touched | b;
            }
        }
    }
    return touched;
}

} // namespace

BRect paint_rect(const PaintContext& ctx, BRect rect)
{
    // Solid patterns need no bit lookup per pixel, so they get the shorter loops below.
    const bool all_high = solid(ctx.pat, 0xff);
    const bool all_low = solid(ctx.pat, 0x00);
    if (all_low && ctx.mode != B_OP_COPY)
        return BRect(); // only B_OP_COPY paints the 0 bits
    return for_each_clip(ctx, rect, [&](BRect r) {
        const int32 l = int32(r.left), t = int32(r.top), rr = int32(r.right), b = int32(r.bottom);
        for (int32 y = t; y <= b; y++) {
            uint32* row = ctx.pixels + size_t(y) * size_t(ctx.stride);
            if (ctx.mode == B_OP_COPY && (all_high || all_low)) {
                // The right edge is inclusive while std::fill stops before its end, hence the + 1.
                std::fill(row + l, row + rr + 1, pack(all_high ? ctx.high : ctx.low));
                continue;
            }
            if (ctx.mode == B_OP_INVERT && all_high) {
                for (int32 x = l; x <= rr; x++)
                    row[x] ^= 0xffffff;
                continue;
            }
            // One byte of the pattern is one row, its highest bit leftmost: a row of 0x80 sets
            // only the first of every eight steps.
            const uint8 bits = ctx.pat.data[pattern_step(y, ctx.pattern_y, ctx.scale) & 7];
            for (int32 x = l; x <= rr; x++) {
                const bool on = (bits >> (7 - (pattern_step(x, ctx.pattern_x, ctx.scale) & 7))) & 1;
                if (on)
                    row[x] = combine_on(ctx, row[x]);
                else if (ctx.mode == B_OP_COPY)
                    row[x] = pack(ctx.low);
            }
        }
    });
}

BRect paint_glyph(const PaintContext& ctx, const GlyphImage& glyph, int32 x, int32 baseline)
{
    if (glyph.width <= 0 || glyph.height <= 0)
        return BRect();
    // glyph.top counts rows up from the baseline: with baseline 20 and top 9 the first row is 11.
    // The pattern plays no part in glyphs.
    const int32 gx = x + glyph.left, gy = baseline - glyph.top;
    const BRect rect(float(gx), float(gy), float(gx + glyph.width - 1),
                     float(gy + glyph.height - 1));
    const uint32 h = pack(ctx.high);
    const int alpha = ctx.mode == B_OP_ALPHA ? ctx.high.alpha : 255;
    return for_each_clip(ctx, rect, [&](BRect r) {
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++) {
            uint32* row = ctx.pixels + size_t(y) * size_t(ctx.stride);
            const uint8* cov = glyph.coverage.data() + size_t(y - gy) * size_t(glyph.width);
            for (int32 px = int32(r.left); px <= int32(r.right); px++) {
                const int c = cov[px - gx];
                if (c == 0)
                    continue;
                if (ctx.mode == B_OP_INVERT) {
                    // An inversion cannot be partial, so coverage is cut at half: 128 and above
                    // flips the pixel, less leaves it.
                    if (c >= 128)
                        row[px] ^= 0xffffff;
                } else {
                    // Coverage and colour alpha multiply: 128 of each blends with 128 * 128 / 255
                    // = 64. Outside B_OP_ALPHA the coverage alone counts.
                    row[px] = blend(row[px], h, c * alpha / 255);
                }
            }
        }
    });
}

BRect paint_bitmap(const PaintContext& ctx, const BBitmap& bitmap, BRect source, BRect dest)
{
    // Edges are inclusive, so sizes are one more than Width() and Height(). The test below also
    // keeps a zero size out of the divisions.
    const float src_w = source.Width() + 1, src_h = source.Height() + 1;
    const float dst_w = dest.Width() + 1, dst_h = dest.Height() + 1;
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0)
        return BRect();
    const float scale = ctx.scale;
    const int32 max_x = bitmap.Bounds().IntegerWidth(), max_y = bitmap.Bounds().IntegerHeight();
    return for_each_clip(ctx, device_rect(dest, scale), [&](BRect r) {
        for (int32 y = int32(r.top); y <= int32(r.bottom); y++) {
            // Goes from the device row back to window coordinates, then to the source: at scale 1,
            // a 10 row source on a 20 row dest starting at 0 shows source row 3 at y = 7, from 3.5
            // floored.
            const int32 sy =
                int32(source.top + std::floor((float(y) / scale - dest.top) * src_h / dst_h));
            uint32* row = ctx.pixels + size_t(y) * size_t(ctx.stride);
            for (int32 x = int32(r.left); x <= int32(r.right); x++) {
                const int32 sx =
                    int32(source.left + std::floor((float(x) / scale - dest.left) * src_w / dst_w));
                // source may reach past the bitmap; pixels there keep what the framebuffer held.
                if (sx < 0 || sy < 0 || sx > max_x || sy > max_y)
                    continue;
                const rgb_color c = bitmap.PixelAt(sx, sy);
                // Only red, green and blue are compared, so alpha does not affect which pixels
                // B_OP_OVER leaves out.
                if (ctx.mode == B_OP_OVER && c.red == B_TRANSPARENT_COLOR.red &&
                    c.green == B_TRANSPARENT_COLOR.green && c.blue == B_TRANSPARENT_COLOR.blue)
                    continue;
                if (ctx.mode == B_OP_ALPHA)
                    row[x] = blend(row[x], pack(c), c.alpha);
                else
                    row[x] = pack(c);
            }
        }
    });
}
