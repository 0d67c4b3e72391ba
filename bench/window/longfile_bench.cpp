// A 3-hour 16-bit stereo WAV (1.9 GB, in the page cache) through the program, each figure
// beside its yardstick measured in the same run:
// - open: to the drawn window and to the complete peak picture, with the picture cache
//   emptied, beside one plain read of the file (bandwidth share); reopened from the cache;
//   the resident memory the open added;
// - draw: a full redraw of the window showing the whole file, beside a display frame;
// - play: the last seconds of the file shown and played with the null driver, the time to
//   sound, the dropouts;
// - mix down: dolmets-render of the file beside a plain copy of it, its peak resident
//   memory, and whether the mix's last mebibyte equals the file's (no 32-bit position
//   overflow anywhere on the way).
// The file is made once in $TMPDIR/dolmets-bench-long and kept.

#include "bench/window/openwindow.h"
#include "clip/dolmet.h"
#include "platform/storage/Entry.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int64_t kFrames = int64_t(kRate) * 3 * 3600;
constexpr int64_t kDataBytes = kFrames * 4;
constexpr int64_t kHeaderBytes = 44;
constexpr double kFrameSeconds = 1.0 / 60;

using Clock = BenchClock;

std::string work_dir() { return bench_work_dir("dolmets-bench-long"); }

std::string input_path() { return work_dir() + "/3h.wav"; }

void put32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        at[i] = uint8_t(v >> (8 * i));
}

