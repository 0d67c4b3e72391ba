// Dragging the ruler's markers: the tracking thread follows the pointer, keeps each marker
// within its limits and reports to the track view.

#include "app/codes.h"
#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A ruler 500 pixels wide (inner 490) over 0 s … 10 s: column x is (x − 5) / 49 s.
class RulerDrag : public testing::Test
{
protected:
    TrackWindow tw{587, 131, 0, 10};

    void Press(float x) { headless_mouse_down(tw.window, tw.Ruler(x), 1); }
    void Move(float x) { headless_mouse_move(tw.window, tw.Ruler(x), 1); }
    void Release(float x) { headless_mouse_up(tw.window, tw.Ruler(x)); }
    // Waits until the track view got the message with "s" (and "e") near the values.
    bool Got(uint32 what, float s, float e = NAN)
    {
        const bool ok = tw.track->log.WaitFor(what, [&](const BMessage& m) {
            const bool s_ok = std::fabs(field_float(m, kFieldStart, -99) - s) < 1e-4f;
            const bool e_ok =
                std::isnan(e) || std::fabs(field_float(m, kFieldEnd, -99) - e) < 1e-4f;
            return s_ok && e_ok;
        });
        if (!ok) {
            for (const BMessage& m : tw.track->log.All(what))
                ADD_FAILURE() << "got s " << field_float(m, kFieldStart, -99) << " e "
                              << field_float(m, kFieldEnd, -99);
        }
        return ok;
    }
    static float Time(float column) { return (column - 5) / 490 * 10; }
    // Waits for the tracking thread to finish its last drawing after the release.
    void Settle()
    {
        snooze(150000);
        tw.Sync();
    }
};

} // namespace

TEST_F(RulerDrag, StartMarkerStopsLeftOfTheEndMarker)
{
    tw.Run([&] { tw.track->SetRange(2, 5); }); // start column 103, end column 249
    headless_mouse_move(tw.window, tw.Ruler(100), 0);
    Press(100); // 3 pixels left of the start marker
    ASSERT_TRUE(tw.track->log.WaitFor(MSG_LANE_CLICKED, [](const BMessage&) { return true; }));
    Move(150);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(153), 5));
    EXPECT_TRUE(same_color(tw.Pixel(84 + 153, 6 + 21), RangeView::kRangeDragColor));
    Move(400);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(248), 5)); // the upper limit: end column − 1
    Move(20);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(23), 5));
    Move(-80);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(5), 5)); // the lower limit: the first inner column
    Release(-80);
    ASSERT_TRUE(Got(MSG_SET_RANGE, Time(5), 5));
    Settle();

    const auto all = tw.track->log.All(MSG_SET_RANGE);
    EXPECT_EQ(all.size(), 1u);
    BAutolock lock(tw.window);
    EXPECT_NEAR(tw.track->RangeStart(), 0, 1e-5);
    EXPECT_FLOAT_EQ(tw.track->RangeEnd(), 5);
    EXPECT_TRUE(same_color(tw.Pixel(84 + 5, 6 + 21), RangeView::kRangeColor));
}

TEST_F(RulerDrag, EndMarkerStopsRightOfTheStartMarker)
{
    tw.Run([&] { tw.track->SetRange(2, 5); });
    headless_mouse_move(tw.window, tw.Ruler(254), 0);
    Press(254); // 5 pixels right of the end marker's column
    Move(300);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, 2, Time(295 + 1)));
    Move(10);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, 2, Time(104 + 1))); // start column + 1
    Move(520);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, 2, 10)); // the last inner column ends at the view's end
    Release(520);
    ASSERT_TRUE(Got(MSG_SET_RANGE, 2, 10));
    Settle();
    EXPECT_EQ(tw.track->log.Count(MSG_SET_RANGE), 1);
    // The lane's highlight followed the drag: the track view passed it on.
    BAutolock lock(tw.window);
    EXPECT_FLOAT_EQ(tw.track->RangeEnd(), 10);
}

TEST_F(RulerDrag, PressWithinReachOfBothGrabsTheStart)
{
    // Start column 103, end column 102.49: a press at 103 reaches both.
    tw.Run([&] { tw.track->SetRange(2, 2.01f); });
    headless_mouse_move(tw.window, tw.Ruler(103), 0);
    Press(103);
    Move(130);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(102.49f - 1), 2.01f));
    Release(130);
    ASSERT_TRUE(Got(MSG_SET_RANGE, Time(102.49f - 1), 2.01f));
}

