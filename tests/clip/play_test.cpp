// Playback: play regions, silence before them, mixing and resampling, the stream ring, level
// reports and stopping.

#include "app/codes.h"
#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "tests/clip/soundfiles.h"
#include "tests/clip/testlane.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr float k16 = 1 / 32768.f;

// A clip from memory holding the given 16-bit samples.
std::unique_ptr<Dolmet> memory_clip(TestLane& lane, float start, const std::vector<int16>& s, uint8 channels, int32 rate)
{
    auto clip = std::make_unique<Dolmet>(start, nullptr, &lane);
    auto* data = new int8[s.size() * 2];
    memcpy(data, s.data(), s.size() * 2);
    clip->SetBuffer(data, long(s.size() * 2), long(s.size() / channels));
    clip->SetSampleInfo(2, int8(channels), rate);
    clip->SetStartAndVisible(0, 10, 100);
    return clip;
}

std::vector<int16> staircase(int32 count, int32 first = 1)
{
    std::vector<int16> s(static_cast<size_t>(count));
    for (int32 i = 0; i < count; i++)
        s[size_t(i)] = int16(first + i);
    return s;
}

// Left = frame index (wrapping at 32768), right = its negation: every frame says where it is.
Bytes indexed_stereo(int32 frames)
{
    Bytes b(size_t(frames) * 4);
    for (int32 i = 0; i < frames; i++) {
        const int16 v = int16(i & 0x7fff);
        memcpy(&b[4 * size_t(i)], &v, 2);
        const int16 r = int16(-v);
        memcpy(&b[4 * size_t(i) + 2], &r, 2);
    }
    return b;
}

float at_index(int32 i) { return float(int16(i & 0x7fff)) * k16; }

// A streamed clip: a WAV above the small-file limit, loaded as the lane loads it.
struct Streamed {
    TempDir dir;
    TestLane lane;
    std::unique_ptr<Dolmet> clip;
    explicit Streamed(int32 frames, uint32 claimed_bytes = 0)
    {
        const std::string path = dir.File("stream.wav");
        Bytes data = indexed_stereo(frames);
        const size_t real_size = data.size();
        // A claim beyond the data: the file held it when its header was read, and has shrunk since.
        if (claimed_bytes > real_size)
            data.resize(claimed_bytes);
        const Bytes file = riff("WAVE", {le_chunk("fmt ", fmt_body(1, 2, 44100, 16)), le_chunk("data", data)});
        write_file(path, file);
        BEntry entry(path.c_str());
        clip = std::make_unique<Dolmet>(0, &entry, &lane);
        lane.LaneLooper()->Lock();
        clip->SetStartAndVisible(0, 10, 100);
        lane.LaneLooper()->Unlock();
        EXPECT_TRUE(clip->ReadFileHeader());
        EXPECT_EQ(truncate(path.c_str(), off_t(file.size() - data.size() + real_size)), 0);
        clip->StartLoadFile();
        EXPECT_TRUE(lane.WaitFileLoaded(1));
        EXPECT_EQ(clip->samples.load(), nullptr);
    }
};

TEST(FillDACBuffer, AClipPlacedPastThirteenHoursKeepsItsPlace)
{
    // 14 hours at 44100 Hz and 20 hours at 48000 Hz are past 2^31 frames; the start times are
    // floats (steps of 1/256 s and 1/128 s there), so the delay is as exact as they are.
    struct Case { float start; int32 rate; };
    for (const Case c : {Case{14 * 3600.0f, 44100}, Case{20 * 3600.0f, 48000}}) {
        SCOPED_TRACE(c.start);
        TestLane lane;
        auto clip = memory_clip(lane, c.start, staircase(1000), 1, c.rate);
        clip->InitPlayAll();
        const double delay = double(c.start) * c.rate;
        EXPECT_GT(clip->play_delay, int64(INT32_MAX));
        EXPECT_NEAR(double(clip->play_delay), delay, 256);
        EXPECT_EQ(clip->PlayEndFrame(uint32(c.rate)), clip->play_delay + 1000);
        ASSERT_EQ(clip->InitPlayBuffers(uint32(c.rate)), 0);
        const int64 before = clip->play_delay;
        std::vector<float> out(2048, 0);
        ASSERT_EQ(clip->FillDACBuffer(out.data(), 1024, uint32(c.rate), false), 1024);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
        EXPECT_EQ(clip->play_delay, before - 1024);
    }
}

