// The sound player on the null and file drivers: callback cadence, Stop waiting for a
// running callback, and the file driver's WAV holding exactly what the callback produced.

#include "platform/media/SoundPlayer.h"
#include "tests/media/media_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

media_raw_audio_format stereo_float()
{
    media_raw_audio_format format = media_raw_audio_format::wildcard;
    format.frame_rate = 44100.0f;
    format.channel_count = 2;
    format.format = B_AUDIO_FLOAT;
    format.byte_order = B_MEDIA_HOST_ENDIAN;
    return format;
}

struct Counter
{
    std::atomic<int32> calls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> called_after_stop{false};
    std::atomic<bool> stopped{false};
    bigtime_t work = 0; // µs each call takes
};

void count_calls(void* cookie, void* buffer, size_t size, const media_raw_audio_format&)
{
    auto& counter = *static_cast<Counter*>(cookie);
    if (counter.stopped.load())
        counter.called_after_stop = true;
    counter.inside = true;
    counter.calls.fetch_add(1);
    std::memset(buffer, 0, size);
    if (counter.work > 0)
        snooze(counter.work);
    counter.inside = false;
}

// Drivers that pace themselves; the file driver writes to a file of this test's own.
std::vector<std::string> paced_drivers()
{
    return {"null", "file:" + test_directory() + "/out.wav"};
}

TEST(SoundPlayer, CallbackCadenceFollowsTheFrameRate)
{
    for (const std::string& driver : paced_drivers()) {
        SCOPED_TRACE(driver);
        setenv("DOLMETS_AUDIO_OUT", driver.c_str(), 1);
        Counter counter;
        const media_raw_audio_format wanted = stereo_float();
        BSoundPlayer player(&wanted, "cadence", count_calls, nullptr, &counter);
        ASSERT_EQ(player.InitCheck(), B_OK);
        const media_raw_audio_format format = player.Format();
        EXPECT_EQ(format.format, B_AUDIO_FLOAT);
        EXPECT_EQ(format.channel_count, 2u);
        EXPECT_EQ(format.frame_rate, 44100.0f);
        ASSERT_GT(format.buffer_size, 0u);
        const double frames_per_buffer = double(format.buffer_size) / 8.0;

        ASSERT_EQ(player.Start(), B_OK);
        player.SetHasData(true);
        const bigtime_t start = system_time();
        snooze(600000);
        const int32 calls = counter.calls.load();
        const double seconds = double(system_time() - start) / 1e6;
        player.Stop();
        // A generous band: the pacing must follow the sample clock, not run free or stall.
        const double expected = seconds * 44100.0 / frames_per_buffer;
        EXPECT_GT(calls, int32(expected * 0.6));
        EXPECT_LT(calls, int32(expected * 1.4) + 2);
    }
}

TEST(SoundPlayer, StopWaitsForARunningCallbackAndEndsTheCalls)
{
    for (const std::string& driver : paced_drivers()) {
        SCOPED_TRACE(driver);
        setenv("DOLMETS_AUDIO_OUT", driver.c_str(), 1);
        Counter counter;
        counter.work = 30000;
        const media_raw_audio_format wanted = stereo_float();
        BSoundPlayer player(&wanted, "stop", count_calls, nullptr, &counter);
        ASSERT_EQ(player.Start(), B_OK);
        player.SetHasData(true);
        while (!counter.inside.load())
            snooze(100);
        player.Stop();
        EXPECT_FALSE(counter.inside.load()) << "Stop returned while the callback ran";
        counter.stopped = true;
        const int32 calls = counter.calls.load();
        snooze(100000);
        EXPECT_EQ(counter.calls.load(), calls);
        EXPECT_FALSE(counter.called_after_stop.load());

        // A second start calls back again.
        counter.stopped = false;
        ASSERT_EQ(player.Start(), B_OK);
        while (counter.calls.load() == calls)
            snooze(100);
        player.Stop();
    }
}

TEST(SoundPlayer, WithoutDataThePlayerPlaysSilenceWithoutCallingBack)
{
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    Counter counter;
    const media_raw_audio_format wanted = stereo_float();
    BSoundPlayer player(&wanted, "no data", count_calls, nullptr, &counter);
    ASSERT_EQ(player.Start(), B_OK);
    snooze(100000);
    EXPECT_EQ(counter.calls.load(), 0);
    player.SetHasData(true);
    while (counter.calls.load() == 0)
        snooze(100);
    player.Stop();
}

// Writes a counting ramp and keeps a copy of every float it wrote.
struct Ramp
{
    std::vector<float> written;
    size_t used = 0;
    uint32 next = 0;
};

void ramp(void* cookie, void* buffer, size_t size, const media_raw_audio_format&)
{
    auto& state = *static_cast<Ramp*>(cookie);
    auto* out = static_cast<float*>(buffer);
    for (size_t i = 0; i < size / sizeof(float); ++i) {
        // Distinct, exactly representable values in [-1, 1).
        const float v = float(int32(state.next++ % 65536) - 32768) / 32768.0f;
        out[i] = v;
        if (state.used < state.written.size())
            state.written[state.used++] = v;
    }
}

TEST(SoundPlayer, FileDriverWritesExactlyTheFloatsTheCallbackProduced)
{
    const std::string dir = test_directory();
    const std::string path = dir + "/played.wav";
    setenv("DOLMETS_AUDIO_OUT", ("file:" + path).c_str(), 1);
    Ramp state;
    state.written.resize(44100 * 2 * 4);
    {
        const media_raw_audio_format wanted = stereo_float();
        BSoundPlayer player(&wanted, "file", ramp, nullptr, &state);
        ASSERT_EQ(player.InitCheck(), B_OK);
        // Data from the first buffer on (a started player without data plays silence, and
        // the file would hold that too). Two runs: the second is appended to the first.
        player.SetHasData(true);
        for (int run_index = 0; run_index < 2; ++run_index) {
            ASSERT_EQ(player.Start(), B_OK);
            snooze(200000);
            player.Stop();
        }
    }
    ASSERT_GT(state.used, 0u);
    ASSERT_LT(state.used, state.written.size());
    state.written.resize(state.used);

    int32 channels = 0, rate = 0;
    EXPECT_EQ(read_float_wav(path, &channels, &rate), state.written);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100);

    // sox, reading the header on its own, finds the same samples.
    ASSERT_EQ(run("sox " + path + " -t raw -e floating-point -b 32 -L " + dir + "/sox.raw"), 0);
    const std::vector<uint8> raw = read_file(dir + "/sox.raw");
    ASSERT_EQ(raw.size(), state.written.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(raw.data(), state.written.data(), raw.size()), 0);
}

} // namespace
