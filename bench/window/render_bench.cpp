// The mix-down beside its yardsticks, program by program in one run: dolmets-render, the tight
// loop bench_mix_loop (read, sum, convert, write; nothing else) and `sox -m -v 1`, on 8 tracks
// of 90 s and 32 tracks of 5 minutes (16-bit stereo WAV), with the peak resident memory of
// dolmets-render. Each counter is the mean of the iterations; the ratios compare the same
// iterations. The inputs are made once with sox in $TMPDIR/dolmets-bench-render and kept.

#include "bench/window/benchsupport.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string work_dir() { return bench_work_dir("dolmets-bench-render"); }

std::vector<std::string> inputs(int tracks, int seconds)
{
    std::vector<std::string> files;
    const std::string dir = work_dir();
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < tracks; i++) {
        const std::string path =
            dir + "/s" + std::to_string(seconds) + "-" + std::to_string(i + 1) + ".wav";
        struct stat st{};
        if (stat(path.c_str(), &st) != 0 || st.st_size < off_t(seconds) * 44100 * 4) {
            const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " +
                                     std::to_string(seconds) + " sine " +
                                     std::to_string(110 + 55 * i) + " vol 0.1 2>/dev/null";
            if (std::system(make.c_str()) != 0)
                return {};
        }
        files.push_back(path);
    }
    return files;
}

void BM_Mixdown(benchmark::State& state)
{
    const int tracks = int(state.range(0));
    const int seconds = int(state.range(1));
    const std::vector<std::string> files = inputs(tracks, seconds);
    if (files.empty()) {
        state.SkipWithError("sox could not make the inputs");
        return;
    }
    const std::string out = work_dir() + "/out.aiff";
    std::vector<std::string> ours = {DOLMETS_RENDER, "-o", out};
    std::vector<std::string> loop = {MIX_LOOP, out};
    std::vector<std::string> sox = {"sox", "-m"};
    for (const std::string& f : files) {
        ours.push_back(f);
        loop.push_back(f);
        sox.insert(sox.end(), {"-v", "1", f});
    }
    sox.insert(sox.end(), {"-b", "16", out});
    run_program(loop); // the inputs into the page cache
    double ours_total = 0, loop_total = 0, sox_total = 0;
    long rss = 0;
    for (auto _ : state) {
        const ProgramRun l = run_program(loop);
        const ProgramRun a = run_program(ours);
        const ProgramRun s = run_program(sox);
        if (a.seconds < 0 || l.seconds < 0 || s.seconds < 0) {
            state.SkipWithError("a mix failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours_total += a.seconds;
        loop_total += l.seconds;
        sox_total += s.seconds;
        rss = std::max(rss, a.max_rss_kib);
    }
    const double n = double(state.iterations());
    state.counters["dolmets_s"] = ours_total / n;
    state.counters["loop_s"] = loop_total / n;
    state.counters["sox_s"] = sox_total / n;
    state.counters["dolmets_over_loop"] = ours_total / loop_total;
    state.counters["sox_over_dolmets"] = sox_total / ours_total;
    state.counters["peak_rss_MiB"] = double(rss) / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * tracks * seconds * 44100 * 4);
}
BENCHMARK(BM_Mixdown)
    ->ArgNames({"tracks", "seconds"})
    ->Args({8, 90})
    ->Args({32, 300})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

BENCHMARK_MAIN();
