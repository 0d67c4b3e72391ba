// The lane driven by real mouse events: range sweeps and insert clicks with the secondary
// button, clip drags with the primary one, the cursor lines and colour drops.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"

#include <gtest/gtest.h>

namespace {

// A lane of 400 columns by 100 rows showing 10 s to 14 s: column x is 10 + x / 100 s.
class LaneMouse : public testing::Test
{
protected:
    // The columns and times written out in the tests, such as 40 and 10.4, hold only for these
    // four values.
    TrackWindow tw{497, 131, 10, 4};
    // Declared after tw because members are set up in declaration order and this one reads
    // tw.track.
    SampleView* lane = tw.track->Lane();

    // Lets the lane compute an expected time, so rounding matches the values it reports. The
    // mapping itself is checked by the tests with literal times. Takes the window lock, so callers
    // need not hold it.
    float T(float x)
    {
        BAutolock lock(tw.window);
        return lane->CoordToTime(x);
    }
    // Neither this helper nor MoveTo and Release waits for the lane to handle the event. A test
    // has to call tw.Sync() before it reads a log, a pixel or the lane's state.
    void Press(float x, uint32 buttons)
    {
        // Brings the pointer to x with no button down, so the press itself involves no movement
        // and cannot be taken for a drag.
        headless_mouse_move(tw.window, tw.Lane(x), 0);
        headless_mouse_down(tw.window, tw.Lane(x), buttons);
    }
    // The buttons have to be repeated on each move of a sweep or drag, since a move with 0 is a
    // plain hover.
    void MoveTo(float x, uint32 buttons) { headless_mouse_move(tw.window, tw.Lane(x), buttons); }
    void Release(float x) { headless_mouse_up(tw.window, tw.Lane(x)); }
    // Columns from..to (inclusive) at row 50 all inverted (true) or all plain background.
    void ExpectColumns(int32 from, int32 to, bool inverted)
    {
        for (int32 x = from; x <= to; ++x) {
            // A single row is enough because the range highlight is compared by column only.
            const rgb_color c = tw.LanePixel(x, 50);
            EXPECT_TRUE(same_color(c, inverted ? kLaneInverted : kLaneBack))
                << "column " << x << " is " << color_text(c);
        }
    }
    // A missing field reads as -99, a time no test expects, so it fails the comparison instead of
    // passing as zero.
    static float S(const BMessage& m) { return field_float(m, kFieldStart, -99); }
    static float E(const BMessage& m) { return field_float(m, kFieldEnd, -99); }
};

} // namespace