TEST(FillDACBuffer, SilenceBeforeTheRegionThenTheClip)
{
    TestLane lane;
    auto clip = memory_clip(lane, 2, staircase(44100), 1, 44100);
    clip->InitPlayAll();
    EXPECT_EQ(clip->play_delay, 88200);
    ASSERT_EQ(clip->InitPlayBuffers(), 0);
    std::vector<float> out(2048);
    for (int request = 0; request < 86; request++) {
        ASSERT_EQ(clip->FillDACBuffer(out.data(), 1024, 44100, false), 1024);
        ASSERT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; })) << request;
    }
    ASSERT_EQ(clip->FillDACBuffer(out.data(), 1024, 44100, false), 1024);
    EXPECT_EQ(out[270], 0);
    EXPECT_EQ(out[271], 0);
    EXPECT_FLOAT_EQ(out[272], 1 * k16);
    EXPECT_FLOAT_EQ(out[273], 1 * k16);
    EXPECT_FLOAT_EQ(out[2046], 888 * k16);
    EXPECT_EQ(clip->play_left, 44100 - 888);
}

TEST(FillDACBuffer, TheRegionsEndFinishesTheClip)
{
    TestLane lane;
    auto clip = memory_clip(lane, 0, staircase(1000), 1, 44100);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    std::vector<float> out(2048);
    EXPECT_EQ(clip->FillDACBuffer(out.data(), 1024, 44100, false), -1);
    EXPECT_FLOAT_EQ(out[2 * 999], 1000 * k16);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_EQ(clip->FillDACBuffer(out.data(), 1024, 44100, false), -1);
}

TEST(FillDACBuffer, MonoGoesToBothChannelsAndRaisesOnlyTheLeftPeak)
{
    leftmax = 0;
    rightmax = 0;
    TestLane lane;
    auto clip = memory_clip(lane, 0, {16384, -32768}, 1, 44100);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    float out[4] = {0.25f, 0.25f, 0, 0};
    clip->FillDACBuffer(out, 2, 44100, false);
    EXPECT_FLOAT_EQ(out[0], 0.75f);
    EXPECT_FLOAT_EQ(out[1], 0.75f);
    EXPECT_FLOAT_EQ(out[2], -1);
    EXPECT_FLOAT_EQ(leftmax, 0.5f);
    EXPECT_FLOAT_EQ(rightmax, 0);
}

// A 22050 Hz stereo clip of a 1 kHz sine on the left and its negation on the right, asked for
// in requests of changing sizes: the output is the same sine at 44100 Hz, from the clip's
// first frame on (no delay), each channel its own.
TEST(FillDACBuffer, ResampledStereoIsTheSameSoundInTime)
{
    TestLane lane;
    constexpr int32 kFrames = 22050;
    std::vector<int16> s(2 * kFrames);
    for (int32 i = 0; i < kFrames; i++) {
        s[2 * size_t(i)] = int16(std::lround(16000 * std::sin(2 * M_PI * 1000 * i / 22050.0)));
        s[2 * size_t(i) + 1] = int16(-s[2 * size_t(i)]);
    }
    auto clip = memory_clip(lane, 0, s, 2, 22050);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    std::vector<float> out(2 * 44100 + 2 * 4096);
    size_t at = 0;
    for (uint32 n : {1u, 2u, 777u, 4096u, 1024u, 33u}) {
        ASSERT_EQ(clip->FillDACBuffer(out.data() + 2 * at, n, 44100, false), int32(n));
        at += n;
    }
    while (clip->FillDACBuffer(out.data() + 2 * at, 4096, 44100, false) != -1)
        at += 4096;
    double worst = 0;
    for (int32 j = 0; j < 44100; j++) {
        const double want = 16000 * std::sin(2 * M_PI * 1000 * j / 44100.0) / 32768;
        // The band-limited filter rings at the clip's two ends; between them it is exact.
        if (j > 2000 && j < 42100)
            worst = std::max(worst, std::abs(out[2 * size_t(j)] - want));
        ASSERT_FLOAT_EQ(out[2 * size_t(j) + 1], -out[2 * size_t(j)]) << j;
    }
    EXPECT_LT(worst, 2e-4);
    EXPECT_EQ(out[2 * 44100 + 2 * 10], 0); // nothing after the clip's 44100 frames
}

