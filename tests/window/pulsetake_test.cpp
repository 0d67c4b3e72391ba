// "Record here" through a real PulseAudio server (the test services' one): the arrangement, a
// train of impulses at uneven spacing, plays through the sdl driver into a null sink of the
// test's own, whose monitor is the record window's input. Where the take holds the impulses
// is found by cross-correlation: before "Measure latency…" the take is off by the share of the
// round trip that the drivers do not tell, which is what the measurement finds (to 1 ms);
// after it the take lies in place (to 1 ms).

#include "tests/tracks/tools.h"
#include "tests/window/takeprogram.h"

#include "platform/storage/SettingsFile.h"
#include "window/latencyprobe.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int64 kMillisecond = 44; // frames, rounded down
constexpr int16 kImpulse = 24000;
constexpr float kInsertPoint = 0.5f;

// The impulses' frames: spaced 2600 to 4600 frames apart, each spacing its own, so that the
// train matches itself at one lag only.
const std::vector<int32>& impulse_frames()
{
    static const std::vector<int32> frames = [] {
        std::vector<int32> at;
        for (int32 k = 0, f = 1000; f < kArrangementFrames; k++, f += 2600 + (k * k * 911) % 2000)
            at.push_back(f);
        return at;
    }();
    return frames;
}

int16 impulse_sample(int32 frame, int32)
{
    const std::vector<int32>& at = impulse_frames();
    return std::binary_search(at.begin(), at.end(), frame) ? kImpulse : 0;
}

// A null sink of this test's own on the server, the program's default output (PULSE_SINK)
// and its monitor the default input (PULSE_SOURCE), so that no other test's sound is heard.
class PrivateSink {
public:
    explicit PrivateSink(const std::string& server)
    {
        setenv("PULSE_SERVER", server.c_str(), 1);
        module = shell_output("pactl load-module module-null-sink sink_name=" + name, &ok);
        module.erase(std::remove(module.begin(), module.end(), '\n'), module.end());
        ok = ok && !module.empty();
        setenv("PULSE_SINK", name.c_str(), 1);
        setenv("PULSE_SOURCE", (name + ".monitor").c_str(), 1);
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    ~PrivateSink()
    {
        if (ok)
            shell_output("pactl unload-module " + module, &ok);
    }

    // Holds the sink's streams (held true) or lets them play.
    bool Suspend(bool held)
    {
        bool done = false;
        shell_output("pactl suspend-sink " + name + (held ? " 1" : " 0"), &done);
        return done;
    }

    const std::string name = "dolmets_take_" + std::to_string(getpid());
    bool ok = false;

private:
    std::string module;
};

// Where a take holds the impulses: lag frames late (take frame p - clip start + lag holds the
// timeline's impulse at p); clear when the impulses are found there, steady when every
// impulse the take holds peaks at that lag (a stream that ran dry under a busy machine moves
// what follows later).
struct Alignment {
    bool clear = false;
    bool steady = false;
    int64 lag = 0;
    size_t impulses = 0;
};

std::ostream& operator<<(std::ostream& out, const Alignment& a)
{
    return out << "lag " << a.lag << " frames over " << a.impulses << " impulses"
               << (a.clear ? "" : ", not clear") << (a.steady ? "" : ", not steady");
}

constexpr int64 kMaxLag = 11025; // a quarter second either way

Alignment align(const std::string& take_path, float clip_start)
{
    const std::vector<int32> take = take_path.empty() ? std::vector<int32>{} : sox_samples(take_path, 2);
    const int64 frames = int64(take.size() / 2);
    const int64 start = std::llround(double(clip_start) * 44100);
    const auto left = [&](int64 i) { return i >= 0 && i < frames ? take[size_t(2 * i)] : 0; };
    Alignment best;
    double best_score = -1;
    for (int64 lag = -kMaxLag; lag <= kMaxLag; lag++) {
        double score = 0;
        size_t count = 0;
        for (const int32 p : impulse_frames()) {
            const int64 i = p - start + lag;
            if (i >= 0 && i < frames) {
                score += left(i);
                count++;
            }
        }
        if (count > 0 && score > best_score) {
            best_score = score;
            best.lag = lag;
            best.impulses = count;
        }
    }
    // Half the impulse on average at least, and enough of them.
    best.clear = best.impulses >= 8 && best_score >= 0.5 * kImpulse * double(best.impulses);
    best.steady = best.clear;
    for (const int32 p : impulse_frames()) {
        const int64 i = p - start + best.lag;
        if (i < 0 || i >= frames)
            continue;
        int64 peak = i;
        for (int64 j = i - 1000; j <= i + 1000; j++)
            if (left(j) > left(peak))
                peak = j;
        best.steady = best.steady && std::abs(peak - i) <= 2;
    }
    return best;
}

// Takes of 3 s (a fresh null sink holds its first stream back for up to 2 s) are recorded
// until one is steady, kAttempts at most; each take's track is removed again, so that only
// the arrangement plays.
constexpr int32 kAttempts = 4;

Alignment steady_take(TakeProgram& program)
{
    Alignment found;
    for (int32 attempt = 0; attempt < kAttempts && !found.steady; attempt++) {
        const float start = program.RecordFor(3000000);
        std::string path;
        program.Locked([&] {
            DolmetsWindow* window = program.window;
            const int32 count = window->CountTrackViews();
            SampleView* lane = count > 1 ? window->GetTrackView(count - 1)->Lane() : nullptr;
            if (lane != nullptr && lane->CountDolmets() == 1)
                path = program.data + "/dolmets/takes/" + lane->DolmetAt(0)->GetFileName();
            if (count > 1)
                window->RemoveTrackView(window->GetTrackView(count - 1));
            window->ActivateTrackView(window->GetTrackView(0));
            window->GetTrackView(0)->SetRange(kInsertPoint, kInsertPoint);
        });
        found = align(path, start);
        if (!found.steady)
            std::printf("%s: %s; recorded again\n", path.c_str(),
                        testing::PrintToString(found).c_str());
    }
    return found;
}

} // namespace

