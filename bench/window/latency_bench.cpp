// Time from the play command to the first buffer with sound, with the null audio driver: a
// clip in memory and a clip streamed from its file. "With sound" is seen through the
// process-wide peak level that every clip raises as it mixes.

#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Plays the window's first track until the first sound; the seconds that took.
double time_to_sound(DolmetsWindow* window)
{
    window->Lock();
    leftmax.store(0);
    TrackView* track = window->GetTrackView(0);
    const auto start = std::chrono::steady_clock::now();
    window->PlayAll(track);
    window->Unlock();
    while (leftmax.load() == 0)
        std::this_thread::yield();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    window->Lock();
    window->StopPlayingAll();
    window->Unlock();
    return seconds;
}

void run(benchmark::State& state, DolmetsWindow* window)
{
    double worst = 0;
    for (auto _ : state) {
        const double s = time_to_sound(window);
        worst = std::max(worst, s);
        state.SetIterationTime(s);
    }
    state.counters["worst_ms"] = worst * 1000;
    window->Lock();
    window->Quit();
}

void BM_PlayToSoundMemory(benchmark::State& state)
{
    auto* window = new DolmetsWindow(520, 350, 0, nullptr);
    {
        BAutolock lock(window);
        TrackView* track = window->AddTrackView();
        const long frames = 44100;
        auto* data = new int8[size_t(frames) * 4];
        for (long i = 0; i < frames * 2; i++)
            reinterpret_cast<int16*>(data)[i] = 8000;
        track->AddDolmetAtPos(-1, data, frames * 4, frames, 2, 2, 44100);
    }
    run(state, window);
}
BENCHMARK(BM_PlayToSoundMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_PlayToSoundStreamed(benchmark::State& state)
{
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/dolmets-bench-stream.wav";
    if (std::system(("sox -n -r 44100 -c 2 -b 16 '" + path + "' synth 30 sine 440 vol 0.3").c_str()) != 0) {
        state.SkipWithError("sox could not make the input");
        return;
    }
    auto* window = new DolmetsWindow(520, 350, 0, nullptr);
    {
        BAutolock lock(window);
        BEntry entry(path.c_str());
        window->AddTrack(&entry);
    }
    run(state, window);
}
BENCHMARK(BM_PlayToSoundStreamed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    setenv("DOLMETS_VIDEO", "headless", 1);
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
