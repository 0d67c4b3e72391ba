// The lane's model: placing, finding, activating and moving clips, the view window, the live
// range highlight and the playback fan-out with its position reports.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/clips.h"
#include "tests/tracks/tempdir.h"
#include "tests/tracks/trackwindow.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// 400 columns showing 0 s … 40 s: column x is x / 10 s.
class LaneModel : public testing::Test
{
protected:
    TrackWindow tw{497, 131, 0, 40};
    // Must stay declared after tw, since members are initialised in order of declaration and this
    // one reads tw.track.
    SampleView* lane = tw.track->Lane();

    // A mono clip of the given seconds at the time (on the window thread).
    Dolmet* Clip(float time, float seconds, int16 value = 0)
    {
        Dolmet* clip = nullptr;
        tw.Run([&] {
            clip = lane->NewDolmet(time, nullptr);
            const int32 frames = int32(seconds * 44100);
            auto* data = new int8[size_t(frames) * 2];
            auto* samples = reinterpret_cast<int16*>(data);
            for (int32 i = 0; i < frames; ++i)
                samples[i] = value;
            clip->SetBuffer(data, frames * 2, frames);
            // The samples are 2 bytes wide on one channel, matching the buffer filled above.
            // CalcVisibleVars comes last because the clip's width in columns depends on its frames
            // and rate: 2 s at 10 columns per second is 20 columns.
            clip->SetSampleInfo(2, 1, 44100);
            clip->CalcVisibleVars();
        });
        return clip;
    }
    // Reports that carry a time, oldest first as logged by the track view. Call tw.Sync() before
    // it, or reports still in the queue are missed.
    std::vector<BMessage> Positions()
    {
        std::vector<BMessage> found;
        for (const BMessage& m : tw.track->log.All(MSG_PLAY_POSITION))
            if (m.HasFloat(kFieldTime))
                found.push_back(m);
        return found;
    }
};

} // namespace

TEST_F(LaneModel, PlacementAfterTheLatestStartingClip)
{
    Dolmet* first = Clip(-1, 10); // empty lane: at 0
    Dolmet* second = Clip(2, 1);  // starts latest, ends at 3, inside the first
    Dolmet* third = Clip(-1, 1);  // 1 s after the latest-starting clip's end
    BAutolock lock(tw.window);
    EXPECT_EQ(first->GetSampleStart(), 0);
    EXPECT_EQ(second->GetSampleStart(), 2);
    // The gap is counted from the second clip (3 + 1), although the first one runs on to 10, so
    // the new clip lies inside the first. The lane's end below is therefore still the first clip's
    // 10 and not the third's 5.
    EXPECT_FLOAT_EQ(third->GetSampleStart(), 4);
    EXPECT_EQ(lane->GetSampleStart(), 0);
    EXPECT_FLOAT_EQ(lane->GetSampleEnd(), 10);
}

TEST_F(LaneModel, FindDolmetIDEdges)
{
    Clip(1, 2);  // 1 … 3
    Clip(2, 2);  // 2 … 4, overlapping
    Clip(10, 1); // 10 … 11
    BAutolock lock(tw.window);
    struct Case
    {
        float time;
        int32 id;
    };
    // Both ends of a clip belong to it, so 3 and 4 still hit. Where clips overlap, the lower index
    // wins: 2.5 and 3 lie in both of the first two and give 0, while 3.5 is past the first and
    // gives 1.
    for (const Case& c : {Case{1, 0}, Case{3, 0}, Case{2.5f, 0}, Case{3.5f, 1}, Case{4, 1},
                          Case{5, -1}, Case{0.5f, -1}, Case{11, 2}, Case{11.01f, -1}}) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(lane->FindDolmetID(c.time), c.id);
        EXPECT_EQ(lane->FindDolmet(c.time), lane->DolmetAt(c.id));
    }
}