// Press and release on one column give a range of no length, which the track stores as an insert
// time. Column 40 is 10 + 40 / 100 = 10.4 s.
TEST_F(LaneMouse, SecondaryClickSetsTheInsertPoint)
{
    Press(40, B_SECONDARY_MOUSE_BUTTON);
    Release(40);
    tw.Sync();

    const auto adjust = tw.track->log.All(MSG_ADJUST_RANGE);
    ASSERT_EQ(adjust.size(), 1u);
    EXPECT_FLOAT_EQ(S(adjust[0]), 10.4f);
    EXPECT_FLOAT_EQ(E(adjust[0]), 10.4f);
    const auto set = tw.track->log.All(MSG_SET_RANGE);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FLOAT_EQ(S(set[0]), 10.4f);
    EXPECT_FLOAT_EQ(E(set[0]), 10.4f);
    EXPECT_EQ(tw.track->log.Count(MSG_LANE_CLICKED), 1);

    BAutolock lock(tw.window);
    EXPECT_FLOAT_EQ(tw.track->InsertTime(), 10.4f);
    // -1 stands for no range, so setting an insert point leaves both ends unset.
    EXPECT_EQ(tw.track->RangeStart(), -1);
    EXPECT_EQ(tw.track->RangeEnd(), -1);
    EXPECT_FLOAT_EQ(tw.track->Ruler()->InsertTime(), 10.4f);
    const auto changed = tw.window->log.All(MSG_RANGE_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    // The fallback is the opposite of the expected value here and in the next check, so an absent
    // field fails too.
    EXPECT_TRUE(field_bool(changed[0], kFieldIsInsert, false));
    EXPECT_FALSE(field_bool(changed[0], kFieldIsRange, true));
    // The click asked the window to make the track active.
    const auto activated = tw.window->log.All(MSG_TRACK_ACTIVATED);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_EQ(field_int32(activated[0], kFieldId, -1), 0);
}

// The range runs from the left edge of the leftmost column to the right edge of the rightmost one.
// With the press at 40 and the pointer at 9 it is T(9) = 10.09 to T(41) = 10.41, which keeps the
// press column inside.
TEST_F(LaneMouse, SweepLeftwardsAndPastTheEdge)
{
    Press(40, B_SECONDARY_MOUSE_BUTTON);
    for (float x : {30.0f, 20.0f, 9.0f})
        MoveTo(x, B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();

    auto adjust = tw.track->log.All(MSG_ADJUST_RANGE);
    ASSERT_EQ(adjust.size(), 4u); // the press and three moves
    EXPECT_FLOAT_EQ(S(adjust.back()), T(9));
    EXPECT_FLOAT_EQ(E(adjust.back()), T(41));
    // The highlight covers the press column and the pointer column.
    ExpectColumns(9, 40, true);
    ExpectColumns(0, 8, false);
    ExpectColumns(41, 60, false);

    // Left of the lane the running report is not clamped and gives T(-20) = 9.8, while the final
    // range after the release starts at T(0) = 10.
    MoveTo(-20, B_SECONDARY_MOUSE_BUTTON);
    Release(-20);
    tw.Sync();
    adjust = tw.track->log.All(MSG_ADJUST_RANGE);
    EXPECT_FLOAT_EQ(S(adjust.back()), T(-20));
    const auto set = tw.track->log.All(MSG_SET_RANGE);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FLOAT_EQ(S(set[0]), T(0));
    EXPECT_FLOAT_EQ(E(set[0]), T(41));
    ExpectColumns(0, 40, true);
    ExpectColumns(41, 60, false);

    BAutolock lock(tw.window);
    EXPECT_FLOAT_EQ(tw.track->RangeStart(), 10.0f);
    EXPECT_FLOAT_EQ(tw.track->RangeEnd(), T(41));
    const auto changed = tw.window->log.All(MSG_RANGE_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(field_bool(changed[0], kFieldIsRange, false));
    // A range report leaves the insert field out, unlike the click's report, which carries both
    // fields.
    EXPECT_FALSE(changed[0].HasBool(kFieldIsInsert));
}

// Moves the pointer to both sides of the press column and checks the pixels after each move, so a
// strip that is inverted twice or left behind shows up.
TEST_F(LaneMouse, SweepRightwardsShrinksAndGrowsByStrips)
{
    Press(100, B_SECONDARY_MOUSE_BUTTON);
    MoveTo(150, B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();
    ExpectColumns(100, 150, true);
    MoveTo(120, B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();
    ExpectColumns(100, 120, true);
    // Reaches one column past the old edge at 150, to catch a strip that is one column too wide.
    ExpectColumns(121, 151, false);
    // Across the press column: the anchor stays highlighted.
    MoveTo(90, B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();
    ExpectColumns(90, 100, true);
    ExpectColumns(101, 125, false);
    ExpectColumns(80, 89, false);
    Release(90);
    tw.Sync();
    const auto set = tw.track->log.All(MSG_SET_RANGE);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_FLOAT_EQ(S(set[0]), T(90));
    // After the crossing the pointer column gives the start and the press column the end, so the
    // end is the right edge of column 100.
    EXPECT_FLOAT_EQ(E(set[0]), T(101));
}

TEST_F(LaneMouse, SecondaryPressRemovesTheOldHighlightAtOnce)
{
    Press(40, B_SECONDARY_MOUSE_BUTTON);
    MoveTo(60, B_SECONDARY_MOUSE_BUTTON);
    Release(60);
    tw.Sync();
    // Column 60 also shows the mouse cursor line, which inverts it back.
    ExpectColumns(40, 59, true);
    ExpectColumns(60, 60, false);

    Press(200, B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();
    // Read while the button is still down: the old range has to disappear on the press, not on the
    // release.
    ExpectColumns(30, 70, false);
    Release(200);
    tw.Sync();
    BAutolock lock(tw.window);
    EXPECT_FLOAT_EQ(tw.track->InsertTime(), 12.0f);
    EXPECT_EQ(tw.track->RangeStart(), -1);
}

// The press still reports an empty range at its own column, 11.0 s, but the moves do not extend it
// and the release sets nothing.
TEST_F(LaneMouse, BothButtonsSweepNothing)
{
    Press(100, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    MoveTo(150, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    tw.Sync();
    const auto adjust = tw.track->log.All(MSG_ADJUST_RANGE);
    ASSERT_EQ(adjust.size(), 1u);
    EXPECT_FLOAT_EQ(S(adjust[0]), 11.0f);
    EXPECT_FLOAT_EQ(E(adjust[0]), 11.0f);
    {
        // Moves with both buttons held count as hovering: the cursor line follows.
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->CursorX(), 150);
    }
    Release(150);
    tw.Sync();
    EXPECT_EQ(tw.track->log.Count(MSG_SET_RANGE), 0);
}

// The clip holds 22050 frames, 0.5 s at 44100 per second, so it covers columns 100 to 149 and ends
// up at 125 to 174 after the drag.
TEST_F(LaneMouse, ClipDragByTwentyFivePixelsInFiveSteps)
{
    Dolmet* clip = nullptr;
    tw.Run([&] {
        clip = add_memory_clip(tw.track, 100,
                               make_samples(22050, 2, [](int32, int32) { return int16(1000); }), 2);
    });
    tw.Sync();
    // Follows a sync so that messages caused by adding the clip are already logged and get
    // dropped; the counts below then belong to the drag alone.
    tw.window->log.Clear();
    float start;
    {
        BAutolock lock(tw.window);
        start = clip->GetSampleStart();
        EXPECT_FLOAT_EQ(start, 11.0f);
    }
    Press(120, B_PRIMARY_MOUSE_BUTTON);
    tw.Sync();
    const auto activated = tw.window->log.All(MSG_DOLMET_ACTIVATED);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_TRUE(field_bool(activated[0], kFieldActive, false));
    // The clip's length, not the place of the press, which is only 0.2 s into the clip.
    EXPECT_FLOAT_EQ(field_float(activated[0], kFieldTime, 0), 0.5f);
    EXPECT_FALSE(field_bool(activated[0], kFieldFromFile, true));

    for (int step = 1; step <= 5; ++step) {
        MoveTo(120 + 5 * step, B_PRIMARY_MOUSE_BUTTON);
        // Comes before the lock, because the window has to be free to handle the move.
        tw.Sync();
        BAutolock lock(tw.window);
        // Five pixels are 0.05 s. The tolerance is a hundredth of a pixel and absorbs float
        // rounding.
        EXPECT_NEAR(clip->GetSampleStart(), start + 0.05f * step, 1e-4) << "step " << step;
    }
    // Moves shift the clip without a report; the release sends a single one for the whole drag.
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 0);
    Release(145);
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 1);
    // The clip is drawn at its new columns only, with the active frame around it.
    const rgb_color white = {255, 255, 255, 255};
    EXPECT_TRUE(same_color(tw.LanePixel(110, 50), kLaneBack));
    EXPECT_TRUE(same_color(tw.LanePixel(160, 50), white)) << color_text(tw.LanePixel(160, 50));
    EXPECT_TRUE(same_color(tw.LanePixel(125, 99), keyboard_navigation_color()));
    EXPECT_TRUE(same_color(tw.LanePixel(180, 50), kLaneBack));

    // A primary click without movement moves nothing and reports no change.
    tw.window->log.Clear();
    // Column 150 lies inside the clip at its new place, so this press does hit it.
    Press(150, B_PRIMARY_MOUSE_BUTTON);
    Release(150);
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 0);
    BAutolock lock(tw.window);
    EXPECT_NEAR(clip->GetSampleStart(), start + 0.25f, 1e-4);
}

// The clip is 4410 frames long and covers columns 100 to 109, so a press at 300 misses it. The
// following move must not drag the clip that was active before.
TEST_F(LaneMouse, PrimaryPressOnEmptySpaceDeactivatesClips)
{
    tw.Run([&] {
        add_memory_clip(tw.track, 100, make_samples(4410, 1, [](int32, int32) { return 0; }), 1);
        lane->ActivateDolmet(0);
    });
    tw.Sync();
    tw.window->log.Clear();
    Press(300, B_PRIMARY_MOUSE_BUTTON);
    MoveTo(310, B_PRIMARY_MOUSE_BUTTON);
    Release(310);
    tw.Sync();
    const auto activated = tw.window->log.All(MSG_DOLMET_ACTIVATED);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_FALSE(field_bool(activated[0], kFieldActive, true));
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->ActiveDolmet(), nullptr);
    EXPECT_FALSE(lane->DolmetAt(0)->active);
    EXPECT_FLOAT_EQ(lane->DolmetAt(0)->GetSampleStart(), 11.0f);
}

TEST_F(LaneMouse, HoverDrawsTheCursorLineAndLeavingHidesIt)
{
    MoveTo(50, 0);
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->CursorX(), 50);
        EXPECT_STREQ(tw.track->Ruler()->PosText(), "00:10:500");
    }
    // Rows 10 and 99 show that the line reaches down to the last row.
    EXPECT_TRUE(same_color(tw.LanePixel(50, 10), kLaneInverted));
    EXPECT_TRUE(same_color(tw.LanePixel(50, 99), kLaneInverted));
    EXPECT_TRUE(same_color(tw.LanePixel(51, 10), kLaneBack));

    MoveTo(70, 0);
    tw.Sync();
    // The old column has to return to plain background when the line moves on.
    EXPECT_TRUE(same_color(tw.LanePixel(50, 10), kLaneBack));
    EXPECT_TRUE(same_color(tw.LanePixel(70, 10), kLaneInverted));

    // Up onto the ruler: the lane is left.
    headless_mouse_move(tw.window, tw.Ruler(75), 0);
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(70, 10), kLaneBack));
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->CursorX(), -1);
    EXPECT_STREQ(tw.track->Ruler()->PosText(), "");
}

