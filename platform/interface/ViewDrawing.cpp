// BView drawing: state changes and primitives. Every primitive records itself while a picture
// is being recorded; otherwise it paints through the window's framebuffer, clipped to the
// view's visible region (and to the update region inside Draw). Shapes are placed on whole
// pixels of the window's coordinates and then scaled to device pixels, so that they meet at
// any scale as they do at 1; text is placed on device pixels and drawn at the device's size.

#include "platform/interface/View.h"

#include "platform/backend/font_rasterizer.h"
#include "platform/interface/Bitmap.h"
#include "platform/interface/Painter.h"
#include "platform/interface/Picture.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Utf8.h"
#include "platform/interface/Window.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

float snap(float v)
{
    return std::floor(v + 0.5f);
}

} // namespace

// Needs a non-null recording, which callers test first. The op runs later, in DrawPicture, on
// whichever view replays it, so closures capture their arguments by value.
void BView::Record(std::function<void(BView&)> op)
{
    recording->ops.push_back(std::move(op));
}

// Gathers what the painter needs from window and state. On false the context must not be used: the
// view has no window or nothing of it is visible. The context borrows the pixels and the clip, so
// it must not be kept across a framebuffer resize.
bool BView::MakeContext(PaintContext* ctx, const pattern& p) const
{
    if (!window)
        return false;
    // Must come before pixels.data() is taken: the vector stays empty until the first drawing.
    window->MakeFramebuffer();
    const BRegion& clip = VisibleRegion();
    if (clip.CountRects() == 0)
        return false;
    const BPoint origin = WindowOrigin() + picture_offset;
    ctx->pixels = window->pixels.data();
    ctx->stride = window->fb_width;
    ctx->clip = &clip;
    // Null except while the window's update pass is inside a view's Draw, so drawing at other
    // times is limited by the visible region alone.
    ctx->also = window->update_clip;
    ctx->scale = window->scale;
    // The pattern starts at the view's snapped origin, so it travels with the view and with a
    // picture's offset instead of staying fixed to the window.
    ctx->pattern_x = device_edge(snap(origin.x), window->scale);
    ctx->pattern_y = device_edge(snap(origin.y), window->scale);
    ctx->high = state.high;
    ctx->low = state.low;
    ctx->mode = state.mode;
    ctx->pat = p;
    return true;
}

// Each edge is snapped by itself after the origin is added, so two rectangles that share an edge
// coordinate still share it afterwards. Snapping the size instead could open a gap between them.
BRect BView::ToWindowPixels(BRect rect) const
{
    const BPoint o = WindowOrigin() + picture_offset;
    return BRect(snap(rect.left + o.x), snap(rect.top + o.y), snap(rect.right + o.x),
                 snap(rect.bottom + o.y));
}

// Reads the window without a null test, so call it only once MakeContext has succeeded.
BRect BView::ToDevicePixels(BRect rect) const
{
    return device_rect(ToWindowPixels(rect), window->scale);
}

// --- State ---------------------------------------------------------------------------------

void BView::SetHighColor(rgb_color color)
{
    // While recording, the setters leave state alone and the change takes effect at replay.
    // DrawPicture runs ops only when this view is not recording, so a replayed setter takes the
    // other branch.
    if (recording)
        Record([color](BView& v) { v.SetHighColor(color); });
    else
        state.high = color;
}

void BView::SetLowColor(rgb_color color)
{
    if (recording)
        Record([color](BView& v) { v.SetLowColor(color); });
    else
        state.low = color;
}

// The pen is never thinner than 1: a size of 0 or below becomes 1, and so does a NaN, since fmax
// returns its other argument.
void BView::SetPenSize(float size)
{
    if (recording)
        Record([size](BView& v) { v.SetPenSize(size); });
    else
        state.pen_size = std::fmax(1.0f, size);
}

void BView::SetDrawingMode(drawing_mode mode)
{
    if (recording)
        Record([mode](BView& v) { v.SetDrawingMode(mode); });
    else
        state.mode = mode;
}

void BView::MovePenTo(BPoint where)
{
    if (recording)
        Record([where](BView& v) { v.MovePenTo(where); });
    else
        state.pen = where;
}

void BView::MovePenBy(float dx, float dy)
{
    MovePenTo(state.pen + BPoint(dx, dy));
}

