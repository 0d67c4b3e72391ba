// The track view: its children, range and insert point, play keys and buttons, Escape, file
// drops, the level meter, and the two scroll bars of this folder.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/StringView.h"
#include "platform/storage/File.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"
#include "tracks/volscrollbar.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr rgb_color kBand = {216, 216, 216, 255};
constexpr rgb_color kBlack = {0, 0, 0, 255};

// A 0.2 s 16-bit stereo WAV file of silence.
std::string write_wav(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.Path(name);
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    // The header announces 8820 frames, so 8820 × 4 bytes follow, two channels of two bytes. 8820
    // / 44100 = 0.2 s is the clip length that the drop test adds up.
    write_wav_header(&file, 8820, 2, 2, 44100);
    const std::vector<uint8> data(8820 * 4, 0);
    file.Write(data.data(), data.size());
    return path;
}

} // namespace

// Pins the layout that the other tests rely on for their click and pixel coordinates: the three
// buttons in the top row, the ruler beside them and the lane below, from x = 89.
TEST(TrackView, ChildrenAndBandDrawing)
{
    TrackWindow tw(497, 131, 0, 10);
    {
        // The window handles messages on its own thread, so its views are read under its lock.
        BAutolock lock(tw.window);
        EXPECT_EQ(tw.track->PlayAllButton()->Frame(), BRect(6, 6, 27, 27));
        EXPECT_EQ(tw.track->PlayButton()->Frame(), BRect(32, 6, 53, 27));
        EXPECT_EQ(tw.track->StopButton()->Frame(), BRect(58, 6, 79, 27));
        EXPECT_EQ(tw.track->Ruler()->Frame(), BRect(84, 6, 493, 27));
        // A BRect includes both edges: 89 to 488 is 400 columns, the lane width checked next.
        EXPECT_EQ(tw.track->Lane()->Frame(), BRect(89, 28, 488, 127));
        EXPECT_EQ(tw.track->Lane()->LaneWidth(), 400);
        EXPECT_EQ(tw.attached_pulse_rate, TrackView::kPulseRate);
    }
    // Inactive: one black frame line, then the band colour.
    EXPECT_TRUE(same_color(tw.Pixel(0, 60), kBlack));
    EXPECT_TRUE(same_color(tw.Pixel(1, 60), kBand));
    EXPECT_TRUE(same_color(tw.Pixel(497, 60), kBlack));

    tw.Run([&] { tw.track->SetActive(true); });
    tw.Sync();
    // The active frame is two pixels thick and in the navigation colour, so the band starts at x =
    // 2 instead of 1.
    EXPECT_TRUE(same_color(tw.Pixel(0, 60), keyboard_navigation_color()));
    EXPECT_TRUE(same_color(tw.Pixel(1, 60), keyboard_navigation_color()));
    EXPECT_TRUE(same_color(tw.Pixel(2, 60), kBand));
    BAutolock lock(tw.window);
    EXPECT_TRUE(tw.track->IsFocus());
    EXPECT_TRUE(tw.track->GetActive());
}