TEST_F(LaneMouse, PlayCursorFollowsReportsAndSurvivesRedraws)
{
    // 13 s is column (13 - 10) * 100 = 300.
    BMessage position(MSG_PLAY_POSITION);
    position.AddFloat(kFieldTime, 13.0f);
    tw.window->PostMessage(&position, tw.track);
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(300, 60), kLaneInverted));

    // A range elsewhere, then a redraw over both: the cursor line is drawn again.
    tw.Run([&] {
        // Covers columns 50 to 99; column 100 begins exactly at 11.0 s and stays plain.
        tw.track->SetRange(10.5f, 11.0f);
        lane->Invalidate(BRect(20, 0, 320, 99));
    });
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(300, 60), kLaneInverted));
    ExpectColumns(50, 99, true);
    ExpectColumns(100, 120, false);

    // A report at a column outside the lane hides the line.
    position.ReplaceFloat(kFieldTime, 20.0f);
    tw.window->PostMessage(&position, tw.track);
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(300, 60), kLaneBack));
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->PlayX(), -1);
}

TEST_F(LaneMouse, DroppedColoursBecomeBackgrounds)
{
    const rgb_color lane_color = {10, 200, 30, 255};
    const rgb_color ruler_color = {200, 10, 30, 255};
    const rgb_color band_color = {30, 10, 200, 255};
    BMessage paste(B_PASTE);
    paste.AddColor(kFieldRgbColor, lane_color);
    tw.window->PostMessage(&paste, lane);
    // The message can be changed without a sync in between because PostMessage delivers a copy.
    paste.ReplaceColor(kFieldRgbColor, ruler_color);
    tw.window->PostMessage(&paste, tw.track->Ruler());
    paste.ReplaceColor(kFieldRgbColor, band_color);
    tw.window->PostMessage(&paste, tw.track);
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(200, 50), lane_color));
    // The ruler's top left corner is at (84, 6) in the window; the next pixel, at column 40, is
    // left of it, on the track view itself.
    EXPECT_TRUE(same_color(tw.Pixel(84 + 3, 6 + 1), ruler_color));
    EXPECT_TRUE(same_color(tw.Pixel(40, 60), band_color));
}