// --- Primitives ----------------------------------------------------------------------------

void BView::FillRect(BRect rect, const pattern& p)
{
    if (recording) {
        Record([rect, p](BView& v) { v.FillRect(rect, p); });
        return;
    }
    PaintContext ctx;
    if (rect.IsValid() && MakeContext(&ctx, p))
        window->MarkChanged(paint_rect(ctx, ToDevicePixels(rect)));
}

void BView::InvertRect(BRect rect)
{
    if (recording) {
        Record([rect](BView& v) { v.InvertRect(rect); });
        return;
    }
    PaintContext ctx;
    if (!rect.IsValid() || !MakeContext(&ctx, B_SOLID_HIGH))
        return;
    // Overrides the mode in the context only, after MakeContext has filled it from state, so the
    // view's own drawing mode needs no restoring.
    ctx.mode = B_OP_INVERT;
    window->MarkChanged(paint_rect(ctx, ToDevicePixels(rect)));
}

// Goes through FillRect, so a recording gets one op per rectangle and keeps no pointer to the
// region.
void BView::FillRegion(const BRegion* region, const pattern& p)
{
    if (!region)
        return;
    for (int32 i = 0; i < region->CountRects(); i++)
        FillRect(region->RectAt(i), p);
}

void BView::StrokeRect(BRect rect, const pattern& p)
{
    if (recording) {
        Record([rect, p](BView& v) { v.StrokeRect(rect, p); });
        return;
    }
    // Edges are inclusive, hence the minus one: a pen of 3 gives 2, and a band from left to left +
    // 2 covers three columns.
    const float w = std::round(state.pen_size) - 1;
    if (!rect.IsValid())
        return;
    // Where opposite bands would meet or cross, the whole rectangle is filled. With a pen of 3
    // that is a width of up to 5, which is six columns or twice the pen.
    if (rect.Width() <= 2 * w + 1 || rect.Height() <= 2 * w + 1) {
        FillRect(rect, p);
        return;
    }
    // Four bands inside the edges that never overlap, so inverting strokes stay exact.
    FillRect(BRect(rect.left, rect.top, rect.right, rect.top + w), p);
    FillRect(BRect(rect.left, rect.bottom - w, rect.right, rect.bottom), p);
    // The side bands start below the top band and stop above the bottom one. For a rectangle from
    // 0 to 9 with a pen of 2, the top takes rows 0-1, the bottom rows 8-9 and the sides rows 2-7.
    FillRect(BRect(rect.left, rect.top + w + 1, rect.left + w, rect.bottom - w - 1), p);
    FillRect(BRect(rect.right - w, rect.top + w + 1, rect.right, rect.bottom - w - 1), p);
}

void BView::StrokeLine(BPoint to, const pattern& p)
{
    StrokeLine(state.pen, to, p);
}

void BView::StrokeLine(BPoint from, BPoint to, const pattern& p)
{
    if (recording) {
        Record([from, to, p](BView& v) { v.StrokeLine(from, to, p); });
        return;
    }
    StrokeSegment(from, to, p, state.high);
    // The pen moves even if nothing could be painted, so a chain of lines keeps its path in a view
    // that is hidden or clipped away.
    state.pen = to;
}

// Takes the color as an argument so that a line array can give each line its own without touching
// state.high. It neither moves the pen nor tests for recording; callers do both where needed.
void BView::StrokeSegment(BPoint from, BPoint to, const pattern& p, rgb_color color)
{
    PaintContext ctx;
    if (!MakeContext(&ctx, p))
        return;
    ctx.high = color;
    window->MarkChanged(PaintSegment(ctx, WindowOrigin() + picture_offset, from, to));
}

