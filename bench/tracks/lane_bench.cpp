// Drawing costs of a lane 1200 pixels wide: a full redraw of a 60-minute clip from its peak
// picture, and the incremental paths (a range sweep step, a cursor move), which must stay
// well under a millisecond.

#include "clip/dolmet.h"
#include "platform/interface/Window.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// A window that never runs: the benchmark's thread holds its lock and runs the update pass.
class LaneBench
{
public:
    LaneBench()
        : window(new BWindow(BRect(0, 0, 1299, 139), "bench", B_TITLED_WINDOW, 0)),
          track(new TrackView(BRect(0, 0, 1297, 131), 0))
    {
        window->Lock();
        window->AddChild(track);
        lane = track->Lane();
        track->SetStartAndVisible(0, 3600);
        // 60 minutes of 16-bit stereo at 44100 Hz, drawn from a full peak picture.
        Dolmet* clip = lane->NewDolmet(0, nullptr);
        clip->SetSampleInfo(2, 2, 44100);
        clip->frames = 60 * 60 * 44100;
        const int32 points = Dolmet::kPeakPoints / 2;
        for (int32 p = 0; p < points; ++p) {
            const int16 level = int16(20000 * std::fabs(std::sin(p * 0.001)) + 1000);
            int16* point = clip->peaks + 4 * p;
            point[0] = int16(-level);
            point[1] = level;
            point[2] = int16(-level / 2);
            point[3] = int16(level / 2);
        }
        clip->peak_count = points;
        clip->CalcVisibleVars();
        window->UpdateIfNeeded();
    }
    ~LaneBench() { window->Quit(); }

    BWindow* window;
    TrackView* track;
    SampleView* lane = nullptr;
};

void BM_RedrawLongClipFromPeaks(benchmark::State& state)
{
    LaneBench bench;
    for (auto _ : state) {
        bench.lane->Invalidate();
        bench.window->UpdateIfNeeded();
    }
    state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_RedrawLongClipFromPeaks)->Unit(benchmark::kMillisecond);

void BM_RangeSweepStep(benchmark::State& state)
{
    LaneBench bench;
    bench.lane->AdjustRange(600, 900);
    float end = 900;
    for (auto _ : state) {
        end = end == 900 ? 903 : 900; // 900 s and 903 s end on neighbouring columns
        bench.lane->AdjustRange(600, end);
        bench.window->Flush();
    }
}
BENCHMARK(BM_RangeSweepStep)->Unit(benchmark::kMicrosecond);

void BM_CursorMove(benchmark::State& state)
{
    LaneBench bench;
    float x = 500;
    for (auto _ : state) {
        x = x == 500 ? 501 : 500;
        bench.lane->ShowCursorPos(x);
        bench.window->Flush();
    }
}
BENCHMARK(BM_CursorMove)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
