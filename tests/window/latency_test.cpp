// Latency: the clicks found in a recording exactly, nothing found in silence or noise, and
// the program with the loopback driver (its input hears its output a known number of frames
// late, which the driver does not tell): measured, kept in the settings, and the next take
// lies on the timeline exactly where it was heard.

#include "tests/tracks/tools.h"
#include "tests/window/takeprogram.h"

#include "platform/storage/SettingsFile.h"
#include "playback/player.h"
#include "window/latencyprobe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

// What an input hears of the count-in: lead frames of silence, then the clicks, delay frames
// late, as 16-bit stereo, for frames in all; noise of that amplitude on top.
std::vector<int16> heard_clicks(int64 frames, int64 lead, int64 delay, double noise = 0)
{
    std::mt19937 random(7);
    std::normal_distribution<double> spread(0, noise);
    std::vector<int16> samples(size_t(frames) * 2);
    for (int64 n = 0; n < frames; n++) {
        const double v = DolmetsPlayer::CountInSample(n - lead - delay, 44100) +
                         (noise > 0 ? spread(random) : 0);
        const int16 s = int16(std::lrint(std::clamp(v, -1.0, 1.0) * 32767));
        samples[size_t(2 * n)] = samples[size_t(2 * n + 1)] = s;
    }
    return samples;
}

} // namespace

TEST(FindLatency, FindsTheDelayExactlyAndRefusesWhatIsNotClear)
{
    constexpr int64 kLead = DolmetsPlayer::kLeadFrames;
    const int64 frames = kLead + DolmetsPlayer::kCountInFrames + 11025;
    for (const int64 delay : {int64(0), int64(1), int64(300), int64(4000), int64(9000),
                              int64(-1), int64(-kLead)}) {
        SCOPED_TRACE(delay);
        const std::vector<int16> heard = heard_clicks(frames, kLead, delay);
        const LatencyFound found = find_latency(heard.data(), frames, 2, kLead, 44100);
        EXPECT_TRUE(found.clear);
        EXPECT_TRUE(found.steady);
        EXPECT_EQ(found.frames, delay);
    }
    // Clicks under some noise are still found; silence and noise alone are not.
    const std::vector<int16> noisy = heard_clicks(frames, kLead, 123, 0.02);
    const LatencyFound in_noise = find_latency(noisy.data(), frames, 2, kLead, 44100);
    EXPECT_TRUE(in_noise.clear);
    EXPECT_TRUE(in_noise.steady);
    EXPECT_EQ(in_noise.frames, 123);
    // The sound interrupted after the second click: the last two come 200 frames later than
    // the first two. Whatever the lag found, the clicks do not all fit it.
    std::vector<int16> interrupted = heard_clicks(frames, kLead, 300);
    const std::vector<int16> later = heard_clicks(frames, kLead, 500);
    const size_t half = size_t(kLead + DolmetsPlayer::kCountInFrames / 2 + 250) * 2;
    std::copy(later.begin() + ptrdiff_t(half), later.end(), interrupted.begin() + ptrdiff_t(half));
    const LatencyFound uneven = find_latency(interrupted.data(), frames, 2, kLead, 44100);
    EXPECT_TRUE(uneven.clear);
    EXPECT_FALSE(uneven.steady);
    const std::vector<int16> silence(size_t(frames) * 2, 0);
    EXPECT_FALSE(find_latency(silence.data(), frames, 2, kLead, 44100).clear);
    std::vector<int16> noise(size_t(frames) * 2);
    std::mt19937 random(3);
    for (int16& s : noise)
        s = int16(std::uniform_int_distribution<int>(-8000, 8000)(random));
    EXPECT_FALSE(find_latency(noise.data(), frames, 2, kLead, 44100).clear);
}

namespace {

constexpr int64 kDelay = 300;

// How late the take lies against the arrangement: the frames d such that take frame i holds
// the arrangement's frame (clip start + i - d), checked over every frame of the take that
// was played (from the clip start on, within the arrangement, before the stop reached the
// output: the first half second); INT64_MAX when none fits.
int64 take_offset(const std::string& path, float start)
{
    const std::vector<int32> take = sox_samples(path, 2);
    const int64 first = std::llround(double(start) * 44100);
    for (int64 d = -2 * kDelay; d <= 2 * kDelay; d++) {
        bool fits = take.size() > 2 * 4410;
        for (size_t i = 0; fits && i < std::min<size_t>(take.size() / 2, 22050); i++) {
            const int64 f = first + int64(i) - d;
            if (f < first || f >= kArrangementFrames)
                continue;
            for (int32 c = 0; c < 2; c++) {
                const int32 want =
                    int32(std::lrint(float(arrangement_sample(int32(f), c)) / 32768 * 32767.0f));
                fits = fits && take[2 * i + size_t(c)] == want;
            }
        }
        if (fits)
            return d;
    }
    return INT64_MAX;
}

} // namespace

TEST(MeasureLatency, LoopbackDelayIsFoundKeptAndTakesLieWhereTheyWereHeard)
{
    const std::string loopback = "loopback:" + std::to_string(kDelay);
    TakeProgram program(loopback, loopback);
    std::filesystem::remove(user_settings_path(true));
    program.Arrange(1.0f, 1.0f);

    // Without a correction the take is late by what the driver did not tell.
    float start = program.RecordFor(700000);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(take_offset(program.Take(1), start), kDelay);

    BMessenger(program.window).SendMessage(MSG_MEASURE_LATENCY);
    ASSERT_TRUE(wait_until([&] {
        return program.StatusText().rfind("Latency correction", 0) == 0;
    })) << program.StatusText();
    EXPECT_EQ(program.StatusText(),
              "Latency correction: 6.80 ms (300 frames later than the sound drivers tell)");
    EXPECT_EQ(read_user_setting("latency-correction-us"), std::string("6802.721"));

    // The next take (with the first one gone, so that the arrangement alone plays) lies
    // exactly where it was heard.
    program.Locked([&] {
        program.window->RemoveTrackView(program.window->GetTrackView(1));
        program.window->ActivateTrackView(program.window->GetTrackView(0));
        program.window->GetTrackView(0)->SetRange(1.0f, 1.0f);
    });
    start = program.RecordFor(700000);
    EXPECT_EQ(start, 1.0f);
    EXPECT_EQ(take_offset(program.Take(2), start), 0);
    std::filesystem::remove(user_settings_path(true));
}

TEST(MeasureLatency, SilenceIsRefusedAndTheCorrectionStays)
{
    TakeProgram program("loopback:0", "null");
    ASSERT_EQ(write_user_settings({{"latency-correction-us", std::string("1000.000")}}), B_OK);
    // The output goes nowhere the input hears: the null output plays to no one.
    BMessenger(program.window).SendMessage(MSG_MEASURE_LATENCY);
    // Up to 20 s: the record window opens first, and the measurement gives up after 5 s.
    const auto refused = [&] { return program.StatusText().rfind("Measure latency", 0) == 0; };
    ASSERT_TRUE(wait_until(refused) || wait_until(refused)) << program.StatusText();
    EXPECT_EQ(program.StatusText().rfind("Measure latency: nothing clear was heard", 0), 0u);
    EXPECT_EQ(read_user_setting("latency-correction-us"), std::string("1000.000"));
    std::filesystem::remove(user_settings_path(true));
}
