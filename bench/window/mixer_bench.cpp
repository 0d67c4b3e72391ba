// The audio callback with the mixer: eight tracks of a 10 s clip from memory mixed by the
// player's callback in buffers of 512 frames, with every track at unity (added straight in),
// at -6 dB and a pan (through the track's own sum), and ramping (the gain changed before every
// buffer), and the master gain at 0 dB or -3 dB. The counter is how many clips one core mixes
// in real time, as bench_clip's delivery benchmarks count them.

#include "bench/window/memorytracks.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int32 kTracks = 8;
constexpr int32 kRate = 44100;
constexpr size_t kFrames = 512;

enum Mode { kUnity, kGainAndPan, kRamping };

void mix(benchmark::State& state, Mode mode, float master_db)
{
    auto* window = new DolmetsWindow(520, 350, 0, nullptr);
    DolmetsPlayer* player = window->Player();
    const std::vector<TrackView*> tracks = add_memory_tracks(window, kTracks);
    {
        BAutolock lock(window);
        for (TrackView* track : tracks)
            if (mode != kUnity)
                track->SetMix({-6, 0.3f, false, false});
        window->UpdateMixGains();
        window->SetMasterGainDb(master_db);
    }
    const auto start = [&] {
        BAutolock lock(window);
        for (TrackView* track : tracks)
            player->PlayAll(track);
    };
    start();
    media_raw_audio_format format{};
    format.frame_rate = kRate;
    format.channel_count = 2;
    format.format = media_raw_audio_format::B_AUDIO_FLOAT;
    std::vector<float> buffer(2 * kFrames);
    int64 frames = 0;
    bool low = false;
    for (auto _ : state) {
        if (mode == kRamping) {
            low = !low;
            for (TrackView* track : tracks)
                track->SetSoundingGain(low ? StereoGain{0.25f, 0.5f} : StereoGain{0.5f, 0.25f});
        }
        DolmetsPlayer::BufferProc(player, buffer.data(), buffer.size() * sizeof(float), format);
        benchmark::ClobberMemory();
        frames += kFrames;
        if (player->CountViews() == 0) {
            state.PauseTiming();
            start();
            state.ResumeTiming();
        }
    }
    state.counters["clips_per_core"] =
        benchmark::Counter(double(frames) * kTracks / kRate, benchmark::Counter::kIsRate);
    window->Lock();
    window->StopPlayingAll();
    window->Quit();
}

void BM_CallbackUnity(benchmark::State& state) { mix(state, kUnity, 0); }
void BM_CallbackGainAndPan(benchmark::State& state) { mix(state, kGainAndPan, 0); }
void BM_CallbackRamping(benchmark::State& state) { mix(state, kRamping, 0); }
void BM_CallbackGainAndMaster(benchmark::State& state) { mix(state, kGainAndPan, -3); }

} // namespace

BENCHMARK(BM_CallbackUnity);
BENCHMARK(BM_CallbackGainAndPan);
BENCHMARK(BM_CallbackRamping);
BENCHMARK(BM_CallbackGainAndMaster);
BENCHMARK_MAIN();