// Equal times that are not negative set the insert point and clear the range; a start below the
// end sets a range and keeps the insert point. -1, -1 clears the range without touching the insert
// point. The ruler and the lane must show what the track holds.
TEST(TrackView, SetRangeAndInsertPoint)
{
    TrackWindow tw(497, 131, 0, 10);
    struct Case
    {
        float s, e;
        float range_start, range_end, insert;
        bool is_range, has_insert;
    };
    // Cases run in order on one track: the insert point stays until another one is set.
    for (const Case& c :
         {Case{2, 2, -1, -1, 2, false, true}, Case{3, 5, 3, 5, 2, true, false},
          Case{-1, -1, -1, -1, 2, false, false}, Case{0, 0, -1, -1, 0, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.s << " .. " << c.e);
        // Cleared for each case, so that the one MSG_RANGE_CHANGED counted below belongs to this
        // SetRange.
        tw.window->log.Clear();
        tw.Run([&] { tw.track->SetRange(c.s, c.e); });
        tw.Sync();
        BAutolock lock(tw.window);
        EXPECT_EQ(tw.track->RangeStart(), c.range_start);
        EXPECT_EQ(tw.track->RangeEnd(), c.range_end);
        EXPECT_EQ(tw.track->InsertTime(), c.insert);
        EXPECT_EQ(tw.track->Lane()->RangeStart(), c.range_start);
        EXPECT_EQ(tw.track->Ruler()->RangeEnd(), c.range_end);
        EXPECT_EQ(tw.track->Ruler()->InsertTime(), c.insert);
        const auto changed = tw.window->log.All(MSG_RANGE_CHANGED);
        ASSERT_EQ(changed.size(), 1u);
        // The default is the opposite of the expected value, so a message without the field fails
        // too.
        EXPECT_EQ(field_bool(changed[0], kFieldIsRange, !c.is_range), c.is_range);
        EXPECT_EQ(changed[0].HasBool(kFieldIsInsert), c.has_insert);
    }
}

TEST(TrackView, RangeAllCoversTheClipsFromZero)
{
    TrackWindow tw(497, 131, 0, 20);
    tw.Run([&] { tw.track->RangeAll(); });
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(tw.track->InsertTime(), 0); // an empty track: the insert point at 0
        EXPECT_EQ(tw.track->RangeStart(), -1);
    }
    // Clips from 3 s to 10 s: the range runs from 0.
    tw.Run([&] {
        // 400 columns show 20 s, so a column is 0.05 s: column 60 is 3 s and column 180 is 9 s.
        // The second clip has 88200 mono frames, 2 s, and ends at 11 s.
        add_memory_clip(tw.track, 60, make_samples(44100, 1, [](int32, int32) { return 0; }), 1);
        add_memory_clip(tw.track, 180, make_samples(88200, 1, [](int32, int32) { return 0; }), 1);
        tw.track->RangeAll();
    });
    tw.Sync();
    BAutolock lock(tw.window);
    EXPECT_EQ(tw.track->RangeStart(), 0);
    EXPECT_FLOAT_EQ(tw.track->RangeEnd(), 11);
}

TEST(TrackView, PlayButtonsAndKeys)
{
    TrackWindow tw(497, 131, 0, 10);
    tw.Run([&] { tw.track->SetActive(true); });
    // The id in the newest message of this kind: -2 when none was logged, -1 when the message has
    // no id, so neither passes for a real id.
    const auto last_id = [&](uint32 what) {
        const auto all = tw.window->log.All(what);
        return all.empty() ? -2 : field_int32(all.back(), kFieldId, -1);
    };

    // Without a range, play asks for what is in view; "P" for the whole track.
    headless_key(tw.window, " ");
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_VISIBLE), 1);
    EXPECT_EQ(last_id(MSG_PLAY_VISIBLE), 0);
    headless_key(tw.window, "P");
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_ALL), 1);
    EXPECT_EQ(last_id(MSG_PLAY_ALL), 0);

    // With a range, "p" and the play button ask for the range.
    tw.Run([&] { tw.track->SetRange(2, 4); });
    headless_key(tw.window, "p");
    // x = 42 is in the play button (32 to 53). Below, 16 is in play all (6 to 27) and 68 in stop
    // (58 to 79).
    headless_click(tw.window, BPoint(42, 16));
    tw.Sync();
    // One request from the key and one from the click.
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_RANGE), 2);
    EXPECT_EQ(last_id(MSG_PLAY_RANGE), 0);
    // A range whose start is not below its end plays the visible part.
    tw.Run([&] { tw.track->AdjustRange(4, 3); });
    headless_click(tw.window, BPoint(42, 16));
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_VISIBLE), 2);
    headless_click(tw.window, BPoint(16, 16)); // play all
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_ALL), 2);

    // Space while playing stops the track and asks for nothing.
    tw.Run([&] { tw.track->InitPlayBuffers(); });
    EXPECT_TRUE(tw.track->IsPlaying());
    headless_key(tw.window, " ");
    tw.Sync();
    EXPECT_FALSE(tw.track->IsPlaying());
    // Both counts are still those from before the key.
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_VISIBLE), 2);
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_RANGE), 2);

    // The stop button stops it too.
    tw.Run([&] { tw.track->InitPlayBuffers(); });
    headless_click(tw.window, BPoint(68, 16));
    tw.Sync();
    EXPECT_FALSE(tw.track->IsPlaying());

    // Other keys and empty key events do nothing here.
    tw.window->log.Clear();
    headless_key(tw.window, "x");
    // Calls the handler directly with no bytes at all, a case that the key helper above is not
    // used for.
    tw.Run([&] { tw.track->KeyDown("", 0); });
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_PLAY_ALL) + tw.window->log.Count(MSG_PLAY_RANGE) +
                  tw.window->log.Count(MSG_PLAY_VISIBLE) + tw.window->log.Count(MSG_REMOVE_TRACK),
              0);

    // Escape stops and asks for removal.
    tw.Run([&] {
        // An id other than the 0 seen so far shows that the removal request carries the track's
        // current id.
        tw.track->SetID(3);
        tw.track->InitPlayBuffers();
    });
    headless_key(tw.window, "\x1b");
    tw.Sync();
    EXPECT_FALSE(tw.track->IsPlaying());
    EXPECT_EQ(last_id(MSG_REMOVE_TRACK), 3);
}