TEST(FillDACBuffer, UnplayableFormatsAddNothingButAdvance)
{
    TestLane lane;
    for (auto [bps, channels] : {std::pair{3, 2}, std::pair{2, 3}}) {
        auto clip = std::make_unique<Dolmet>(0, nullptr, &lane);
        clip->SetBuffer(new int8[3000](), 3000, 3000 / (bps * channels));
        clip->SetSampleInfo(int8(bps), int8(channels), 44100);
        clip->InitPlayAll();
        clip->InitPlayBuffers();
        std::vector<float> out(2 * 100);
        EXPECT_EQ(clip->FillDACBuffer(out.data(), 100, 44100, false), 100);
        EXPECT_EQ(clip->play_left, 500 - 100);
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0; }));
    }
}

TEST(PlayRegions, RangeAndDisplay)
{
    TestLane lane;
    lane.range_start = 5;
    auto clip = memory_clip(lane, 2, std::vector<int16>(4 * 44100), 1, 44100);
    clip->SetRange(5, 8);
    clip->InitPlayRange();
    EXPECT_EQ(clip->play_first, 132300);
    EXPECT_EQ(clip->play_frames, 176399 - 132300 + 1);
    EXPECT_EQ(clip->play_delay, 0);

    lane.range_start = 1;
    clip->SetRange(1, 8);
    clip->InitPlayRange();
    EXPECT_EQ(clip->play_first, 0);
    EXPECT_EQ(clip->play_delay, 44100);

    auto outside = memory_clip(lane, 9, std::vector<int16>(44100), 1, 44100);
    outside->SetRange(5, 8);
    outside->InitPlayRange();
    outside->InitPlayBuffers();
    float out[8] = {};
    EXPECT_EQ(outside->FillDACBuffer(out, 4, 44100, true), -1);

    // Partly left of the view: plays its visible part at once, from the first visible frame.
    auto left = memory_clip(lane, -0.5f, staircase(44100), 1, 44100);
    left->InitPlayDisplay();
    EXPECT_EQ(left->play_first, 22050);
    EXPECT_EQ(left->play_frames, 22050);
    EXPECT_EQ(left->play_delay, 0);
    left->InitPlayBuffers();
    left->FillDACBuffer(out, 4, 44100, false);
    EXPECT_FLOAT_EQ(out[0], 22051 * k16);

    auto later = memory_clip(lane, 3, staircase(100), 1, 44100);
    later->InitPlayDisplay();
    EXPECT_EQ(later->play_delay, 3 * 44100);
    EXPECT_EQ(later->play_first, 0);
}

