// Loop playback of one clip: a stretch of the timeline over and over, from memory and streamed
// from a file, at the output's rate exactly and through the resampler without a break.

#include "clip/dolmet.h"
#include "clip/resampler.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr float k16 = 1 / 32768.f;

// Stereo 16-bit frames: left tells the frame's index (wrapping at 30000), right its negation.
int16 indexed(int32 frame)
{
    return int16(frame % 30000 + 1);
}

Bytes indexed_frames(int32 frames)
{
    Bytes b(size_t(frames) * 4);
    for (int32 i = 0; i < frames; i++) {
        const int16 v = indexed(i), r = int16(-v);
        memcpy(&b[4 * size_t(i)], &v, 2);
        memcpy(&b[4 * size_t(i) + 2], &r, 2);
    }
    return b;
}

// Stereo 16-bit frames of a tone with a click every 1000 frames: busy enough that a seam in
// the wrong place shows.
Bytes tone_frames(int32 frames)
{
    Bytes b(size_t(frames) * 4);
    for (int32 i = 0; i < frames; i++) {
        const int16 l = int16(i % 1000 == 0 ? 30000 : std::lround(8000 * std::sin(i * 0.05)));
        const int16 r = int16(std::lround(6000 * std::cos(i * 0.011)));
        memcpy(&b[4 * size_t(i)], &l, 2);
        memcpy(&b[4 * size_t(i) + 2], &r, 2);
    }
    return b;
}

// A clip of stereo 16-bit frames at start: held in memory, or streamed from a WAV file (above
// the small-file limit for that).
struct LoopClip
{
    TempDir dir;
    TestLane lane;
    std::unique_ptr<Dolmet> clip;

    LoopClip(float start, const Bytes& frames, int32 rate, bool streamed)
    {
        if (streamed) {
            EXPECT_GT(frames.size(), size_t(Dolmet::kSmallFileBytes));
            const std::string path = dir.File("clip.wav");
            write_file(path, riff("WAVE", {le_chunk("fmt ", fmt_body(1, 2, uint32(rate), 16)),
                                           le_chunk("data", frames)}));
            BEntry entry(path.c_str());
            clip = std::make_unique<Dolmet>(start, &entry, &lane);
            EXPECT_TRUE(clip->ReadFileHeader());
            clip->StartLoadFile();
            EXPECT_TRUE(lane.WaitFileLoaded(1));
            EXPECT_EQ(clip->samples.load(), nullptr);
        } else {
            clip = std::make_unique<Dolmet>(start, nullptr, &lane);
            auto* data = new int8[frames.size()];
            memcpy(data, frames.data(), frames.size());
            clip->SetBuffer(data, long(frames.size()), long(frames.size() / 4));
            clip->SetSampleInfo(2, 2, rate);
        }
        lane.LaneLooper()->Lock();
        clip->SetStartAndVisible(0, 10, 100);
        lane.LaneLooper()->Unlock();
    }

    // frames output frames of the loop from `from` to `to` at 44100 Hz, asked for in requests
    // of the given sizes in turn.
    std::vector<float> Play(float from, float to, size_t frames,
                            const std::vector<uint32>& requests)
    {
        clip->InitPlayLoop(from, to);
        EXPECT_EQ(clip->InitPlayBuffers(44100), 0);
        std::vector<float> out(2 * frames, 0.0f);
        size_t at = 0, turn = 0;
        while (at < frames) {
            const uint32 n =
                uint32(std::min<size_t>(requests[turn++ % requests.size()], frames - at));
            const int32 r = clip->FillDACBuffer(out.data() + 2 * at, n, 44100, false);
            EXPECT_EQ(r, int32(n)) << "at frame " << at;
            if (r != int32(n))
                break;
            at += n;
        }
        clip->StopPlaying();
        return out;
    }
};