TEST_F(LaneModel, ExtentNeverStartsAfterZero)
{
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->GetSampleStart(), 0);
        EXPECT_EQ(lane->GetSampleEnd(), 0);
    }
    Clip(5, 1);
    Clip(8, 2);
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->GetSampleStart(), 0);
        EXPECT_FLOAT_EQ(lane->GetSampleEnd(), 10);
    }
    // The shift moves every clip: 5 becomes -1.5 and 8 becomes 1.5, so the last end goes from 10
    // to 3.5. Only now that a clip starts before zero does the lane's start leave zero.
    tw.Run([&] { lane->AdjustSampleStart(-6.5f); });
    BAutolock lock(tw.window);
    EXPECT_FLOAT_EQ(lane->GetSampleStart(), -1.5f);
    EXPECT_FLOAT_EQ(lane->GetSampleEnd(), 3.5f);
}

TEST_F(LaneModel, TimeAndColumns)
{
    // 4 s over 400 columns gives 100 columns per second. Columns are cut towards zero, so 9.995 s
    // (-0.5) is column 0 and 9.985 s (-1.5) is column -1.
    tw.Run([&] { lane->SetStartAndVisible(10, 4); });
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->TimeToCoord(10), 0);
    EXPECT_EQ(lane->TimeToCoord(9.995f), 0); // less than a column before the start
    EXPECT_EQ(lane->TimeToCoord(9.985f), -1);
    EXPECT_EQ(lane->TimeToCoord(10.4f), 40);
    EXPECT_EQ(lane->TimeToCoord(13.999f), 399);
    EXPECT_FLOAT_EQ(lane->CoordToTime(40), 10.4f);
    // A length only, without the view's start: 25 columns are 0.25 s, where CoordToTime(25) would
    // add the 10 s.
    EXPECT_FLOAT_EQ(lane->CoordsToTime(25), 0.25f);
    // Every column's own time maps back onto the column.
    for (int32 x = -50; x <= 450; ++x)
        EXPECT_EQ(lane->TimeToCoord(lane->CoordToTime(float(x))), float(x)) << x;
}

TEST_F(LaneModel, ActivationReports)
{
    Clip(1, 1);
    Clip(3, 2);
    // Lets messages from adding the clips arrive before the log is cleared, so that the count
    // below covers the activation alone.
    tw.Sync();
    tw.window->log.Clear();
    tw.Run([&] { lane->ActivateDolmet(1); });
    tw.Sync();
    auto activated = tw.window->log.All(MSG_DOLMET_ACTIVATED);
    ASSERT_EQ(activated.size(), 1u);
    // The fallback values passed here differ from the expected ones, so a report that lacks a
    // field fails the test. The time is the clip's length, 2 s, and not its start at 3.
    EXPECT_TRUE(field_bool(activated[0], kFieldActive, false));
    EXPECT_FLOAT_EQ(field_float(activated[0], kFieldTime, 0), 2);
    EXPECT_FALSE(field_bool(activated[0], kFieldFromFile, true));
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->ActiveDolmet(), lane->DolmetAt(1));
        EXPECT_FALSE(lane->DolmetAt(0)->active);
        EXPECT_TRUE(lane->DolmetAt(1)->active);
    }

    tw.window->log.Clear();
    // Index -1 means no clip. It is still reported once, with the active flag false and no time
    // field, unlike an index past the end.
    tw.Run([&] { lane->ActivateDolmet(-1); });
    tw.Sync();
    activated = tw.window->log.All(MSG_DOLMET_ACTIVATED);
    ASSERT_EQ(activated.size(), 1u);
    EXPECT_FALSE(field_bool(activated[0], kFieldActive, true));
    EXPECT_FALSE(activated[0].HasFloat(kFieldTime));
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(lane->ActiveDolmet(), nullptr);
        EXPECT_FALSE(lane->DolmetAt(1)->active);
    }

    // An index past the list clears every flag and reports nothing.
    tw.Run([&] { lane->ActivateDolmet(0); });
    // The report for clip 0 has to be in the log before it is cleared, or it would be counted
    // against the call with index 7.
    tw.Sync();
    tw.window->log.Clear();
    tw.Run([&] { lane->ActivateDolmet(7); });
    tw.Sync();
    EXPECT_EQ(tw.window->log.Count(MSG_DOLMET_ACTIVATED), 0);
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->ActiveDolmet(), nullptr);
    EXPECT_FALSE(lane->DolmetAt(0)->active);
}