TEST_F(RulerDrag, InsertMarkerReportsOnlyWhileMoving)
{
    tw.Run([&] { tw.track->SetRange(7, 7); }); // column 348
    headless_mouse_move(tw.window, tw.Ruler(350), 0);
    Press(350);
    Move(400);
    ASSERT_TRUE(Got(MSG_ADJUST_INSERT, Time(398)));
    EXPECT_TRUE(same_color(tw.Pixel(84 + 398, 6 + 21), RangeView::kInsertDragColor));
    Move(520);
    ASSERT_TRUE(Got(MSG_ADJUST_INSERT, Time(494)));
    Release(520);
    Settle();
    EXPECT_EQ(tw.track->log.Count(MSG_SET_RANGE), 0);
    BAutolock lock(tw.window);
    EXPECT_NEAR(tw.track->InsertTime(), Time(494), 1e-4);
    EXPECT_STREQ(tw.track->Ruler()->PosText(), "00:09:979");
    EXPECT_TRUE(same_color(tw.Pixel(84 + 494, 6 + 21), RangeView::kInsertColor));
}

TEST_F(RulerDrag, PressOnNoMarkerOnlyActivates)
{
    tw.Run([&] { tw.track->SetRange(2, 5); });
    headless_mouse_move(tw.window, tw.Ruler(180), 0);
    Press(180);
    Move(220);
    Release(220);
    Settle();
    EXPECT_EQ(tw.track->log.Count(MSG_LANE_CLICKED), 1);
    EXPECT_EQ(tw.track->log.Count(MSG_ADJUST_RANGE), 0);
    EXPECT_EQ(tw.track->log.Count(MSG_SET_RANGE), 0);
    EXPECT_EQ(tw.window->log.Count(MSG_TRACK_ACTIVATED), 1);
}

TEST_F(RulerDrag, WithoutARangeNothingCanBeGrabbed)
{
    // A long view maps the unset range (-1) into the first columns; it stays ungrabbable.
    tw.Run([&] { tw.track->SetStartAndVisible(0, 100000); });
    headless_mouse_move(tw.window, tw.Ruler(3), 0);
    Press(3);
    Move(60);
    Release(60);
    Settle();
    EXPECT_EQ(tw.track->log.Count(MSG_ADJUST_RANGE), 0);
    EXPECT_EQ(tw.track->log.Count(MSG_SET_RANGE), 0);
}

TEST_F(RulerDrag, ClosingDuringADragEndsTheTracker)
{
    tw.Run([&] { tw.track->SetRange(2, 5); });
    headless_mouse_move(tw.window, tw.Ruler(100), 0);
    Press(100);
    Move(150);
    ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(153), 5));
    // The track goes away with the button still held: its ruler waits for the tracker.
    tw.Run([&] {
        tw.track->RemoveSelf();
        delete tw.track;
        tw.track = nullptr;
    });
    Move(200);
    Release(200);
    snooze(100000);
    EXPECT_EQ(headless_sync(tw.window), B_OK);
    BAutolock lock(tw.window);
    EXPECT_EQ(tw.window->CountChildren(), 0);
}

// A marker dragged over the scale and back leaves every tick and label as the ruler draws
// them afresh (it used to paint the background over them where it had been).
TEST_F(RulerDrag, DraggingAMarkerKeepsTheScaleUnderIt)
{
    tw.Run([&] { tw.track->SetRange(2, 5); });
    headless_mouse_move(tw.window, tw.Ruler(100), 0);
    Press(100);
    ASSERT_TRUE(tw.track->log.WaitFor(MSG_LANE_CLICKED, [](const BMessage&) { return true; }));
    for (float x : {130.0f, 170.0f, 210.0f, 160.0f, 120.0f}) {
        Move(x);
        ASSERT_TRUE(Got(MSG_ADJUST_RANGE, Time(x + 3), 5));
    }
    Release(120);
    ASSERT_TRUE(Got(MSG_SET_RANGE, Time(123), 5));
    Settle();

    // The scale: below the position text, which the tracker writes a column further right.
    BRect frame;
    tw.Run([&] {
        RangeView* ruler = tw.track->Ruler();
        frame = ruler->Bounds();
        frame.OffsetTo(ruler->ConvertToScreen(BPoint(0, 0)) - tw.window->Frame().LeftTop());
        frame.top += 9;
    });
    const auto pixels = [&] {
        std::vector<rgb_color> all;
        for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++)
            for (int32 x = int32(frame.left); x <= int32(frame.right); x++)
                all.push_back(tw.Pixel(x, y));
        return all;
    };
    const std::vector<rgb_color> dragged = pixels();
    tw.Run([&] { tw.track->Ruler()->Invalidate(); });
    tw.Sync();
    const std::vector<rgb_color> fresh = pixels();
    ASSERT_EQ(dragged.size(), fresh.size());
    int32 differing = 0;
    for (size_t i = 0; i < fresh.size(); i++)
        differing += !same_color(dragged[i], fresh[i]);
    EXPECT_EQ(differing, 0);
}
