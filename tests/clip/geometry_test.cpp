// The clip's place on the timeline, its visible part in the lane's view, and its range.

#include "clip/dolmet.h"

#include <gtest/gtest.h>

namespace {

// A clip from memory of `seconds` at 44100 Hz, 16-bit mono, at start.
struct Clip {
    Dolmet clip;
    Clip(float start, float seconds, float view_start = 0, float view_time = 10, float pps = 100)
        : clip(start, nullptr, nullptr)
    {
        const int32 frames = int32(seconds * 44100);
        // The size in bytes is twice the frame count because a 16-bit mono frame takes 2 bytes.
        clip.SetBuffer(new int8[size_t(frames) * 2](), frames * 2, frames);
        clip.SetSampleInfo(2, 1, 44100);
        // Comes last because the geometry is computed from the length and rate set above.
        clip.SetStartAndVisible(view_start, view_time, pps);
    }
};

TEST(Geometry, VisiblePartInTheView)
{
    struct Case { float start; int32 x, width_px, shown_x, shown_px, shown_last_x, skip_frames, shown_frames; };
    // The view covers 0 to 10 seconds at 100 pixels a second, so pixels 0 to 999. A one-second
    // clip at -0.5 starts at -50; its first 50 pixels, or 22050 frames, are skipped and its last
    // visible pixel is 49. At 9.5 it is cut at 999 instead.
    for (const Case& c : {Case{2, 200, 100, 200, 100, 299, 0, 44100}, Case{-0.5f, -50, 100, 0, 50, 49, 22050, 22050},
                          Case{9.5f, 950, 100, 950, 50, 999, 0, 22050}}) {
        SCOPED_TRACE(c.start);
        Clip t(c.start, 1);
        const Dolmet& d = t.clip;
        EXPECT_EQ(d.x, c.x);
        EXPECT_EQ(d.width_px, c.width_px);
        EXPECT_EQ(d.shown_x, c.shown_x);
        EXPECT_EQ(d.shown_px, c.shown_px);
        EXPECT_EQ(d.shown_last_x, c.shown_last_x);
        EXPECT_EQ(d.skip_frames, c.skip_frames);
        EXPECT_EQ(d.first_shown_frame, c.skip_frames);
        EXPECT_EQ(d.shown_frames, c.shown_frames);
    }
    Clip left(-0.5f, 1);
    EXPECT_FLOAT_EQ(left.clip.offset, -0.5f);
    EXPECT_FLOAT_EQ(left.clip.skip_time, 0.5f);
    Clip right(9.5f, 1);
    // The gap is the view's end minus the clip's end, 10 - 10.5, so it is negative when the clip
    // reaches beyond the view.
    EXPECT_FLOAT_EQ(right.clip.end_gap, -0.5f);
    EXPECT_FLOAT_EQ(right.clip.shown_time, 0.5f);
    EXPECT_EQ(right.clip.end_gap_px, -50);
}

TEST(Geometry, OutsideAndAtTheEdgesOfTheView)
{
    EXPECT_EQ(Clip(12, 1).clip.shown_frames, 0);
    Clip touching(-1, 1); // ends exactly at the view's left edge: still visible
    EXPECT_FLOAT_EQ(touching.clip.shown_time, 0);
    EXPECT_EQ(touching.clip.shown_px, 0);

    // No view yet: nothing is shown and duration and end are not computed.
    Dolmet clip(3, nullptr, nullptr);
    clip.SetBuffer(new int8[88200](), 88200, 44100);
    clip.SetSampleInfo(2, 1, 44100);
    clip.SetStartAndVisible(0, 0, 100);
    EXPECT_EQ(clip.shown_frames, 0);
    EXPECT_EQ(clip.end, 0);
    EXPECT_EQ(clip.duration, 0);
}

TEST(Geometry, ConversionsAtTheClipsEnds)
{
    Clip t(2, 1);
    const Dolmet& d = t.clip;
    // TimeToFrame takes a time on the timeline and subtracts the clip's start at 2. The end itself
    // still counts, giving 44100, while times outside the clip give -1.
    EXPECT_EQ(d.TimeToFrame(3.0f), 44100);
    EXPECT_EQ(d.TimeToFrame(3.001f), -1);
    EXPECT_EQ(d.TimeToFrame(1.999f), -1);
    EXPECT_EQ(d.TimeToFrame(2.5f), 22050);
    // The plural forms convert lengths, so the clip's start plays no part: 0.5 seconds are 22050
    // frames wherever the clip lies.
    EXPECT_EQ(d.TimeToFrames(0.5f), 22050);
    EXPECT_FLOAT_EQ(d.FrameToTime(22050), 2.5f);
    EXPECT_FLOAT_EQ(d.FramesToTime(22050), 0.5f);
    EXPECT_EQ(d.TimeToCoord(2.567f), 256);
    EXPECT_EQ(d.TimeToCoord(-0.005f), 0) << "truncated toward zero";
    EXPECT_FLOAT_EQ(d.CoordToTime(250), 2.5f);
    EXPECT_FLOAT_EQ(d.CoordsToTime(50), 0.5f);
    EXPECT_EQ(d.FrameToCoord(22050), 250);
    EXPECT_EQ(d.CoordToFrame(250), 22050);
    // Pixel 100 is second 1, before the clip begins.
    EXPECT_EQ(d.CoordToFrame(100), -1);
}

TEST(Geometry, RangeIsTheClipsShareOfTheTracksRange)
{
    struct Case { float a, b, start, end; };
    // The clip covers 2 to 6. A track range of 5 to 8 leaves 5 to 6, while one that only touches
    // an end, such as 6 to 8, leaves nothing and gives -1 for both.
    for (const Case& c : {Case{5, 8, 5, 6}, Case{6, 8, -1, -1}, Case{0, 2, -1, -1}, Case{0, 10, 2, 6}, Case{3, 4, 3, 4}}) {
        SCOPED_TRACE(c.a);
        Clip t(2, 4);
        t.clip.SetRange(c.a, c.b);
        EXPECT_FLOAT_EQ(t.clip.range_start, c.start);
        EXPECT_FLOAT_EQ(t.clip.range_end, c.end);
    }
}

TEST(Geometry, MovesAndScaleRecompute)
{
    Clip t(2, 1);
    Dolmet& d = t.clip;
    d.x = 12345; // a zero move recomputes nothing, so this survives
    d.AdjustSampleStart(0);
    EXPECT_EQ(d.x, 12345);
    d.AdjustSampleStart(1.5f);
    EXPECT_FLOAT_EQ(d.GetSampleStart(), 3.5f);
    EXPECT_EQ(d.x, 350);
    d.SetSampleStart(1);
    EXPECT_EQ(d.x, 100);
    // The new scale applies at once: the start at second 1 moves from pixel 100 to 50.
    d.SetPixelsPerSec(50);
    EXPECT_EQ(d.x, 50);
    EXPECT_EQ(d.width_px, 50);
    // Unchanged view: nothing happens.
    d.x = 777;
    d.SetStartAndVisible(0, 10, 50);
    EXPECT_EQ(d.x, 777);
    // The clip now starts 0.5 seconds into the view, which at 50 pixels a second is pixel 25.
    d.SetStartAndVisible(0.5f, 10, 50);
    EXPECT_EQ(d.x, 25);
}

TEST(Geometry, BadRatesNeverDivideByZero)
{
    Dolmet clip(1, nullptr, nullptr);
    clip.SetBuffer(new int8[400](), 400, 100);
    clip.SetSampleInfo(2, 2, 0);
    clip.SetStartAndVisible(0, 10, 100);
    EXPECT_EQ(clip.duration, 0);
    EXPECT_EQ(clip.TimeToFrames(5), 0);
    clip.SetSampleInfo(2, 2, -44100);
    // Called directly because setting the same view again would be skipped as unchanged, leaving
    // the negative rate untested.
    clip.CalcVisibleVars();
    EXPECT_EQ(clip.duration, 0);
}

} // namespace