// All output of a fresh resampler from `from` to `to` Hz over source (stereo frames), then
// silence.
std::vector<float> resampled(const std::vector<float>& source, uint32 from, uint32 to,
                             size_t frames)
{
    Resampler resampler;
    EXPECT_TRUE(resampler.Prepare(from, to));
    std::vector<float> out(2 * frames, 0.0f);
    size_t fed = 0, made = 0;
    MixPeaks peaks;
    while (made < frames) {
        made += resampler.Add(out.data() + 2 * made, frames - made, true, peaks);
        if (made == frames)
            break;
        if (fed < source.size() / 2) {
            size_t room = 0;
            float* at = resampler.StageSpace(&room);
            const size_t n = std::min(room, source.size() / 2 - fed);
            std::copy_n(source.data() + 2 * fed, 2 * n, at);
            resampler.Staged(n);
            fed += n;
        } else {
            resampler.StageSilence();
        }
    }
    return out;
}

std::vector<float> decoded(const Bytes& frames, size_t first, size_t count)
{
    std::vector<float> out(2 * count);
    for (size_t i = 0; i < 2 * count; i++) {
        int16 v = 0;
        memcpy(&v, &frames[4 * first + 2 * i], 2);
        out[i] = float(v) * k16;
    }
    return out;
}

const std::vector<uint32> kRequests = {1, 100, 2756, 4096, 777, 8192, 3};

} // namespace

// At the output's rate every repeat holds the same frames at the same places: the clip's
// sound from `first` after `delay` frames of silence, `sound` frames of it, silence to the
// repeat's end. A stretch of 1/16 s at 44100 Hz is 2756 frames; the long one is 22050
// frames, more than one stream buffer.
TEST(LoopPlayback, EveryRepeatHoldsTheSameFramesAtTheOutputsRate)
{
    struct Case
    {
        const char* name;
        float start;  // the clip's
        int32 frames; // the clip's
        float from, to;
        int32 first, delay, sound, length; // what every repeat holds; its length
    };
    const Case cases[] = {
        {"covers the stretch", 0, 44100, 0.0625f, 0.125f, 2756, 0, 2756, 2756},
        {"begins within it", 0.09375f, 44100, 0.0625f, 0.125f, 0, 1378, 1378, 2756},
        {"ends within it", 0, 3000, 0.0625f, 0.125f, 2756, 0, 244, 2756},
        {"begins and ends within it", 0.09375f, 500, 0.0625f, 0.125f, 0, 1378, 500, 2756},
        {"a long stretch", 0, 44100, 0.0625f, 0.5625f, 2756, 0, 22050, 22050},
    };
    for (const Case& c : cases) {
        for (bool streamed : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (streamed ? ", streamed" : ", in memory"));
            // Streamed clips need a file above the small-file limit; only the first frames
            // count.
            const int32 frames = streamed ? std::max(c.frames, 40000) : c.frames;
            Bytes data = indexed_frames(frames);
            std::fill(data.begin() + 4 * ptrdiff_t(c.frames), data.end(), 0);
            LoopClip loop(c.start, data, 44100, streamed);
            if (streamed && c.frames < frames) {
                // The clip plays only its region, the frames the case is about.
                loop.clip->SetRegion(0, c.frames);
                loop.clip->CalcVisibleVars();
            }
            const size_t total = 5 * size_t(c.length) + 123;
            const std::vector<float> out = loop.Play(c.from, c.to, total, kRequests);
            for (size_t t = 0; t < total; t++) {
                const int32 p = int32(t % size_t(c.length));
                const bool sounds = p >= c.delay && p < c.delay + c.sound;
                const float want = sounds ? float(indexed(c.first + p - c.delay)) * k16 : 0;
                ASSERT_EQ(out[2 * t], want) << "frame " << t;
                ASSERT_EQ(out[2 * t + 1], -want) << "frame " << t;
            }
        }
    }
}