TEST(LevelReports, AboutThirtyASecondInRealTimeOnly)
{
    leftmax = 0;
    rightmax = 0;
    TestLane lane;
    std::vector<int16> s(2 * 44100);
    for (size_t i = 0; i < s.size(); i += 2) {
        s[i] = int16(i / 2 % 3000);
        s[i + 1] = int16(i / 2 % 1000);
    }
    auto clip = memory_clip(lane, 0, s, 2, 44100);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    std::vector<float> out(1024);
    for (int request = 0; request < 30; request++)
        clip->FillDACBuffer(out.data(), 512, 44100, true);
    for (int request = 0; request < 30; request++)
        clip->FillDACBuffer(out.data(), 512, 44100, false);
    lane.Flush();
    const auto reports = lane.track->Messages(MSG_PLAY_POSITION);
    // A report once 1470 frames (44100 / 30) have gone out: after every third request of 512.
    ASSERT_EQ(reports.size(), 10u);
    float left = 0, right = 0;
    ASSERT_EQ(reports[0].FindFloat(kFieldLeft, &left), B_OK);
    ASSERT_EQ(reports[0].FindFloat(kFieldRight, &right), B_OK);
    EXPECT_FLOAT_EQ(left, 1535 * k16); // frames 0-1535, left = frame index below 3000
    EXPECT_FLOAT_EQ(right, 999 * k16);
    ASSERT_EQ(reports[1].FindFloat(kFieldLeft, &left), B_OK);
    EXPECT_FLOAT_EQ(left, 2999 * k16); // frames 1536-3071
}

TEST(StopPlaying, ReportsOnlyAClipStoppedBeforeItsEnd)
{
    TestLane lane;
    auto clip = memory_clip(lane, 0, staircase(100), 1, 44100);
    std::vector<float> out(2 * 256);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    clip->FillDACBuffer(out.data(), 50, 44100, false);
    clip->StopPlaying();
    EXPECT_EQ(clip->play_left, -1);
    clip->InitPlayAll();
    clip->InitPlayBuffers();
    EXPECT_EQ(clip->FillDACBuffer(out.data(), 256, 44100, false), -1);
    clip->StopPlaying();
    clip->StopPlaying();
    lane.Flush();
    const auto reports = lane.track->Messages(MSG_PLAY_POSITION);
    ASSERT_EQ(reports.size(), 1u);
    float time = 0;
    EXPECT_EQ(reports[0].FindFloat(kFieldTime, &time), B_OK);
    EXPECT_EQ(time, -1);
}

long doubling_process(void* data, unsigned long size, _SampleInfo* info)
{
    auto* s = static_cast<int16*>(data);
    for (unsigned long i = 0; i < size / 2; i++)
        s[i] = int16(s[i] * 2);
    return info->rate == 44100 && info->bps == 2 && info->channels == 1 ? 0 : 1;
}
long refusing_init(_SampleInfo*) { return 1; }
_SampleInfo seen_info;
long accepting_init(_SampleInfo* info)
{
    seen_info = *info;
    return 0;
}

TEST(FilterPreview, PlaysThroughACopyForOnePlayback)
{
    TestLane lane;
    auto clip = memory_clip(lane, 0, staircase(10, 100), 1, 44100);
    clip->SetRange(0, 1);
    ASSERT_EQ(clip->SetFilter(accepting_init, doubling_process), 0);
    clip->InitPlayAll();
    ASSERT_EQ(clip->InitPlayBuffers(), 0);
    EXPECT_EQ(seen_info.frames, 10);
    EXPECT_EQ(seen_info.range_start, 0);
    EXPECT_EQ(seen_info.range_end, 0);
    float out[20] = {};
    clip->FillDACBuffer(out, 10, 44100, false);
    EXPECT_FLOAT_EQ(out[0], 200 * k16);
    EXPECT_EQ(reinterpret_cast<const int16*>(clip->samples.load())[0], 100) << "the clip's data stay";
    clip->StopPlaying();
    EXPECT_EQ(clip->filter_process, nullptr);
    EXPECT_EQ(clip->filter_init, nullptr);

    clip->SetFilter(refusing_init, doubling_process);
    clip->InitPlayAll();
    EXPECT_EQ(clip->InitPlayBuffers(), -1);
}