TEST_F(LaneModel, MovingPastANeighbourKeepsTheOrder)
{
    Clip(1, 1);
    Clip(3, 1);
    BMessage move(MSG_MOVE_DOLMET);
    move.AddFloat(kFieldDelta, 3);
    move.AddInt32(kFieldId, 0);
    tw.window->PostMessage(&move, lane);
    // Incomplete or out-of-range moves are dropped.
    BMessage no_id(MSG_MOVE_DOLMET);
    no_id.AddFloat(kFieldDelta, 5);
    tw.window->PostMessage(&no_id, lane);
    // Posting sends a copy, so changing the id here does not touch the first move, which may still
    // be waiting in the queue.
    move.ReplaceInt32(kFieldId, 9);
    tw.window->PostMessage(&move, lane);
    move.ReplaceInt32(kFieldId, -1);
    tw.window->PostMessage(&move, lane);
    tw.Sync();
    BAutolock lock(tw.window);
    // 1 + 3: only the first message took effect. Had the one without an id been applied to clip 0
    // as well, it would be at 9. The clip now starts after its neighbour but keeps index 0, so the
    // list is not ordered by time after a move.
    EXPECT_FLOAT_EQ(lane->DolmetAt(0)->GetSampleStart(), 4);
    EXPECT_FLOAT_EQ(lane->DolmetAt(1)->GetSampleStart(), 3);
    EXPECT_EQ(lane->FindDolmetID(4.5f), 0);
    EXPECT_EQ(lane->FindDolmetID(3.5f), 1);
}

TEST_F(LaneModel, RemovingAClipKeepsTheActiveOne)
{
    Clip(1, 1);
    Dolmet* second = Clip(3, 1);
    tw.Run([&] {
        lane->ActivateDolmet(1);
        EXPECT_FALSE(lane->RemoveDolmet(long(5)));
        // The active clip slides from index 1 to index 0 here. The activation has to follow the
        // clip itself and not the number it had.
        EXPECT_TRUE(lane->RemoveDolmet(long(0)));
    });
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->CountDolmets(), 1);
    EXPECT_EQ(lane->ActiveDolmet(), second);
}

TEST_F(LaneModel, ViewWindowRedrawsOnlyWhenItChanges)
{
    // Pixels changed behind the lane's back stay until the lane redraws.
    const auto smudge = [&] {
        tw.Run([&] { lane->InvertRect(BRect(100, 10, 110, 20)); });
        tw.Sync();
    };
    smudge();
    tw.Run([&] { lane->SetStartAndVisible(0, 40); });
    tw.Sync();
    // The fixture already shows 0 s … 40 s, so setting the same window again must not redraw, and
    // the inverted patch survives. The new start below forces a redraw that wipes it.
    EXPECT_TRUE(same_color(tw.LanePixel(105, 15), kLaneInverted));
    tw.Run([&] { lane->SetStartAndVisible(1, 40); });
    tw.Sync();
    EXPECT_TRUE(same_color(tw.LanePixel(105, 15), kLaneBack));
}

TEST_F(LaneModel, LiveRangeInvertsOnlyChangedStrips)
{
    const auto inverted = [&](int32 x) { return same_color(tw.LanePixel(x, 50), kLaneInverted); };
    // A range of no length covers no column, not even column 20 where it lies.
    tw.Run([&] { lane->AdjustRange(2, 2); });
    tw.Sync();
    for (int32 x = 15; x <= 25; ++x)
        EXPECT_FALSE(inverted(x)) << x;

    // Inverting twice restores a pixel, so each call may touch only the columns that differ from
    // the range before. Inverting the entire new range every time would leave columns 10 … 19
    // inverted once by the first call and never put back.
    tw.Run([&] {
        lane->AdjustRange(1, 5); // columns 10 … 49
        lane->AdjustRange(2, 5); // shrinks from the left: 10 … 19 go back
        lane->AdjustRange(2, 6); // grows on the right: 50 … 59 join
    });
    tw.Sync();
    for (int32 x = 5; x <= 65; ++x)
        EXPECT_EQ(inverted(x), x >= 20 && x <= 59) << x;
    // A later full redraw shows the same highlight.
    tw.Run([&] { lane->Invalidate(); });
    tw.Sync();
    for (int32 x = 5; x <= 65; ++x)
        EXPECT_EQ(inverted(x), x >= 20 && x <= 59) << x;
}