TEST(LoopPlayback, AClipOutsideTheStretchHasNothingToPlay)
{
    for (float start : {0.5f, 0.0f}) {
        SCOPED_TRACE(start);
        // At 0 the clip's 100 frames end before the stretch begins.
        LoopClip loop(start, indexed_frames(100), 44100, false);
        loop.clip->InitPlayLoop(0.25f, 0.375f);
        ASSERT_EQ(loop.clip->InitPlayBuffers(44100), 0);
        std::vector<float> out(2 * 64, 0.0f);
        EXPECT_EQ(loop.clip->FillDACBuffer(out.data(), 64, 44100, false), -1);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
    }
}

// A 48000 Hz clip looped into 44100 Hz output: a stretch of 1/4 s is 12000 of its frames and
// 11025 of the output's, so the repeats are the stretch's frames again and again, resampled as
// one stream: the same frames as a resampler fed the stretch over and over straight (six
// times for five: the filter looks ahead into the next).
TEST(LoopPlayback, ResampledRepeatsAreOneStreamWithoutASeam)
{
    constexpr int32 kFrames = 48000;
    const Bytes data = tone_frames(kFrames);
    std::vector<float> straight;
    for (int repeat = 0; repeat < 6; repeat++) {
        const std::vector<float> stretch = decoded(data, 12000, 12000);
        straight.insert(straight.end(), stretch.begin(), stretch.end());
    }
    const size_t total = 5 * 11025;
    const std::vector<float> want = resampled(straight, 48000, 44100, total);
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "in memory");
        LoopClip loop(0, data, 48000, streamed);
        const std::vector<float> out = loop.Play(0.25f, 0.5f, total, kRequests);
        for (size_t i = 0; i < 2 * total; i++)
            ASSERT_NEAR(out[i], want[i], 1e-6f) << "frame " << i / 2;
    }
}

// A stretch whose length is no whole number of the clip's frames (1/128 s: 344 output frames,
// 374.4 of the clip's at 48000 Hz): the repeats take 374 or 375 of them so that the clip keeps
// in step with the output. A click on the stretch's first frame comes out within a frame of
// every repeat's start, also after hundreds of repeats.
TEST(LoopPlayback, AResampledLoopKeepsInStepWithTheOutput)
{
    Bytes data(size_t(20000) * 4, 0);
    const int16 click = 30000;
    memcpy(&data[4 * 12000], &click, 2);
    LoopClip loop(0, data, 48000, false);
    constexpr size_t kLength = 344, kRepeats = 400;
    const std::vector<float> out = loop.Play(0.25f, 0.2578125f, kLength * kRepeats, kRequests);
    for (size_t k = 1; k < kRepeats; k++) {
        size_t loudest = k * kLength - kLength / 2;
        for (size_t t = loudest; t < k * kLength + kLength / 2; t++) {
            if (out[2 * t] > out[2 * loudest])
                loudest = t;
        }
        ASSERT_LE(std::abs(double(loudest) - double(k * kLength)), 1.0) << "repeat " << k;
    }
}

// The stream ends when its file turns out shorter than it was: the loop ends with it instead
// of repeating silence or stale buffers.
TEST(LoopPlayback, AStreamedLoopEndsWhenItsFileShrinks)
{
    LoopClip loop(0, indexed_frames(44100), 44100, true);
    const std::string path = loop.dir.File("clip.wav");
    loop.clip->InitPlayLoop(0.5f, 0.75f);
    ASSERT_EQ(loop.clip->InitPlayBuffers(44100), 0);
    ASSERT_EQ(truncate(path.c_str(), 44 + 4 * 30000), 0);
    std::vector<float> out(2 * 4096);
    int32 r = 0;
    for (int request = 0; request < 1000 && r != -1; request++)
        r = loop.clip->FillDACBuffer(out.data(), 4096, 44100, false);
    EXPECT_EQ(r, -1);
    loop.clip->StopPlaying();
}