// Paints and returns the bounding rectangle of what was touched, but does not report it. The
// caller passes it to MarkChanged, which lets EndLineArray join many lines into one report.
BRect BView::PaintSegment(const PaintContext& ctx, BPoint o, BPoint from, BPoint to) const
{
    const float scale = ctx.scale;
    const int32 x0 = int32(snap(from.x + o.x)), y0 = int32(snap(from.y + o.y));
    const int32 x1 = int32(snap(to.x + o.x)), y1 = int32(snap(to.y + o.y));
    // A pen of n pixels covers n pixels across the line, centred on it (the extra pixel of an
    // even pen lies right of / below the path).
    const int32 size = std::max(1, int32(std::lround(state.pen_size)));
    // A pen of 3 gives 1 before and 1 after the path; a pen of 4 gives 1 before and 2 after.
    const int32 before = (size - 1) / 2, after = size - 1 - before;
    BRect touched;
    if (y0 == y1) {
        // Butt ends: a straight line is exactly as long as its path.
        touched = paint_rect(ctx, device_rect(BRect(float(std::min(x0, x1)), float(y0 - before),
                                                    float(std::max(x0, x1)), float(y0 + after)),
                                              scale));
    } else if (x0 == x1) {
        touched = paint_rect(ctx, device_rect(BRect(float(x0 - before), float(std::min(y0, y1)),
                                                    float(x0 + after), float(std::max(y0, y1))),
                                              scale));
    } else {
        // Stepped on device pixels, the pen a square of its device size: a slanted line is as
        // fine at any scale as at 1.
        const int32 pen = std::max(1, device_edge(float(size), scale));
        int32 dx0 = device_edge(float(x0 - before), scale);
        int32 dy0 = device_edge(float(y0 - before), scale);
        const int32 dx1 = device_edge(float(x1 - before), scale);
        const int32 dy1 = device_edge(float(y1 - before), scale);
        // Bresenham's line, with dy held negative so that one error term serves every direction.
        // For 3 across and 1 down, err starts at 2 and the pen visits (0,0), (1,0), (2,1) and
        // (3,1).
        const int32 dx = std::abs(dx1 - dx0), dy = -std::abs(dy1 - dy0);
        const int32 sx = dx0 < dx1 ? 1 : -1, sy = dy0 < dy1 ? 1 : -1;
        int32 err = dx + dy;
        for (;;) {
            touched = touched | paint_rect(ctx, BRect(float(dx0), float(dy0),
                                                      float(dx0 + pen - 1), float(dy0 + pen - 1)));
            // Tested after painting, so the end point is included and ends that fall on one device
            // pixel still leave one square.
            if (dx0 == dx1 && dy0 == dy1)
                break;
            // Taken before either step, so both tests judge the same error and one round may move
            // in x and y together.
            const int32 e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                dx0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                dy0 += sy;
            }
        }
    }
    return touched;
}

// Discards lines left from an array that was never ended. The count only reserves room: more lines
// may follow, and a negative count acts as 0.
void BView::BeginLineArray(int32 count)
{
    in_line_array = true;
    line_array.clear();
    line_array.reserve(size_t(std::max(0, count)));
}

void BView::AddLine(BPoint from, BPoint to, rgb_color color)
{
    if (in_line_array)
        line_array.push_back({from, to, color});
}

void BView::EndLineArray()
{
    if (!in_line_array)
        return;
    in_line_array = false;
    if (recording) {
        // The whole array becomes one op that owns the lines.
        Record([lines = std::move(line_array)](BView& v) {
            for (const PendingLine& line : lines)
                v.StrokeSegment(line.from, line.to, B_SOLID_HIGH, line.color);
        });
    } else if (PaintContext ctx; MakeContext(&ctx, B_SOLID_HIGH)) {
        // Nothing between the lines changes the view's place or clip: one context for all.
        const BPoint o = WindowOrigin() + picture_offset;
        BRect touched;
        for (const PendingLine& line : line_array) {
            ctx.high = line.color;
            touched = touched | PaintSegment(ctx, o, line.from, line.to);
        }
        window->MarkChanged(touched);
    }
    // Also puts the vector back into a known state after the recording branch has moved from it.
    line_array.clear();
}

void BView::DrawString(const char* string)
{
    DrawString(string, string ? int32(std::strlen(string)) : 0, state.pen);
}

void BView::DrawString(const char* string, BPoint where)
{
    DrawString(string, string ? int32(std::strlen(string)) : 0, where);
}

