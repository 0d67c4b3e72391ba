// The edits as functions from arrangement to arrangement: what each does to the clips of a
// track, exactly to the frame, and what it leaves alone.

#include "window/arrangement.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int32 kRate = 1000; // a frame per millisecond keeps the times readable

// A sound in memory for each name (no samples: the edits never read them).
std::shared_ptr<SampleMemory> sound(const std::string& name)
{
    static std::map<std::string, std::shared_ptr<SampleMemory>> sounds;
    auto& made = sounds[name];
    if (made == nullptr)
        made = std::make_shared<SampleMemory>(nullptr, 0);
    return made;
}

ClipRef clip(const char* name, double start, int64 first, int64 frames, int64 sound_frames = 10000)
{
    ClipRef c;
    c.source.memory = sound(name);
    c.source.format.rate = kRate;
    c.source.format.frames = sound_frames;
    c.first = first;
    c.frames = frames;
    c.start = float(start);
    return c;
}

Arrangement one_track(std::vector<ClipRef> clips)
{
    Arrangement a;
    a.tracks.push_back(TrackState{1, std::move(clips), {}});
    return a;
}

// (start in frames, first, frames) of each clip of the track.
std::vector<std::array<int64, 3>> frames_of(const Arrangement& a, size_t track = 0)
{
    std::vector<std::array<int64, 3>> out;
    for (const ClipRef& c : a.tracks[track].clips)
        out.push_back({std::llround(double(c.start) * kRate), c.first, c.frames});
    return out;
}

} // namespace

// A range removed: clips inside go, clips across an edge keep their outer parts at their
// own times; clips outside are untouched.
TEST(ArrangementEdits, DeleteRangeTrimsSplitsAndRemoves)
{
    // 0–1 s: clip a (frames 0–1000); 2–4 s: clip b (frames 100–2100); 5–6 s: clip c.
    const Arrangement a = one_track({clip("a", 0, 0, 1000), clip("b", 2, 100, 2000),
                                     clip("c", 5, 0, 1000)});
    struct Case {
        double start, end;
        std::vector<std::array<int64, 3>> expected;
    };
    for (const Case& c : {
             Case{0.5, 2.5, {{0, 0, 500}, {2500, 600, 1500}, {5000, 0, 1000}}},
             Case{2.5, 3.0, {{0, 0, 1000}, {2000, 100, 500}, {3000, 1100, 1000}, {5000, 0, 1000}}},
             Case{-1, 4.5, {{5000, 0, 1000}}},
             Case{4.0, 5.0, {{0, 0, 1000}, {2000, 100, 2000}, {5000, 0, 1000}}},
             Case{3.0, 3.0, {{0, 0, 1000}, {2000, 100, 2000}, {5000, 0, 1000}}},
         }) {
        SCOPED_TRACE(testing::Message() << c.start << " … " << c.end);
        EXPECT_EQ(frames_of(delete_range(a, 0, c.start, c.end)), c.expected);
    }
}

// Copy takes the parts inside the range relative to its start; paste puts them back at any
// time with the same spacing; cut then paste at the same place gives the original sound.
TEST(ArrangementEdits, CopyPasteKeepRelativeTimes)
{
    const Arrangement a = one_track({clip("a", 0, 0, 1000), clip("b", 2, 100, 2000)});
    const ClipBuffer buffer = copy_range(a, 0, 0.5, 2.5);
    ASSERT_EQ(buffer.clips.size(), 2u);
    EXPECT_DOUBLE_EQ(buffer.length, 2.0);
    const Arrangement cut = delete_range(a, 0, 0.5, 2.5);
    const Arrangement pasted = paste_clips(cut, 0, 0.5, buffer);
    EXPECT_EQ(frames_of(pasted),
              (std::vector<std::array<int64, 3>>{
                  {0, 0, 500}, {500, 500, 500}, {2000, 100, 500}, {2500, 600, 1500}}));
    EXPECT_EQ(frames_of(paste_clips(one_track({}), 0, 10, buffer)),
              (std::vector<std::array<int64, 3>>{{10000, 500, 500}, {11500, 100, 500}}));
    EXPECT_TRUE(copy_range(a, 0, 1.2, 1.8).Empty());
}

TEST(ArrangementEdits, SplitTrimMoveAndDelete)
{
    const Arrangement a = one_track({clip("a", 1, 200, 1000, 2000)});
    EXPECT_EQ(frames_of(split_clip(a, 0, 0, 1.25)),
              (std::vector<std::array<int64, 3>>{{1000, 200, 250}, {1250, 450, 750}}));
    // At either end, or outside, there is nothing to split.
    for (double at : {1.0, 2.0, 0.5, 3.0})
        EXPECT_EQ(split_clip(a, 0, 0, at), a) << at;

    // Trimming the left edge keeps the sound in place: the start moves with the first frame.
    EXPECT_EQ(frames_of(trim_clip(a, 0, 0, 500, 700)),
              (std::vector<std::array<int64, 3>>{{1300, 500, 700}}));
    EXPECT_EQ(frames_of(trim_clip(a, 0, 0, 0, 5000)),
              (std::vector<std::array<int64, 3>>{{800, 0, 2000}}));
    EXPECT_EQ(frames_of(trim_clip(a, 0, 0, 200, 0)),
              (std::vector<std::array<int64, 3>>{{1000, 200, 1}}));

    Arrangement two = a;
    two.tracks.push_back(TrackState{2, {clip("b", 0, 0, 100)}, {}});
    const Arrangement moved = move_clip(two, 0, 0, 1, 0.5f);
    EXPECT_TRUE(moved.tracks[0].clips.empty());
    EXPECT_EQ(frames_of(moved, 1), (std::vector<std::array<int64, 3>>{{0, 0, 100}, {500, 200, 1000}}));

    EXPECT_TRUE(delete_clip(a, 0, 0).tracks[0].clips.empty());
    // Indexes out of range change nothing.
    EXPECT_EQ(delete_clip(a, 0, 1), a);
    EXPECT_EQ(split_clip(a, 3, 0, 1.5), a);
    EXPECT_EQ(move_clip(two, 0, 0, 5, 0), two);
}
