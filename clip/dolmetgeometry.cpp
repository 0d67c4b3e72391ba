// The clip's place on the timeline and in its lane's view.

#include "clip/dolmet.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncation toward zero, saturated to the int32 range (NaN gives 0).
int32 trunc_int32(double value)
{
    if (!(value == value))
        return 0;
    // The clamp comes before the cast because converting an out-of-range double to an integer is
    // undefined.
    return int32(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// The same, saturated to the int64 range.
int64 trunc_int64(double value)
{
    if (!(value == value))
        return 0;
    // INT64_MAX has no exact double, so the limits are tested as powers of two before the cast
    // instead of clamped.
    return value >= 0x1p63 ? INT64_MAX : value <= -0x1p63 ? INT64_MIN : int64(value);
}

int32 saturate_int32(int64 value) { return int32(std::clamp<int64>(value, INT32_MIN, INT32_MAX)); }

} // namespace

void Dolmet::SetStartAndVisible(float start_time, float visible_time, float pps)
{
    if (start_time == view_start && visible_time == view_time && pps == pixels_per_sec)
        return;
    view_start = start_time;
    view_time = visible_time;
    pixels_per_sec = pps;
    view_end = start_time + visible_time;
    CalcVisibleVars();
}

void Dolmet::SetPixelsPerSec(float pps)
{
    pixels_per_sec = pps;
    CalcVisibleVars();
}

void Dolmet::SetSampleStart(float time)
{
    start = time;
    CalcVisibleVars();
}

void Dolmet::AdjustSampleStart(float delta)
{
    if (delta == 0)
        return;
    start += delta;
    CalcVisibleVars();
}

// Derives the clip's place from start, the region's length and the view, so every setter that
// changes one of these ends here. InitPlayDisplay later plays from skip_frames for shown_frames.
void Dolmet::CalcVisibleVars()
{
    x = 0;
    end_gap_px = 0;
    // Without a view only x, end_gap_px and shown_frames are reset; duration, end and the rest
    // keep their earlier values.
    if (view_time == 0) {
        shown_frames = 0;
        return;
    }
    duration = rate > 0 ? float(RegionFrames()) / float(rate) : 0;
    end = start + duration;
    offset = start - view_start;
    // Negative when the clip runs past the view's right edge, so adding it below shortens the
    // shown part.
    end_gap = view_end - end;
    x = trunc_int32(offset * pixels_per_sec);
    width_px = trunc_int32(duration * pixels_per_sec);
    end_gap_px = trunc_int32(end_gap * pixels_per_sec);
    // Out of view, only shown_frames says so; the other shown and skip values are stale.
    if (end < view_start || start > view_end) {
        shown_frames = 0;
        return;
    }
    if (start < view_start) {
        skip_time = -offset;
        shown_x = 0;
        if (end <= view_end) {
            shown_time = duration + offset;
            shown_px = width_px + x;
        } else {
            // Cut at both edges: a clip from 2 to 12 s in a view from 5 to 9 s has offset -3 and
            // end_gap -3, so 10 - 3 - 3 = 4 s show.
            shown_time = duration + offset + end_gap;
            shown_px = width_px + x + end_gap_px;
        }
    } else {
        skip_time = 0;
        shown_x = x;
        if (end <= view_end) {
            shown_time = duration;
            shown_px = width_px;
        } else {
            shown_time = duration + end_gap;
            shown_px = width_px + end_gap_px;
        }
    }
    skip_frames = saturate_int32(TimeToFrames(skip_time));
    shown_frames = saturate_int32(TimeToFrames(shown_time));
    shown_last_x = shown_x + shown_px - 1;
    first_shown_frame = skip_frames;
}

BRect Dolmet::GetRect() const
{
    BRect rect = lane != nullptr ? lane->LaneBounds() : BRect();
    rect.left = float(x);
    // The right edge is inclusive, hence the -1.
    rect.right = float(x + width_px - 1);
    return rect;
}

void Dolmet::SetRange(float a, float b)
{
    // A range that merely touches the clip's edge counts as none, marked by -1 in both fields.
    if (a < end && b > start) {
        range_start = std::max(a, start);
        range_end = std::min(b, end);
    } else {
        range_start = -1;
        range_end = -1;
    }
}

float Dolmet::TimeToCoord(float time) const { return std::trunc((time - view_start) * pixels_per_sec); }

float Dolmet::CoordToTime(float column) const { return column / pixels_per_sec + view_start; }

float Dolmet::CoordsToTime(float columns) const { return columns / pixels_per_sec; }

int32 Dolmet::TimeToFrame(float time) const
{
    // The end is included, so time == end gives the frame count, one past the last frame;
    // InitPlayRange subtracts 1 for this.
    if (start <= time && time <= end)
        return trunc_int32((time - start) * float(rate));
    return -1;
}

// Converts a length, not a position: start plays no part, unlike in TimeToFrame.
int64 Dolmet::TimeToFrames(float seconds) const { return trunc_int64(double(float(rate) * seconds)); }

float Dolmet::FrameToTime(int32 frame) const { return float(frame) / float(rate) + start; }

float Dolmet::FramesToTime(int32 frame_count) const { return float(frame_count) / float(rate); }

float Dolmet::FrameToCoord(int32 frame) const { return TimeToCoord(FrameToTime(frame)); }

// Gives -1 for a column outside the clip.
int32 Dolmet::CoordToFrame(float column) const { return TimeToFrame(CoordToTime(column)); }