TEST(Streaming, HandOverInTheMiddleOfARequest)
{
    Streamed s(100000);
    Dolmet& clip = *s.clip;
    clip.InitPlayAll();
    ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
    char name[B_OS_NAME_LENGTH] = {};
    ASSERT_EQ(get_thread_name(clip.stream_thread, name), B_OK); // waits for a buffer to be free
    EXPECT_STREQ(name, "loadplaybuf");
    // A buffer holds 16384 frames; the second request finds 100 of them left.
    std::vector<float> out(2 * 16284);
    ASSERT_EQ(clip.FillDACBuffer(out.data(), 16284, 44100, false), 16284);
    EXPECT_FLOAT_EQ(out[2 * 16283], at_index(16283));
    std::vector<float> next(2 * 1024);
    ASSERT_EQ(clip.FillDACBuffer(next.data(), 1024, 44100, false), 1024);
    for (int32 j = 0; j < 1024; j++) {
        ASSERT_FLOAT_EQ(next[2 * size_t(j)], at_index(16284 + j)) << j;
        ASSERT_FLOAT_EQ(next[2 * size_t(j) + 1], -at_index(16284 + j)) << j;
    }
    EXPECT_EQ(clip.cur_buf, 1);
    clip.StopPlaying();
}

TEST(Streaming, ALateBufferIsSilenceInRealTimeAndAWaitInTheGrandmix)
{
    Streamed s(50000);
    Dolmet& clip = *s.clip;
    clip.InitPlayAll();
    ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
    // Hold back buffer 1 as if the stream thread had not filled it yet.
    ASSERT_EQ(acquire_sem(clip.read_sem[1]), B_OK);
    std::vector<float> out(2 * 16384);
    ASSERT_EQ(clip.FillDACBuffer(out.data(), 16384, 44100, true), 16384);
    std::vector<float> next(2 * 1024);
    EXPECT_EQ(clip.FillDACBuffer(next.data(), 1024, 44100, true), 0);
    EXPECT_TRUE(std::all_of(next.begin(), next.end(), [](float v) { return v == 0; }));
    EXPECT_EQ(clip.play_left, 50000 - 16384);
    release_sem(clip.read_sem[1]);
    ASSERT_EQ(clip.FillDACBuffer(next.data(), 1024, 44100, true), 1024);
    EXPECT_FLOAT_EQ(next[0], at_index(16384));

    // The grandmix waits for the buffer instead.
    std::vector<float> rest(2 * 15360);
    ASSERT_EQ(clip.FillDACBuffer(rest.data(), 15360, 44100, false), 15360);
    ASSERT_EQ(acquire_sem(clip.read_sem[2]), B_OK);
    std::thread late([&] {
        snooze(20000);
        release_sem(clip.read_sem[2]);
    });
    std::fill(next.begin(), next.end(), 0.f);
    EXPECT_EQ(clip.FillDACBuffer(next.data(), 1024, 44100, false), 1024);
    late.join();
    EXPECT_FLOAT_EQ(next[2], at_index(32769));
    clip.StopPlaying();
}

// The header claims twice the data the file has: the stream delivers what there is, then the
// clip ends instead of waiting for buffers that never come.
TEST(Streaming, AFileShorterThanItsHeaderEnds)
{
    for (bool real_time : {true, false}) {
        SCOPED_TRACE(real_time);
        Streamed s(50000, 400000);
        Dolmet& clip = *s.clip;
        clip.InitPlayAll();
        ASSERT_EQ(clip.play_frames, 100000);
        ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
        std::vector<float> out(2 * 1024);
        int32 delivered = 0, result = 0;
        for (int tries = 0; tries < 200000; tries++) {
            std::fill(out.begin(), out.end(), 0.f);
            result = clip.FillDACBuffer(out.data(), 1024, 44100, real_time);
            if (result == -1)
                break;
            if (result == 0)
                snooze(100); // the stream thread is still reading
            delivered += result;
        }
        ASSERT_EQ(result, -1);
        EXPECT_EQ(clip.play_left, 0);
        EXPECT_EQ(clip.play_pos, 50000);
        EXPECT_EQ(delivered, 48 * 1024);
        EXPECT_FLOAT_EQ(out[2 * (49999 - 48 * 1024)], at_index(49999));
        clip.StopPlaying();
    }
}

