// Regions: a clip playing frames [first, first + count) of a sound plays exactly what a clip of
// a file holding only those frames plays, in every play mode, from memory and streamed, at the
// clip's rate and resampled; clips made of another clip's source share its sound.

#include "clip/dolmet.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Stereo 16-bit noise: no two neighbouring windows alike, so any shift of a frame shows.
Bytes noise_stereo(int32 frames, uint32 seed)
{
    std::mt19937 random(seed);
    Bytes b(size_t(frames) * 4);
    for (uint8& byte : b)
        byte = uint8(random());
    return b;
}

// Format tag 1 is PCM. Two channels of 16 bits make 4 bytes a frame, the size noise_stereo fills
// and the slicing of the region counts in.
Bytes wav(const Bytes& data, uint32 rate)
{
    return riff("WAVE", {le_chunk("fmt ", fmt_body(1, 2, rate, 16)), le_chunk("data", data)});
}

enum class Mode { kAll, kDisplay, kRange };

// Everything the clip delivers from the mode's start to its end, at out_rate.
std::vector<float> play(TestLane& lane, Dolmet& clip, Mode mode, uint32 out_rate)
{
    // The view, the range and the play mode are set under the looper's lock; the buffers are made
    // and filled after it is released.
    lane.LaneLooper()->Lock();
    if (mode == Mode::kDisplay)
        clip.SetStartAndVisible(0.3f, 10, 100); // the view starts inside the clip
    if (mode == Mode::kRange)
        clip.SetRange(0.2f, 0.9f);
    if (mode == Mode::kAll)
        clip.InitPlayAll();
    else if (mode == Mode::kDisplay)
        clip.InitPlayDisplay();
    else
        clip.InitPlayRange();
    lane.LaneLooper()->Unlock();
    std::vector<float> all;
    // A failed start gives an empty vector, which the caller's size check or comparison turns into
    // a failure.
    if (clip.InitPlayBuffers(out_rate) != 0)
        return all;
    std::vector<float> out(2 * 1000);
    for (int32 result = 0; result != -1;) {
        // Cleared each time, so that samples a call leaves unwritten compare as silence and not as
        // the previous request's frames.
        std::fill(out.begin(), out.end(), 0.f);
        result = clip.FillDACBuffer(out.data(), 1000, out_rate, false);
        if (result == 0)
            break; // not real-time: never late
        // The request that returns -1 is appended too, since it can hold the clip's last frames.
        // Each request adds 2000 floats, silence after the end included.
        all.insert(all.end(), out.begin(), out.end());
    }
    clip.StopPlaying();
    return all;
}

std::unique_ptr<Dolmet> open_clip(TestLane& lane, const std::string& path)
{
    BEntry entry(path.c_str());
    auto clip = std::make_unique<Dolmet>(0, &entry, &lane);
    EXPECT_TRUE(clip->ReadFileHeader());
    return clip;
}

// The count runs over the lane, not the clip: three clips loaded in turn on one lane pass 1, 2 and
// 3.
void load(TestLane& lane, Dolmet& clip, int loads)
{
    lane.LaneLooper()->Lock();
    clip.SetStartAndVisible(0, 10, 100);
    lane.LaneLooper()->Unlock();
    clip.StartLoadFile();
    ASSERT_TRUE(lane.WaitFileLoaded(loads));
}