// A click or a gain of focus on an inactive track posts MSG_TRACK_ACTIVATED; the test then calls
// SetActive itself, as the answer to that request.
TEST(TrackView, ClickAndFocusAskForActivationOnce)
{
    TrackWindow tw(497, 131, 0, 10);
    headless_click(tw.window, BPoint(40, 100)); // the band below the buttons
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_TRACK_ACTIVATED), 1);
    tw.Run([&] { tw.track->SetActive(true); });
    headless_click(tw.window, BPoint(40, 100));
    headless_click(tw.window, tw.Ruler(200));
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_TRACK_ACTIVATED), 1); // already active: nothing more
    tw.Run([&] {
        // Once the track is inactive again, focus alone must ask, without a click.
        tw.track->SetActive(false);
        tw.track->MakeFocus(true);
    });
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_TRACK_ACTIVATED), 2);
}

// Four paths are dropped and one does not exist. It is skipped and leaves no gap: the three others
// follow each other, each starting 1 s after the end of the one before.
TEST(TrackView, DropOfThreeFiles)
{
    TempDir dir;
    const std::vector<std::string> paths = {write_wav(dir, "a.wav"), dir.Path("missing.wav"),
                                            write_wav(dir, "b.wav"), write_wav(dir, "c.wav")};
    // Track time 10 s … 14 s over 400 columns; the drop is at x = 150 of the track.
    TrackWindow tw(497, 131, 10, 4);
    headless_drop_files(tw.window, BPoint(150, 90), paths);
    tw.Sync();
    // One message for the whole drop, not one for each clip.
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 1);
    // Every clip reports its header and, once loaded, its data.
    EXPECT_TRUE(tw.window->log.WaitFor(MSG_DOLMET_LOADED, [&](const BMessage&) {
        // Two messages for each of the three clips.
        return tw.window->log.Count(MSG_DOLMET_LOADED) >= 6;
    }));
    BAutolock lock(tw.window);
    SampleView* lane = tw.track->Lane();
    ASSERT_EQ(lane->CountDolmets(), 3);
    // The lane starts at x = 89 of the track, so the drop falls on its column 61, about 10.6 s at
    // 100 columns per second. Asking the lane for the time keeps its own rounding out of the
    // comparison.
    const float first = lane->CoordToTime(150 - 89);
    EXPECT_FLOAT_EQ(lane->DolmetAt(0)->GetSampleStart(), first);
    // The next start is 0.2 s of clip and 1 s of gap later; the third is twice that.
    EXPECT_NEAR(lane->DolmetAt(1)->GetSampleStart(), first + 0.2f + 1, 1e-4);
    EXPECT_NEAR(lane->DolmetAt(2)->GetSampleStart(), first + 2 * (0.2f + 1), 1e-4);
    EXPECT_STREQ(lane->DolmetAt(0)->GetFileName(), "a.wav");
    EXPECT_STREQ(lane->DolmetAt(2)->GetFileName(), "c.wav");
}