// Frames whose size does not divide the stream buffers (24-bit, 3 channels: 9 bytes) in a file
// whose data is a whole number of buffers: every frame plays, in order, and the clip ends.
TEST(Streaming, FramesOfAnySizePlayWholeAndEnd)
{
    constexpr int32 kFrames = 65536; // 9 × 64 KiB of data
    Bytes data(size_t(kFrames) * 9);
    for (int32 f = 0; f < kFrames; f++) {
        const int32 left = f * 16, right = -f * 16;
        for (int b = 0; b < 3; b++) {
            data[9 * size_t(f) + size_t(b)] = uint8(left >> (8 * b));
            data[9 * size_t(f) + 3 + size_t(b)] = uint8(right >> (8 * b));
        }
    }
    TempDir dir;
    const std::string path = dir.File("three.wav");
    write_file(path, riff("WAVE", {le_chunk("fmt ", fmt_body(1, 3, 44100, 24)), le_chunk("data", data)}));
    for (bool real_time : {true, false}) {
        SCOPED_TRACE(real_time);
        TestLane lane;
        BEntry entry(path.c_str());
        Dolmet clip(0, &entry, &lane);
        ASSERT_TRUE(clip.ReadFileHeader());
        ASSERT_EQ(clip.frames, kFrames);
        clip.InitPlayAll();
        ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
        std::vector<float> out(2 * 1000);
        int32 delivered = 0, result = 0, wrong = 0;
        for (int tries = 0; tries < 100000 && result != -1; tries++) {
            std::fill(out.begin(), out.end(), 0.f);
            result = clip.FillDACBuffer(out.data(), 1000, 44100, real_time);
            if (result == 0)
                snooze(100); // the stream thread is still reading
            const int32 mixed = result == -1 ? kFrames - delivered : result;
            for (int32 j = 0; j < mixed && j < 1000; j++) {
                const int32 f = delivered + j;
                // Unnamed channels fold left (first, third) and right (second) at 2/3.
                const float left = float(f * 16) / 8388608 * 2 / 3;
                if (std::fabs(out[2 * size_t(j)] - left) > 1e-7f || std::fabs(out[2 * size_t(j) + 1] + left) > 1e-7f)
                    wrong++;
            }
            if (result > 0)
                delivered += result;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(clip.play_pos, kFrames);
        EXPECT_EQ(clip.play_left, 0);
        clip.StopPlaying();
    }
}

// A raw file of more than 2 GiB (sparse, with frames that say where they are at its end): it
// is read to its end, and a range there plays the frames at their 64-bit offsets.
TEST(Streaming, RawFilesOfAnySizeReadToTheirEnd)
{
    constexpr int64 kBytes = (int64(5) << 29) + 4 * 4096; // 2.5 GiB and 4096 frames
    constexpr int64 kFrames = kBytes / 4;
    TempDir dir;
    const std::string path = dir.File("big.raw");
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), off_t(kBytes)), 0);
        Bytes tail(4 * 4096 * 2);
        for (int64 i = 0; i < 8192; i++) {
            const int64 frame = kFrames - 8192 + i;
            const int16 v = int16(frame & 0x7fff);
            memcpy(&tail[4 * size_t(i)], &v, 2);
            memcpy(&tail[4 * size_t(i) + 2], &v, 2);
        }
        ASSERT_EQ(fseeko(f, off_t(kBytes - int64(tail.size())), SEEK_SET), 0);
        ASSERT_EQ(fwrite(tail.data(), 1, tail.size(), f), tail.size());
        fclose(f);
    }
    TestLane lane;
    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, &lane);
    ASSERT_TRUE(clip.ReadFileHeader());
    EXPECT_EQ(clip.file_type, kFileRaw);
    EXPECT_EQ(int64(clip.frames), kFrames);
    clip.SetStartAndVisible(0, 100, 1);
    const float end = float(double(kFrames) / 44100);
    clip.SetRange(end - 0.1f, end);
    lane.range_start = clip.range_start;
    clip.InitPlayRange();
    EXPECT_EQ(clip.play_delay, 0);
    ASSERT_GT(clip.play_first, int32(kFrames - 8192));
    ASSERT_EQ(clip.InitPlayBuffers(), B_OK);
    const int32 first = clip.play_first;
    std::vector<float> out(2 * 512);
    ASSERT_EQ(clip.FillDACBuffer(out.data(), 512, 44100, false), 512);
    for (int32 j = 0; j < 512; j++)
        ASSERT_FLOAT_EQ(out[2 * size_t(j)], at_index(first + j)) << j;
    clip.StopPlaying();
}