TEST_F(LaneModel, EmptyLaneEndsAtOnce)
{
    std::vector<float> buffer(2 * 512, 0);
    // With no clip there is nothing to deliver, and the end is reported in both modes, hence two
    // reports of -1.
    EXPECT_EQ(lane->FillDACBuffer(buffer.data(), 512, 44100, true), -1);
    EXPECT_EQ(lane->FillDACBuffer(buffer.data(), 512, 44100, false), -1);
    tw.Sync();
    const auto positions = Positions();
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(field_float(positions[0], kFieldTime, 0), -1);
    EXPECT_EQ(field_float(positions[1], kFieldTime, 0), -1);
}

TEST_F(LaneModel, FanOutReturnsTheLongestDelivery)
{
    // The later-starting clip (0.25 s … 0.5 s) finishes first; the lane goes on with the
    // other one (0 s … 1 s) until it too has ended.
    Clip(0, 1, 16384);
    Clip(0.25f, 0.25f, 8192);
    tw.Run([&] {
        // Playback needs this order: choose the clips, prepare their buffers, then fill blocks.
        // StopPlaying ends it before the fixture goes away.
        lane->InitPlayAll();
        EXPECT_EQ(lane->InitPlayBuffers(), 0);
    });
    std::vector<float> buffer(2 * 8192);
    std::vector<int32> results;
    for (int i = 0; i < 6; ++i) {
        // Every block starts from silence, so the values checked below come from this call alone.
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        results.push_back(lane->FillDACBuffer(buffer.data(), 8192, 44100, false));
        if (i == 1) {
            // The second block starts at frame 8192, so frame 11025 (0.25 s) is at 2833. The sum
            // is 16384 and 8192 out of 32768: 0.5 + 0.25. The even index is the left channel and
            // the odd one the right, and a mono clip sounds on both.
            EXPECT_FLOAT_EQ(buffer[2 * 2832], 0.5f);      // frame 11024: the first clip alone
            EXPECT_FLOAT_EQ(buffer[2 * 2833 + 1], 0.75f); // frame 11025: both clips
        }
        if (i == 2) {
            EXPECT_FLOAT_EQ(buffer[2 * 5665], 0.75f); // frame 22049: the second clip's last
            EXPECT_FLOAT_EQ(buffer[2 * 5666], 0.5f);  // frame 22050: it has ended
        }
    }
    // The first clip has 44100 frames. Five blocks take 40960 of them, and the sixth call, with
    // only 3140 left, returns -1 and not a short count.
    EXPECT_EQ(results, (std::vector<int32>{8192, 8192, 8192, 8192, 8192, -1}));
    tw.Sync();
    // Not in real time: only the final -1 is reported.
    const auto positions = Positions();
    ASSERT_EQ(positions.size(), 1u);
    EXPECT_EQ(field_float(positions[0], kFieldTime, 0), -1);
    tw.Run([&] { lane->StopPlaying(); });
}