// first + count must not exceed file_frames, or cutting the slice would read past the noise. A
// rate that differs from out_rate brings in the resampler.
struct RegionCase {
    const char* name;
    int32 file_frames; // above 32768 the files stream
    int32 first, count;
    uint32 rate, out_rate;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

class RegionPlayback : public testing::TestWithParam<RegionCase> {};

TEST_P(RegionPlayback, EqualsAFileOfTheRegionAlone)
{
    const RegionCase& c = GetParam();
    TempDir dir;
    const Bytes whole = noise_stereo(c.file_frames, 7);
    // Memory44 takes bytes 17284 to 97284, which are frames 4321 to 24321, the end excluded.
    const Bytes slice(whole.begin() + 4 * c.first, whole.begin() + 4 * (c.first + c.count));
    write_file(dir.File("whole.wav"), wav(whole, c.rate));
    write_file(dir.File("slice.wav"), wav(slice, c.rate));

    TestLane lane;
    auto original = open_clip(lane, dir.File("whole.wav"));
    auto alone = open_clip(lane, dir.File("slice.wav"));
    load(lane, *original, 1);
    load(lane, *alone, 2);
    auto region = std::make_unique<Dolmet>(0, original->Source(), &lane);
    region->SetRegion(c.first, c.count);
    load(lane, *region, 3);
    EXPECT_EQ(region->RegionFirst(), c.first);
    EXPECT_EQ(region->RegionFrames(), c.count);
    EXPECT_FLOAT_EQ(region->duration, alone->duration);
    // samples is null for a streamed sound; the whole file's length is what counts here, not the
    // region's.
    EXPECT_EQ(region->samples.load() == nullptr, c.file_frames > 32768);
    EXPECT_STREQ(region->GetFileName(), "whole.wav");

    for (Mode mode : {Mode::kAll, Mode::kDisplay, Mode::kRange}) {
        const std::vector<float> expected = play(lane, *alone, mode, c.out_rate);
        // Two empty results would compare equal, so at least one request must have come through.
        ASSERT_GT(expected.size(), 1000u);
        // Exact equality of floats: the view and range times must count from the region's first
        // frame, as they do from the slice's.
        EXPECT_EQ(play(lane, *region, mode, c.out_rate), expected) << int(mode);
    }
    // The original still plays the whole sound.
    EXPECT_EQ(original->RegionFrames(), c.file_frames);
    EXPECT_TRUE(original->WholeRegion());
    EXPECT_FALSE(region->WholeRegion());
}

// Memory48 leaves out just one frame at either end, so an error of one at a border shows.
INSTANTIATE_TEST_SUITE_P(
    Clip, RegionPlayback,
    testing::Values(RegionCase{"Memory44", 30000, 4321, 20000, 44100, 44100},
                    RegionCase{"Memory48", 30000, 1, 29998, 48000, 48000},
                    RegionCase{"Memory48To44", 30000, 777, 21000, 48000, 44100},
                    RegionCase{"Streamed44", 200000, 50001, 90000, 44100, 44100},
                    RegionCase{"Streamed48", 200000, 12345, 150000, 48000, 48000},
                    RegionCase{"Streamed44To48", 200000, 99999, 80000, 44100, 48000}),
    [](const testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

// The first frame is held to 0 through 100, then the count to what remains: 10 and 1000 give 90
// frames. A negative first moves to 0 without shortening the count, so -5 and 20 give 20. The low
// 32 bits of 2^40 are zero, so narrowing before the clamp would wrongly give frame 0.
TEST(Region, IsHeldToTheSound)
{
    TestLane lane;
    Dolmet clip(0, nullptr, &lane);
    clip.SetBuffer(new int8[400](), 400, 100);
    // Bytes per sample come first, then channels: 400 bytes are 100 frames.
    clip.SetSampleInfo(2, 2, 44100);
    struct Case { int64 first, count, held_first, held_frames; };
    for (const Case& c : {Case{0, 100, 0, 100}, Case{10, 1000, 10, 90}, Case{200, 5, 100, 0},
                          Case{-5, 20, 0, 20}, Case{3, -1, 3, 0}, Case{int64(1) << 40, 1, 100, 0}}) {
        clip.SetRegion(c.first, c.count);
        EXPECT_EQ(clip.RegionFirst(), c.held_first) << c.first << " " << c.count;
        EXPECT_EQ(clip.RegionFrames(), c.held_frames) << c.first << " " << c.count;
    }
}

TEST(Region, AMemorySoundOutlivesTheClipItCameFrom)
{
    TestLane lane;
    std::vector<int16> samples(2000);
    for (size_t i = 0; i < samples.size(); i++)
        samples[i] = int16(i * 7);
    auto first = std::make_unique<Dolmet>(0, nullptr, &lane);
    auto* data = new int8[samples.size() * 2];
    memcpy(data, samples.data(), samples.size() * 2);
    first->SetBuffer(data, long(samples.size() * 2), 1000);
    first->SetSampleInfo(2, 2, 44100);
    const ClipSource source = first->Source();
    EXPECT_FALSE(source.file.IsValid());
    ASSERT_EQ(source.memory.get(), first->memory.get());
    // From here the source alone keeps the samples alive, until the second clip is made from it.
    first.reset();

    Dolmet second(0, source, &lane);
    EXPECT_EQ(second.samples.load(), data); // the same frames, not a copy
    second.SetRegion(100, 50);
    second.SetStartAndVisible(0, 10, 100);
    second.InitPlayAll();
    ASSERT_EQ(second.InitPlayBuffers(), 0);
    std::vector<float> out(2 * 64);
    // 64 frames are asked of a region of 50, so the first request already ends the clip and still
    // delivers its frames.
    EXPECT_EQ(second.FillDACBuffer(out.data(), 64, 44100, false), -1);
    for (int32 f = 0; f < 64; f++) {
        // Frame 0 is the left sample 200, 1400 / 32768. From frame 50 on there must be silence,
        // although the sound itself goes on.
        const float expected = f < 50 ? float(samples[size_t(2 * (100 + f))]) / 32768 : 0.f;
        EXPECT_FLOAT_EQ(out[size_t(2 * f)], expected) << f;
    }
}

} // namespace
