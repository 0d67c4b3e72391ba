// The end of every sound callback: the mix limited to full scale while its peaks and clipped
// samples are measured for the master meter, beside the plain clamp alone as the yardstick.
// Buffers of 512 and 4096 stereo frames of a mix that partly passes full scale, copied afresh
// before each pass in both (the copy's time is in both figures).

#include "playback/mixpeaks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<float> loud_mix(size_t frames)
{
    std::vector<float> mix(2 * frames);
    for (size_t i = 0; i < mix.size(); i++)
        mix[i] = float(1.3 * std::sin(double(i) * 0.013));
    return mix;
}

void BM_ClampOnly(benchmark::State& state)
{
    const std::vector<float> source = loud_mix(size_t(state.range(0)));
    std::vector<float> buffer = source;
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buffer.begin());
        for (float& v : buffer)
            v = std::clamp(v, -1.0f, 1.0f);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ClampAndMeasure(benchmark::State& state)
{
    const std::vector<float> source = loud_mix(size_t(state.range(0)));
    std::vector<float> buffer = source;
    MasterPeaks peaks;
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), buffer.begin());
        uint64 over = 0;
        const StereoPeak peak = clamp_and_measure(buffer.data(), size_t(state.range(0)), &over);
        peaks.Note(peak, over);
        benchmark::DoNotOptimize(buffer.data());
    }
    benchmark::DoNotOptimize(peaks.Take());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ClampOnly)->Arg(512)->Arg(4096);
BENCHMARK(BM_ClampAndMeasure)->Arg(512)->Arg(4096);
BENCHMARK_MAIN();
