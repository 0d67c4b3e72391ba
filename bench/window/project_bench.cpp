// A project of 200 tracks × 10 clips (2 s each, 16-bit stereo WAV, in the page cache), each
// figure beside its yardstick measured in the same run:
// - open: from LoadProject to the drawn window and to every peak picture ready, first with an
//   empty picture cache, then reopened from it; beside one plain read of all the files;
// - Play all with the null driver: the process's CPU per output buffer and as a share of one
//   core, beside the window idle over the same time, and the dropouts;
// - redraw after a scroll step and after a zoom step (mean, median and worst), beside one
//   display frame (16.7 ms).
// It runs headless; DOLMETS_VIDEO=sdl with a display times the same through the sdl driver's
// present (no event pump runs here, so nothing is shown).
// The inputs are made once in $TMPDIR/dolmets-bench-project and kept.

#include "bench/window/openwindow.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "window/projectfile.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kTracks = 200;
constexpr int kClips = 10;
constexpr int kClipSeconds = 2;
constexpr float kClipSpacing = 2.5f; // seconds from one clip's start to the next one's
constexpr int kRate = 44100;
constexpr double kFrameSeconds = 1.0 / 60;

using Clock = BenchClock;

std::string work_dir() { return bench_work_dir("dolmets-bench-project"); }

void put16(std::vector<uint8_t>& out, uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// A 16-bit stereo sine; false when it cannot be written.
bool write_wav(const std::string& path, double frequency)
{
    const uint32_t frames = kClipSeconds * kRate;
    std::vector<uint8_t> bytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(bytes, 36 + frames * 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(bytes, 16);
    put16(bytes, 1);
    put16(bytes, 2);
    put32(bytes, kRate);
    put32(bytes, kRate * 4);
    put16(bytes, 4);
    put16(bytes, 16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(bytes, frames * 4);
    for (uint32_t f = 0; f < frames; f++) {
        const auto v = uint16_t(int16_t(3000 * std::sin(2 * M_PI * frequency * f / kRate)));
        put16(bytes, v);
        put16(bytes, v);
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

struct Project {
    std::string path; // empty when it could not be made
    std::vector<std::string> files;
};

const Project& project()
{
    static Project made = [] {
        Project p;
        const std::string dir = work_dir();
        std::filesystem::create_directories(dir);
        std::string text = std::string(proj_header) + header;
        const uintmax_t size = 44 + uintmax_t(kClipSeconds) * kRate * 4;
        for (int t = 0; t < kTracks; t++) {
            for (int c = 0; c < kClips; c++) {
                const std::string file = dir + "/t" + std::to_string(t) + "-" + std::to_string(c) + ".wav";
                std::error_code error;
                if (std::filesystem::file_size(file, error) != size &&
                    !write_wav(file, 110 + 3 * (t * kClips + c)))
                    return Project{};
                p.files.push_back(file);
                text += format_project_line(t, float(c) * kClipSpacing, file.c_str());
            }
        }
        p.path = dir + "/big.dolmets";
        FILE* file = std::fopen(p.path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            if (file != nullptr)
                std::fclose(file);
            return Project{};
        }
        std::fclose(file);
        return p;
    }();
    return made;
}

OpenedWindow open_project()
{
    return open_timed([] {
        auto* window = new DolmetsWindow(1000, 700, 0, nullptr);
        BEntry entry(project().path.c_str());
        window->LoadProject(&entry);
        return window;
    });
}

void BM_OpenProject(benchmark::State& state)
{
    if (project().path.empty()) {
        state.SkipWithError("the project's files could not be made");
        return;
    }
    double read_total = 0, drawn_total = 0, peaks_total = 0, reopen_total = 0;
    for (auto _ : state) {
        read_total += plain_read(project().files);
        empty_peak_cache(work_dir());
        OpenedWindow first = open_project();
        close_window(first.window);
        OpenedWindow again = open_project();
        close_window(again.window);
        state.SetIterationTime(first.peaks);
        drawn_total += first.drawn;
        peaks_total += first.peaks;
        reopen_total += again.peaks;
    }
    const double n = double(state.iterations());
    state.counters["drawn_s"] = drawn_total / n;
    state.counters["peaks_s"] = peaks_total / n;
    state.counters["reopen_peaks_s"] = reopen_total / n;
    state.counters["plain_read_s"] = read_total / n;
    state.counters["peaks_over_read"] = peaks_total / read_total;
    state.SetLabel("200 tracks x 10 clips of 2 s");
}
BENCHMARK(BM_OpenProject)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

double cpu_seconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds the process spends per wall second over the given time.
double core_share(double seconds)
{
    const double cpu = cpu_seconds();
    const auto start = BenchClock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    return (cpu_seconds() - cpu) / since(start);
}

void BM_PlayAll(benchmark::State& state)
{
    if (project().path.empty()) {
        state.SkipWithError("the project's files could not be made");
        return;
    }
    constexpr double kMeasured = 4; // seconds within the project's 24.5
    constexpr double kBufferSeconds = 1024.0 / kRate; // the null driver's buffer
    OpenedWindow o = open_project();
    double idle = 0, playing = 0;
    uint32 dropouts = 0;
    for (auto _ : state) {
        idle += core_share(kMeasured);
        {
            BAutolock lock(o.window);
            o.window->PlayGrandMix();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the first streams start
        playing += core_share(kMeasured);
        BAutolock lock(o.window);
        dropouts += o.window->Player()->Dropouts();
        o.window->StopPlayingAll();
        state.SetIterationTime(kMeasured);
    }
    close_window(o.window);
    const double n = double(state.iterations());
    state.counters["play_core_share"] = playing / n;
    state.counters["idle_core_share"] = idle / n;
    state.counters["cpu_per_buffer_us"] = playing / n * kBufferSeconds * 1e6;
    state.counters["buffer_us"] = kBufferSeconds * 1e6;
    state.counters["dropouts"] = dropouts;
    state.SetLabel("200 tracks playing, null driver");
}
BENCHMARK(BM_PlayAll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One view change and the update pass it causes, run with the window locked on this thread.
void redraw(benchmark::State& state, const std::function<void(DolmetsWindow*, int64_t)>& change)
{
    if (project().path.empty()) {
        state.SkipWithError("the project's files could not be made");
        return;
    }
    OpenedWindow o = open_project();
    double worst = 0;
    std::vector<double> times;
    int64_t step = 0;
    for (auto _ : state) {
        BAutolock lock(o.window);
        const auto start = BenchClock::now();
        change(o.window, step++);
        o.window->UpdateIfNeeded();
        const double seconds = since(start);
        worst = std::max(worst, seconds);
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    close_window(o.window);
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2] * 1000;
    state.counters["worst_ms"] = worst * 1000;
    state.counters["frame_ms"] = kFrameSeconds * 1000;
}

void BM_RedrawScroll(benchmark::State& state)
{
    redraw(state, [](DolmetsWindow* window, int64_t step) {
        window->ScrollBarMoved(float(step % 8 + 1) * 1000); // milliseconds; never the opening 0
    });
}
BENCHMARK(BM_RedrawScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_RedrawZoom(benchmark::State& state)
{
    redraw(state, [](DolmetsWindow* window, int64_t step) {
        if (step % 2 == 0)
            window->ZoomIn();
        else
            window->ZoomOut();
    });
}
BENCHMARK(BM_RedrawZoom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    setenv("DOLMETS_VIDEO", "headless", 0);
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    empty_peak_cache(work_dir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