TEST(RecordHereThroughPulseAudio, TakeIsLateByTheMeasuredLatencyUntilCorrectedThenInPlace)
{
    const char* server = std::getenv("DOLMETS_TEST_PULSE_SERVER");
    if (server == nullptr || *server == '\0')
        GTEST_SKIP() << "DOLMETS_TEST_PULSE_SERVER is not set: run the tests through "
                        "scripts/with-test-services.sh to have a PulseAudio server";
    PrivateSink sink(server);
    ASSERT_TRUE(sink.ok) << "no null sink could be made";
    TakeProgram program("sdl", "sdl");
    std::filesystem::remove(user_settings_path(true));
    program.Arrange(kInsertPoint, kInsertPoint, impulse_sample);

    const Alignment before = steady_take(program);
    ASSERT_TRUE(before.steady) << before;

    // A measurement whose clicks a busy machine interrupted is refused; it is measured again.
    const std::string interrupted = "Measure latency: the clicks did not all come back";
    bool measured_once = false;
    for (int32 attempt = 0; attempt < kAttempts && !measured_once; attempt++) {
        program.Locked([&] { program.window->SetMessage(""); });
        BMessenger(program.window).SendMessage(MSG_MEASURE_LATENCY);
        ASSERT_TRUE(wait_until([&] {
            const std::string text = program.StatusText();
            return text.rfind("Latency correction", 0) == 0 || text.rfind(interrupted, 0) == 0;
        })) << program.StatusText();
        measured_once = program.StatusText().rfind("Latency correction", 0) == 0;
        if (!measured_once)
            std::printf("%s; measured again\n", program.StatusText().c_str());
    }
    ASSERT_TRUE(measured_once) << program.StatusText();
    const double measured = stored_latency_correction() * 44100 / 1e6;
    // Longer than the output stays open when idle: the round trip measured holds for takes
    // recorded later.
    snooze(3500000);

    const Alignment after = steady_take(program);
    ASSERT_TRUE(after.steady) << after;
    std::printf("uncorrected %s; measured %.1f frames; corrected %s\n",
                testing::PrintToString(before.lag).c_str(), measured,
                testing::PrintToString(after.lag).c_str());
    EXPECT_NEAR(double(before.lag), measured, kMillisecond) << before;
    EXPECT_NEAR(double(after.lag), 0, kMillisecond) << after;
    std::filesystem::remove(user_settings_path(true));
}

// A sound server that holds the output's stream back (here: its sink suspended) plays nothing
// of the take; the take that is stopped meanwhile says so, and leaves neither clip nor file.
TEST(RecordHereThroughPulseAudio, TakeStoppedBeforeTheOutputPlaysSaysSo)
{
    const char* server = std::getenv("DOLMETS_TEST_PULSE_SERVER");
    if (server == nullptr || *server == '\0')
        GTEST_SKIP() << "DOLMETS_TEST_PULSE_SERVER is not set: run the tests through "
                        "scripts/with-test-services.sh to have a PulseAudio server";
    PrivateSink sink(server);
    ASSERT_TRUE(sink.ok) << "no null sink could be made";
    ASSERT_TRUE(sink.Suspend(true));
    {
        TakeProgram program("sdl", "sdl");
        program.Arrange(kInsertPoint, kInsertPoint, impulse_sample);
        BMessenger(program.window).SendMessage(MSG_RECORD_HERE);
        EXPECT_TRUE(wait_until([&] {
            bool playing = false;
            program.Locked([&] {
                playing = program.window->TakeRunning() && program.window->Player()->IsPlaying();
            });
            return playing;
        }));
        snooze(500000);
        BMessenger(program.window).SendMessage(MSG_STOP);
        EXPECT_TRUE(wait_until([&] {
            return program.StatusText().rfind("Nothing was recorded", 0) == 0;
        })) << program.StatusText();
        EXPECT_EQ(program.StatusText(), "Nothing was recorded: the sound output had not begun to "
                                        "play when the take was stopped");
        program.Locked([&] { EXPECT_EQ(program.window->CountTrackViews(), 1); });
        EXPECT_FALSE(std::filesystem::exists(program.Take(1)));
        EXPECT_TRUE(sink.Suspend(false)); // the program's streams close as usual
    }
}
