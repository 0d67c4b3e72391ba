// The master meter of the control panel: its levels, holds and clip lamp moved on by hand,
// then real mixes played through the file audio driver and the meter read, looked at and
// clicked on the headless display.

#include "tests/tracks/tempdir.h"
#include "tests/window/support.h"

#include "app/codes.h"
#include "platform/interface/HeadlessTesting.h"
#include "playback/mixpeaks.h"
#include "playback/player.h"
#include "tracks/trackview.h"
#include "window/controlview.h"
#include "window/mastermeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

float db(float linear) { return 20 * std::log10(linear); }

bool same_color(rgb_color a, rgb_color b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

// Levels fall at their rate from the last peak; a hold stays at the highest peak for its time,
// whatever lower peaks come, then falls; nothing goes below the floor.
TEST(MasterMeter, LevelsFallAndHoldsStayThenFall)
{
    MasterPeaks peaks;
    MasterMeter meter(BRect(0, 0, 91, 12));
    meter.SetSource(&peaks);
    const bigtime_t t0 = 50000000;
    meter.Update(t0);
    const float half = db(0.5f);
    struct Expect {
        float peak;
        bigtime_t after;
        float level, hold;
        const char* why;
    };
    const Expect expects[] = {
        {0.5f, 100000, half, half, "a peak sets level and hold"},
        {0, 600000, half - 12, half, "the level falls 12 dB in 0.5 s; the hold stays"},
        {0.25f, 700000, db(0.25f), half, "a lower peak above the fallen level lifts it only"},
        {0, 1600000, db(0.25f) - 21.6f, half, "at 1.5 s after its peak the hold is still there"},
        {0, 2100000, db(0.25f) - 33.6f, half - 12, "then it falls at the level's rate"},
        {0, 4000000, MasterMeter::kFloorDb, MasterMeter::kFloorDb, "both stop at the floor"},
    };
    for (const Expect& e : expects) {
        SCOPED_TRACE(e.why);
        if (e.peak > 0)
            peaks.Note({e.peak, e.peak / 2}, 0);
        meter.Update(t0 + e.after);
        EXPECT_NEAR(meter.LevelDb(0), e.level, 1e-3);
        EXPECT_NEAR(meter.HoldDb(0), e.hold, 1e-3);
        EXPECT_GE(meter.LevelDb(1), MasterMeter::kFloorDb);
        EXPECT_LE(meter.LevelDb(1), std::max(e.level + db(0.5f), float(MasterMeter::kFloorDb)) + 1e-3f);
    }
}

// The lamp lights when samples were clipped since it was last put out, and only then.
TEST(MasterMeter, ClipLampLightsUntilPutOut)
{
    MasterPeaks peaks;
    peaks.Note({1.5f, 0}, 7); // before the meter looked: not its clipping
    MasterMeter meter(BRect(0, 0, 91, 12));
    meter.SetSource(&peaks);
    bigtime_t now = 1000000;
    const auto step = [&] {
        now += 100000;
        meter.Update(now);
        return meter.ClipLit();
    };
    EXPECT_FALSE(step());
    peaks.Note({0.9f, 0.9f}, 0);
    EXPECT_FALSE(step()) << "a loud mix that stays within full scale";
    peaks.Note({1.25f, 0.5f}, 3);
    EXPECT_TRUE(step());
    EXPECT_GT(meter.HoldDb(0), 0) << "the peak beyond full scale is kept";
    EXPECT_TRUE(step()) << "the lamp stays lit while nothing more clips";
    meter.ResetClip();
    EXPECT_FALSE(meter.ClipLit());
    EXPECT_FALSE(step());
    peaks.Note({0.5f, 1.01f}, 1);
    EXPECT_TRUE(step());
}

namespace {

// A mix of tracks played from a real window through the file audio driver.
struct MixCase {
    std::vector<float> tracks; // each track's left sample; its right one is a quarter of it
    float master_db;
    bool clips;
};

class MeterPlayback : public testing::TestWithParam<MixCase> {
protected:
    void SetUp() override
    {
        card = dir.Path("card.wav");
        setenv("DOLMETS_AUDIO_OUT", ("file:" + card).c_str(), 1);
    }
    void TearDown() override { setenv("DOLMETS_AUDIO_OUT", "null", 1); }

    TempDir dir;
    std::string card;
};

constexpr int32 kFrames = 44100;

// Window coordinates of a point of the meter.
BPoint in_window(const WindowRun& run, BPoint meter_point)
{
    BPoint p;
    run.Locked([&] {
        p = run.window->Controls()->MasterLevel()->ConvertToScreen(meter_point) -
            run.window->Frame().LeftTop();
    });
    return p;
}

rgb_color pixel(const WindowRun& run, BPoint meter_point)
{
    const BPoint p = in_window(run, meter_point);
    return headless_pixel(run.window, int32(p.x), int32(p.y));
}

} // namespace

TEST_P(MeterPlayback, ShowsThePeakOfTheMixAndWhetherItClipped)
{
    const MixCase& c = GetParam();
    float sum = 0;
    for (float v : c.tracks)
        sum += v;
    const float gain = std::pow(10.0f, c.master_db / 20);
    const float left_db = db(std::fabs(sum) * gain), right_db = db(std::fabs(sum) / 4 * gain);

    auto run = std::make_unique<WindowRun>();
    MasterMeter* meter = nullptr;
    run->Locked([&] {
        for (float v : c.tracks) {
            TrackView* track = run->window->AddTrackView();
            const int16 s = int16(v * 32768);
            add_memory_clip(track, make_samples(kFrames, 2, [&](int32, int32 ch) {
                                return int16(ch == 0 ? s : s / 4);
                            }), 2);
        }
        run->window->CalcTotalTime();
        run->window->SetMasterGainDb(c.master_db);
        meter = run->window->Controls()->MasterLevel();
    });
    run->Sync();
    run->Post(MSG_PLAY_ALL);

    // While it plays the holds are at the mix's peaks, drawn where the level reaches them.
    BRect left_bar, right_bar;
    float hold_x[2] = {0, 0};
    run->Locked([&] {
        left_bar = meter->BarFrame(0);
        right_bar = meter->BarFrame(1);
    });
    EXPECT_TRUE(wait_until([&] {
        float hold[2];
        run->Locked([&] {
            hold[0] = meter->HoldDb(0);
            hold[1] = meter->HoldDb(1);
            hold_x[0] = meter->LevelX(hold[0]);
            hold_x[1] = meter->LevelX(hold[1]);
        });
        return std::fabs(hold[0] - left_db) < 0.01f && std::fabs(hold[1] - right_db) < 0.01f &&
               same_color(pixel(*run, BPoint(hold_x[0], left_bar.top + 2)), MasterMeter::kHoldColor) &&
               same_color(pixel(*run, BPoint(hold_x[1], right_bar.top + 2)), MasterMeter::kHoldColor);
    })) << "left " << left_db << " dB, right " << right_db << " dB";
    EXPECT_TRUE(same_color(pixel(*run, BPoint(left_bar.left, left_bar.top)), MasterMeter::kLowColor));
    if (hold_x[0] < left_bar.right) {
        EXPECT_TRUE(same_color(pixel(*run, BPoint(hold_x[0] + 1, left_bar.bottom)),
                               MasterMeter::kGrooveColor))
            << "the level never passes its hold";
    }

    EXPECT_TRUE(wait_until([&] { return run->window->log.Count(MSG_STOP) >= 1; }));
    EXPECT_TRUE(wait_until([&] {
        bool playing = true;
        run->Locked([&] { playing = run->window->Player()->IsPlaying(); });
        return !playing;
    }));
    uint64 clipped = 0;
    BRect lamp;
    run->Locked([&] {
        clipped = run->window->Player()->Peaks().Clipped();
        lamp = meter->LampFrame();
    });
    // Only the left channel goes beyond full scale, on every frame.
    EXPECT_EQ(clipped, c.clips ? uint64(kFrames) : 0u);
    const BPoint lamp_centre((lamp.left + lamp.right) / 2, (lamp.top + lamp.bottom) / 2);
    const rgb_color lamp_color = c.clips ? MasterMeter::kLampLitColor : MasterMeter::kLampDarkColor;
    EXPECT_TRUE(wait_until([&] { return same_color(pixel(*run, lamp_centre), lamp_color); }));

    if (c.clips) {
        // A click beside the lamp leaves it lit; one on it puts it out.
        headless_click(run->window, in_window(*run, BPoint(left_bar.left + 4, left_bar.top + 2)));
        run->Sync();
        bool lit = false;
        run->Locked([&] { lit = meter->ClipLit(); });
        EXPECT_TRUE(lit);
        headless_click(run->window, in_window(*run, lamp_centre));
        run->Sync();
        run->Locked([&] { lit = meter->ClipLit(); });
        EXPECT_FALSE(lit);
        EXPECT_TRUE(same_color(pixel(*run, lamp_centre), MasterMeter::kLampDarkColor));
    }
    run.reset();

    // The card heard the clamped mix: full scale where the meter read beyond it.
    const std::vector<float> heard = read_float_wav(card);
    float loudest = 0;
    for (size_t i = 0; i < heard.size(); i += 2)
        loudest = std::max(loudest, std::fabs(heard[i]));
    EXPECT_NEAR(db(loudest), std::min(left_db, 0.0f), 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Mixes, MeterPlayback,
                         testing::Values(MixCase{{0.5f}, 0, false},
                                         MixCase{{0.5f, 0.375f}, 0, false},
                                         MixCase{{0.875f, 0.875f}, 0, true},
                                         MixCase{{0.75f}, 6, true},
                                         MixCase{{0.75f}, -12, false},
                                         MixCase{{-0.625f, -0.5f}, 0, true}));