TEST(Streaming, AClipWhoseFileIsGoneEndsAtOnce)
{
    Streamed s(50000);
    Dolmet& clip = *s.clip;
    remove(s.dir.File("stream.wav").c_str());
    clip.InitPlayAll();
    EXPECT_EQ(clip.InitPlayBuffers(), -1);
    float out[8];
    EXPECT_EQ(clip.FillDACBuffer(out, 4, 44100, true), -1);
    clip.StopPlaying();
}

TEST(Streaming, PlaysAgainAfterStopping)
{
    Streamed s(40000);
    Dolmet& clip = *s.clip;
    std::vector<float> out(2 * 1000);
    // Either feed after either feed.
    const StreamFeed feeds[] = {StreamFeed::kThread, StreamFeed::kCaller, StreamFeed::kCaller,
                                StreamFeed::kThread};
    for (StreamFeed feed : feeds) {
        SCOPED_TRACE(int(feed));
        clip.InitPlayAll();
        ASSERT_EQ(clip.InitPlayBuffers(44100, feed), B_OK);
        std::fill(out.begin(), out.end(), 0.f);
        ASSERT_EQ(clip.FillDACBuffer(out.data(), 1000, 44100, false), 1000);
        EXPECT_FLOAT_EQ(out[2 * 999], at_index(999));
        clip.StopPlaying();
    }
}

// The mix-down's feed: the delivering thread reads the file itself, in whole frames, every
// frame once and in order, and ends with the region or with the file, whichever is first.
TEST(Streaming, TheCallersFeedReadsOnTheDeliveringThread)
{
    struct Case {
        int32 frames;       // in the file
        uint32 claimed;     // bytes the header claims (0: the truth)
        int32 request;      // output frames per FillDACBuffer
    };
    for (const Case& c : {Case{100000, 0, 1000}, Case{100000, 0, 8192}, Case{50000, 400000, 1024},
                          Case{49152, 0, 16384}, Case{40001, 0, 777}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, requests of " << c.request);
        Streamed s(c.frames, c.claimed);
        Dolmet& clip = *s.clip;
        clip.InitPlayAll();
        ASSERT_EQ(clip.InitPlayBuffers(44100, StreamFeed::kCaller), B_OK);
        EXPECT_EQ(clip.stream_thread, -1);
        std::vector<float> out(2 * size_t(c.request));
        int32 next = 0, result = 0;
        for (int round = 0; round < 1000 && result != -1; round++) {
            std::fill(out.begin(), out.end(), 0.f);
            result = clip.FillDACBuffer(out.data(), uint32(c.request), 44100, false);
            ASSERT_NE(result, 0);
            const int32 got = std::min(c.request, c.frames - next);
            for (int32 j = 0; j < got; j++) {
                ASSERT_FLOAT_EQ(out[2 * size_t(j)], at_index(next + j)) << next + j;
                ASSERT_FLOAT_EQ(out[2 * size_t(j) + 1], -at_index(next + j)) << next + j;
            }
            next += got;
        }
        ASSERT_EQ(result, -1);
        EXPECT_EQ(next, c.frames);
        EXPECT_EQ(clip.play_pos, c.frames);
        clip.StopPlaying();
        EXPECT_EQ(clip.play_buf[0], nullptr); // the buffer lives only while the clip plays
    }
}

} // namespace