// The message has refs but no drop point, so the clip goes to the time at the lane's left edge,
// here 10 s. The second message has no refs and must add neither a clip nor a change message.
TEST(TrackView, DropWithoutPointStartsAtTheLaneEdge)
{
    TempDir dir;
    const std::string path = write_wav(dir, "a.wav");
    TrackWindow tw(497, 131, 10, 4);
    BMessage drop(B_SIMPLE_DATA);
    entry_ref ref(dir.Dir(), "a.wav");
    drop.AddRef(kFieldRefs, &ref);
    tw.window->PostMessage(&drop, tw.track);
    // Without "refs" nothing happens.
    BMessage empty(B_SIMPLE_DATA);
    tw.window->PostMessage(&empty, tw.track);
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 1);
    BAutolock lock(tw.window);
    ASSERT_EQ(tw.track->Lane()->CountDolmets(), 1);
    EXPECT_FLOAT_EQ(tw.track->Lane()->DolmetAt(0)->GetSampleStart(), 10);
}

TEST(TrackView, MeterHoldsAndDecaysOverPulses)
{
    TrackWindow tw(497, 131, 0, 10);
    // The meter runs from row 28 to the bounds' bottom − 4 = 127: 99 rows.
    const auto lit_rows = [&](int32 x, rgb_color color) {
        int32 n = 0;
        for (int32 y = 28; y <= 127; ++y)
            n += same_color(tw.Pixel(x, y), color);
        return n;
    };
    BMessage level(MSG_PLAY_POSITION);
    level.AddFloat(kFieldLeft, 0.8f);
    level.AddFloat(kFieldRight, 0.4f);
    tw.window->PostMessage(&level, tw.track);
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_FLOAT_EQ(tw.track->VuLeft(), 0.8f);
        EXPECT_FLOAT_EQ(tw.track->VuRight(), 0.4f);
    }
    // 0.8 × 99 is about 79 rows. The tolerance allows for rounding at the bar's end.
    EXPECT_NEAR(lit_rows(83, TrackView::kLeftMeterColor), 0.8 * 99, 3);
    EXPECT_NEAR(lit_rows(86, TrackView::kRightMeterColor), 0.4 * 99, 3);
    // The bar grows from the bottom: 79 lit rows reach up to about row 48, so row 30 still shows
    // the band.
    EXPECT_TRUE(same_color(tw.Pixel(83, 30), kBand));

    // A lower report does not lower the held peak.
    level.ReplaceFloat(kFieldLeft, 0.1f);
    level.ReplaceFloat(kFieldRight, 0.1f);
    tw.window->PostMessage(&level, tw.track);
    tw.Sync();
    EXPECT_NEAR(lit_rows(83, TrackView::kLeftMeterColor), 0.8 * 99, 2);

    // Each pulse lowers both levels by 0.1. After three the left bar is at 0.5, about 50 rows; the
    // right one starts at 0.4, is dark after four and must then stay at zero, hence the max.
    for (int pulse = 1; pulse <= 8; ++pulse) {
        tw.Run([&] { tw.track->Pulse(); });
        SCOPED_TRACE(pulse);
        EXPECT_NEAR(lit_rows(83, TrackView::kLeftMeterColor), (0.8 - 0.1 * pulse) * 99, 3);
        EXPECT_NEAR(lit_rows(86, TrackView::kRightMeterColor),
                    std::max(0.0, 0.4 - 0.1 * pulse) * 99, 3);
    }
    EXPECT_LE(lit_rows(83, TrackView::kLeftMeterColor), 2); // dark after eight pulses
    BAutolock lock(tw.window);
    // Taking 0.1 away eight times in floats may leave a tiny rest, so the level is compared with a
    // tolerance.
    EXPECT_NEAR(tw.track->VuLeft(), 0, 1e-5);
}