TEST_F(LaneModel, RealTimePositionReportsAreSpaced)
{
    Clip(0, 1);
    tw.Run([&] {
        lane->InitPlayAll();
        lane->InitPlayBuffers();
    });
    std::vector<float> buffer(2 * 441);
    int32 delivered = 0;
    // 50 blocks of 10 ms make half a second of a one-second clip, so no block may come up short.
    for (int i = 0; i < 50; ++i) {
        const int32 r = lane->FillDACBuffer(buffer.data(), 441, 44100, true);
        ASSERT_EQ(r, 441);
        delivered += r;
    }
    tw.Sync();
    const auto positions = Positions();
    // A report every 50 ms gives ten in the half second, so the gap may not be much wider than
    // that. The loop below sets the lower limit: more than 30 ms between reports, and before the
    // first one.
    ASSERT_GE(positions.size(), 10u);
    float previous = 0;
    for (const BMessage& m : positions) {
        const float t = field_float(m, kFieldTime, -1);
        EXPECT_GT(t - previous, 0.03f);
        // No position may lie beyond the sound delivered in all. The small allowance is for float
        // rounding.
        EXPECT_LE(t, float(delivered) / 44100 + 1e-5f);
        previous = t;
    }
    tw.Run([&] { lane->StopPlaying(); });
}