void BView::DrawString(const char* string, int32 length, BPoint where)
{
    if (!string || length <= 0)
        return;
    // The length counts bytes and is cut at the terminating zero, so the string must be terminated
    // even when a length is given.
    const size_t n = std::min(size_t(length), std::strlen(string));
    if (recording) {
        Record([text = std::string(string, n), where](BView& v) {
            v.DrawString(text.c_str(), int32(text.size()), where);
        });
        return;
    }
    const FontStyle style =
        (state.font.Face() & B_BOLD_FACE) ? FontStyle::bold : FontStyle::plain;
    PaintContext ctx;
    // A false result does not end the call: the glyphs are still measured, so the pen ends in the
    // right place even without a window.
    const bool paint = MakeContext(&ctx, B_SOLID_HIGH);
    const float scale = window ? window->scale : interface_scale();
    const float size = state.font.Size() * scale;
    const BPoint o = WindowOrigin() + picture_offset;
    // Snapped once for the whole string, so its glyphs share one baseline.
    const int32 baseline = int32(snap((where.y + o.y) * scale));
    // The pen advances by the device glyphs' advances, which the coordinates' pen follows.
    float pen_x = where.x;
    BRect touched;
    const char* end = string + n;
    for (const char* p = string; p < end;) {
        // Decoding moves p forward, so a character without a glyph is skipped by the continue and
        // the loop still ends.
        const GlyphImage* glyph = font_glyph(style, size, utf8_next(p, end));
        if (!glyph)
            continue;
        if (paint)
            touched = touched |
                      paint_glyph(ctx, *glyph, int32(snap((pen_x + o.x) * scale)), baseline);
        // Kept in view coordinates and unrounded: at scale 2 an advance of 13 device pixels adds
        // 6.5. Only each glyph's position is snapped, so rounding errors do not add up along the
        // string.
        pen_x += glyph->advance / scale;
    }
    if (paint)
        window->MarkChanged(touched);
    state.pen = BPoint(pen_x, where.y);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
    if (bitmap)
        DrawBitmap(bitmap, bitmap->Bounds().OffsetToCopy(0, 0),
                   bitmap->Bounds().OffsetToCopy(where.x, where.y));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
    if (bitmap)
        DrawBitmap(bitmap, bitmap->Bounds().OffsetToCopy(0, 0), dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect source, BRect dest)
{
    if (!bitmap || !bitmap->IsValid())
        return;
    if (recording) {
        // The picture keeps the pixels as they are now, whatever later happens to the bitmap. The
        // pointer is shared because std::function copies its closure, and those copies then hold
        // one bitmap.
        auto copy = std::make_shared<const BBitmap>(*bitmap);
        Record([copy, source, dest](BView& v) { v.DrawBitmap(copy.get(), source, dest); });
        return;
    }
    PaintContext ctx;
    // The destination goes over in window pixels, unlike the device pixels paint_rect gets; the
    // context carries the scale.
    if (MakeContext(&ctx, B_SOLID_HIGH))
        window->MarkChanged(paint_bitmap(ctx, *bitmap, source, ToWindowPixels(dest)));
}

void BView::DrawPicture(const BPicture* picture, BPoint where)
{
    if (!picture)
        return;
    if (recording) {
        auto copy = std::make_shared<const BPicture>(*picture);
        Record([copy, where](BView& v) { v.DrawPicture(copy.get(), where); });
        return;
    }
    // State, pen included, and offset are put back afterwards, so a picture's changes do not leak
    // into the caller's drawing. The offset is added to, not replaced: a picture at x 10 inside
    // one at x 5 lands at 15.
    const DrawState saved = state;
    const BPoint saved_offset = picture_offset;
    picture_offset += where;
    for (const BPicture::Op& op : picture->ops)
        op(*this);
    picture_offset = saved_offset;
    state = saved;
}

// Drops the picture's earlier ops. The view only borrows the pointer, so the picture must live
// until EndPicture.
void BView::BeginPicture(BPicture* picture)
{
    if (!picture)
        return;
    picture->ops.clear();
    recording = picture;
}

// Returns the pointer given to BeginPicture, still the caller's to delete, or null when nothing
// was being recorded.
BPicture* BView::EndPicture()
{
    BPicture* picture = recording;
    recording = nullptr;
    return picture;
}

void BView::Invalidate(BRect rect)
{
    if (!window || !rect.IsValid())
        return;
    // Clipped to what can be seen; if nothing is left, the window ignores the invalid rectangle.
    window->Invalidate(ConvertToWindow(rect) & VisibleBounds());
}

void BView::Flush() const
{
    if (window)
        window->Flush();
}

void BView::Sync() const
{
    if (window)
        window->Sync();
}