TEST(TrackView, SampleInfoOfRecordingsNamesTheRuler)
{
    TrackWindow tw(497, 131, 0, 10);
    tw.Run([&] { tw.track->SetSampleInfo(1000, 2, 2, true); });
    tw.Sync();
    // With no clip in the track, the sample info alone reports no change. The single message
    // counted below therefore comes after the clip is added.
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 0);
    tw.Run([&] {
        add_memory_clip(tw.track, 0, make_samples(100, 2, [](int32, int32) { return 0; }), 2);
    });
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_ARRANGEMENT_CHANGED), 1);
    BAutolock lock(tw.window);
    EXPECT_STREQ(tw.track->Ruler()->FileName(), "-recorded-");
}

// The last constructor argument is the kind. Kind 3 shows its value in the label and posts
// MSG_RATE_CHANGED; both the label and the message drop the fraction, so 22050.7 becomes 22050.
TEST(ScrollBars, VolScrollBarShowsAndPostsTheRate)
{
    TrackWindow tw(497, 131, 0, 10);
    BStringView* label = nullptr;
    VolScrollBar* rate = nullptr;
    VolScrollBar* other = nullptr;
    tw.Run([&] {
        label = new BStringView(BRect(100, 110, 160, 125), "", "");
        tw.window->AddChild(label);
        rate =
            new VolScrollBar(BRect(170, 110, 400, 123), B_HORIZONTAL, label, 1000, 48000, 44100, 3);
        tw.window->AddChild(rate);
    });
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_STREQ(label->Text(), "44100");
    }
    // Drops whatever was logged while the bar was set up, so that just the SetValue below is
    // counted.
    tw.window->log.Clear();
    tw.Run([&] { rate->SetValue(22050.7f); });
    tw.Sync();
    {
        BAutolock lock(tw.window);
        EXPECT_STREQ(label->Text(), "22050");
    }
    const auto changed = tw.window->log.All(MSG_RATE_CHANGED);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(field_int32(changed[0], kFieldRate, 0), 22050);

    // Kind 4 only updates its label.
    tw.Run([&] {
        other =
            new VolScrollBar(BRect(170, 125, 400, 138), B_HORIZONTAL, label, 1000, 48000, 44100, 4);
        tw.window->AddChild(other);
        other->SetValue(8000.2f);
    });
    tw.Sync();
    // Still the one message from the first bar: neither adding the second nor setting its value
    // posted another.
    EXPECT_EQ(tw.window->log.Count(MSG_RATE_CHANGED), 1);
    BAutolock lock(tw.window);
    EXPECT_STREQ(label->Text(), "8000");
}

// Each change of value reaches the window as a number. SetRange leaves the value at 0 and reports
// nothing, and 9000 arrives as 5000, the top of the range, so exactly two values are logged.
TEST(ScrollBars, SampleScrollBarTellsTheWindow)
{
    TrackWindow tw(497, 131, 0, 10);
    SampleScrollBar* bar = nullptr;
    tw.Run([&] {
        bar = new SampleScrollBar(BRect(0, 135, 400, 148), B_HORIZONTAL);
        tw.window->AddChild(bar);
        bar->SetRange(0, 5000);
        bar->SetValue(1500);
        bar->SetValue(9000); // clamped to the range
    });
    tw.Sync();
    BAutolock lock(tw.window);
    // A bar built without a target has none, and its proportion is the full 1 until another is
    // set.
    EXPECT_EQ(bar->Target(), nullptr);
    EXPECT_EQ(bar->Proportion(), 1.0f);
    EXPECT_EQ(tw.window->scrolled, (std::vector<float>{1500, 5000}));
}