TEST_F(LaneModel, LoadingSortsAndForwardsTheLoaderReport)
{
    TempDir dir;
    for (const char* name : {"late.wav", "early.wav"}) {
        BFile file(dir.Path(name).c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        // 4410 frames at 44100 Hz are 0.1 s, the length expected in the loader's report. The file
        // is closed at the end of each round, before the lane opens it.
        write_wav_header(&file, 4410, 2, 1, 44100);
        const std::vector<uint8> data(4410 * 2, 0);
        file.Write(data.data(), data.size());
    }
    tw.Run([&] {
        BEntry late(dir.Path("late.wav").c_str());
        BEntry early(dir.Path("early.wav").c_str());
        lane->AddDolmet(5, &late);
        lane->AddDolmet(1, &early);
    });
    // Each clip reports its header and its data to the window.
    ASSERT_TRUE(tw.window->log.WaitFor(MSG_DOLMET_LOADED, [&](const BMessage&) {
        return tw.window->log.Count(MSG_DOLMET_LOADED) == 4;
    }));
    // The loader's report reaches the track view.
    ASSERT_TRUE(tw.track->log.WaitFor(MSG_DOLMET_ACTIVATED, [&](const BMessage&) {
        return tw.track->log.Count(MSG_DOLMET_ACTIVATED) == 2;
    }));
    // Either clip may report first. Both files have the same length and format, so the checks hold
    // for both.
    const BMessage info = tw.track->log.All(MSG_DOLMET_ACTIVATED)[0];
    EXPECT_TRUE(field_bool(info, kFieldFromFile, false));
    EXPECT_FLOAT_EQ(field_float(info, kFieldTime, 0), 0.1f);
    int8 channels = 0;
    EXPECT_EQ(info.FindInt8(kFieldChannels, &channels), B_OK);
    EXPECT_EQ(channels, 1);
    BAutolock lock(tw.window);
    ASSERT_EQ(lane->CountDolmets(), 2);
    // Added last but starting at 1 s, it comes before the clip at 5 s: adding sorts by start time,
    // whereas a move leaves the indices alone.
    EXPECT_STREQ(lane->DolmetAt(0)->GetFileName(), "early.wav");
    EXPECT_STREQ(lane->DolmetAt(1)->GetFileName(), "late.wav");
    EXPECT_EQ(lane->FindDolmetID(1.05f), 0);
}

TEST_F(LaneModel, ResizingChangesTheScale)
{
    Dolmet* clip = Clip(10, 2); // 20 columns at 10 pixels per second
    {
        BAutolock lock(tw.window);
        EXPECT_EQ(clip->width_px, 20);
    }
    // 97 of the 497 pixels are not lane, so 897 gives 800 columns. The 40 s shown stay the same
    // and the scale doubles to 20 columns per second: 10 s moves to column 200 and 2 s becomes 40
    // columns wide.
    tw.Run([&] { tw.track->ResizeTo(897, 131); });
    tw.Sync();
    BAutolock lock(tw.window);
    EXPECT_EQ(lane->LaneWidth(), 800);
    EXPECT_EQ(clip->x, 200);
    EXPECT_EQ(clip->width_px, 40);
    EXPECT_EQ(tw.track->Ruler()->Bounds().Width() + 1, 810);
    EXPECT_FLOAT_EQ(lane->CoordToTime(400), 20);
}

namespace {

// Works in place on 16-bit samples. The size is in bytes, so 200 bytes hold 100 samples.
long negate_samples(void* data, unsigned long size, _SampleInfo*)
{
    auto* samples = static_cast<int16*>(data);
    for (unsigned long i = 0; i < size / 2; ++i)
        samples[i] = int16(-samples[i]);
    return 0;
}

} // namespace

TEST_F(LaneModel, FilterApplicationReachesEveryClip)
{
    TempDir dir;
    for (const char* name : {"a.wav", "b.wav"}) {
        BFile file(dir.Path(name).c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
        write_wav_header(&file, 100, 2, 1, 44100);
        const std::vector<int16> data(100, 1000);
        file.Write(data.data(), data.size() * 2);
    }
    tw.Run([&] {
        BEntry a(dir.Path("a.wav").c_str());
        BEntry b(dir.Path("b.wav").c_str());
        lane->AddDolmet(1, &a);
        lane->AddDolmet(3, &b);
    });
    // The filter runs over samples in memory, so both clips must have reported header and data
    // before it starts.
    ASSERT_TRUE(tw.window->log.WaitFor(MSG_DOLMET_LOADED, [&](const BMessage&) {
        return tw.window->log.Count(MSG_DOLMET_LOADED) == 4;
    }));
    tw.Run([&] {
        EXPECT_EQ(lane->SetFilter(nullptr, negate_samples), 0);
        lane->InitPlayAll();
        EXPECT_EQ(lane->StartApplyFilter(), 2) << "both clips started";
    });
    // Each clip runs the filter on its own thread over its samples in memory.
    thread_id threads[2];
    {
        // The lock covers only the reading of the ids. Waiting with it held would hang if a filter
        // thread needed the window.
        BAutolock lock(tw.window);
        threads[0] = lane->DolmetAt(0)->filter_thread;
        threads[1] = lane->DolmetAt(1)->filter_thread;
    }
    for (thread_id thread : threads) {
        ASSERT_GE(thread, 0);
        // Once the thread has ended, its changes to the samples are complete and can be checked.
        wait_for_thread(thread, nullptr);
    }
    BAutolock lock(tw.window);
    for (int32 index = 0; index < 2; ++index) {
        const int8* bytes = lane->DolmetAt(index)->samples.load();
        ASSERT_NE(bytes, nullptr);
        int16 first = 0, last = 0;
        std::memcpy(&first, bytes, 2);
        std::memcpy(&last, bytes + 2 * 99, 2);
        // -1000 at both ends shows that the filter reached the whole clip and ran an odd number of
        // times, since a second pass would bring back 1000.
        EXPECT_EQ(first, -1000) << index;
        EXPECT_EQ(last, -1000) << index;
    }
}

TEST_F(LaneModel, ClipsOnTheScreenAreMarkedToLoadFirst)
{
    Dolmet* early = Clip(0, 10);
    Dolmet* late = Clip(50, 5);
    // Where the window is and which seconds the lane shows (a new start each time: the lane
    // marks its clips when its view changes); whether each clip shows.
    struct Case { BPoint window; float start; bool early, late; };
    // In the fifth case the late clip is at columns 30 … 79. The lane begins about 89 pixels into
    // the window, so with the window at -150 the clip's right part is still on the screen. In the
    // sixth it is at columns 40 … 89 and the window at -300, which puts all of it off the left
    // edge.
    for (const Case& c : {Case{{200, 100}, 1, true, false}, Case{{200, 5000}, 0, false, false},
                          Case{{200, 100}, 45, false, true}, Case{{-3000, 100}, 44, false, false},
                          Case{{-150, 100}, 47, false, true}, Case{{-300, 100}, 46, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.window.x << ", " << c.window.y << " from " << c.start);
        tw.Run([&] {
            // The window moves first, because the marks are set when the view changes and must use
            // the new position.
            tw.window->MoveTo(c.window);
            lane->SetStartAndVisible(c.start, 40);
            EXPECT_EQ(early->load_first.load(), c.early);
            EXPECT_EQ(late->load_first.load(), c.late);
        });
    }
}