// The 3-hour file, unless one of the right size is there; false when it cannot be written.
bool make_input()
{
    std::filesystem::create_directories(work_dir());
    struct stat st{};
    if (stat(input_path().c_str(), &st) == 0 && st.st_size == kHeaderBytes + kDataBytes)
        return true;
    uint8_t header[kHeaderBytes] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    put32(header + 4, uint32_t(36 + kDataBytes));
    put32(header + 24, kRate);
    put32(header + 28, kRate * 4);
    put32(header + 40, uint32_t(kDataBytes));
    const int fd = open(input_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    bool ok = write(fd, header, sizeof header) == ssize_t(sizeof header);
    // A tone whose level changes every block, so that the end differs from the start.
    std::vector<int16_t> block(1 << 20);
    for (int64_t done = 0, n = 0; ok && done < kDataBytes; n++) {
        for (size_t i = 0; i < block.size(); i += 2) {
            const double t = double(i / 2) / kRate;
            const double level = 2000 + double(n % 97) * 150;
            block[i] = int16_t(level * std::sin(2 * M_PI * 220 * t));
            block[i + 1] = int16_t(level * std::sin(2 * M_PI * 330 * t));
        }
        const size_t bytes = size_t(std::min<int64_t>(kDataBytes - done, int64_t(block.size() * 2)));
        ok = write(fd, block.data(), bytes) == ssize_t(bytes);
        done += int64_t(bytes);
    }
    return close(fd) == 0 && ok;
}

long resident_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

OpenedWindow open_file()
{
    return open_timed([] {
        BEntry entry(input_path().c_str());
        return new DolmetsWindow(1000, 300, 0, &entry);
    });
}

bool prepared(benchmark::State& state)
{
    if (!make_input()) {
        state.SkipWithError("the 3-hour file could not be made");
        return false;
    }
    return true;
}

void BM_LongFileOpen(benchmark::State& state)
{
    if (!prepared(state))
        return;
    double read_total = 0, drawn_total = 0, peaks_total = 0, reopen_total = 0;
    long added = 0;
    for (auto _ : state) {
        read_total += plain_read({input_path()});
        empty_peak_cache(work_dir());
        const long before = resident_kib();
        OpenedWindow first = open_file();
        added = std::max(added, resident_kib() - before);
        close_window(first.window);
        OpenedWindow again = open_file();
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
    state.counters["bandwidth_share"] = read_total / peaks_total;
    state.counters["open_added_rss_MiB"] = double(added) / 1024;
}
BENCHMARK(BM_LongFileOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LongFileDraw(benchmark::State& state)
{
    if (!prepared(state))
        return;
    OpenedWindow o = open_file();
    double worst = 0;
    for (auto _ : state) {
        BAutolock lock(o.window);
        const auto start = BenchClock::now();
        o.window->GetTrackView(0)->Lane()->Invalidate();
        o.window->UpdateIfNeeded();
        const double seconds = since(start);
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    close_window(o.window);
    state.counters["worst_ms"] = worst * 1000;
    state.counters["frame_ms"] = kFrameSeconds * 1000;
}
BENCHMARK(BM_LongFileDraw)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LongFilePlayEnd(benchmark::State& state)
{
    if (!prepared(state))
        return;
    OpenedWindow o = open_file();
    uint32 dropouts = 0;
    double worst = 0;
    for (auto _ : state) {
        {
            BAutolock lock(o.window);
            o.window->SetVisibleTime(10);
            o.window->ScrollBarMoved(float(kFrames / kRate - 5) * 1000); // the last 5 s
            leftmax.store(0);
        }
        const auto start = BenchClock::now();
        {
            BAutolock lock(o.window);
            o.window->PlayDisplay(o.window->GetTrackView(0));
        }
        while (leftmax.load() == 0 && since(start) < 5)
            std::this_thread::yield();
        const double to_sound = since(start);
        std::this_thread::sleep_for(std::chrono::seconds(3));
        BAutolock lock(o.window);
        dropouts += o.window->Player()->Dropouts();
        o.window->StopPlayingAll();
        worst = std::max(worst, to_sound);
        state.SetIterationTime(to_sound);
    }
    close_window(o.window);
    state.counters["worst_to_sound_ms"] = worst * 1000;
    state.counters["dropouts"] = dropouts;
}
BENCHMARK(BM_LongFilePlayEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The last n bytes of a file.
std::vector<char> tail_of(const std::string& path, size_t n)
{
    std::vector<char> bytes(n);
    std::ifstream file(path, std::ios::binary);
    file.seekg(-std::streamoff(n), std::ios::end);
    file.read(bytes.data(), std::streamsize(n));
    bytes.resize(size_t(file.gcount()));
    return bytes;
}

void BM_LongFileMixdown(benchmark::State& state)
{
    if (!prepared(state))
        return;
    const std::string out = work_dir() + "/mix.wav";
    const std::string copy = work_dir() + "/copy.wav";
    double ours_total = 0, copy_total = 0;
    long rss = 0;
    bool tail_equal = true;
    for (auto _ : state) {
        const ProgramRun c = run_program({"cp", input_path(), copy});
        const ProgramRun m = run_program({DOLMETS_RENDER, "-o", out, input_path()});
        if (m.seconds < 0 || c.seconds < 0) {
            state.SkipWithError("the mix-down failed");
            return;
        }
        state.SetIterationTime(m.seconds);
        ours_total += m.seconds;
        copy_total += c.seconds;
        rss = std::max(rss, m.max_rss_kib);
        tail_equal = tail_equal && tail_of(out, 1 << 20) == tail_of(input_path(), 1 << 20);
    }
    std::filesystem::remove(out);
    std::filesystem::remove(copy);
    const double n = double(state.iterations());
    state.counters["render_s"] = ours_total / n;
    state.counters["copy_s"] = copy_total / n;
    state.counters["render_over_copy"] = ours_total / copy_total;
    state.counters["peak_rss_MiB"] = double(rss) / 1024;
    state.counters["tail_equal"] = tail_equal ? 1 : 0;
}
BENCHMARK(BM_LongFileMixdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    setenv("DOLMETS_VIDEO", "headless", 1);
    setenv("DOLMETS_AUDIO_OUT", "null", 1);
    empty_peak_cache(work_dir());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
