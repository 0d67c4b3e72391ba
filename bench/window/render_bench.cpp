// dolmets-render beside sox mixing the same eight 5-minute 16-bit stereo WAV files, pair by
// pair in one run, with the peak resident memory of dolmets-render. The inputs are made once
// with sox in $TMPDIR/dolmets-bench-render and kept for later runs.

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

constexpr int kTracks = 8;
constexpr int kSeconds = 300;

std::string work_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/dolmets-bench-render";
}

std::vector<std::string> inputs()
{
    std::vector<std::string> files;
    const std::string dir = work_dir();
    mkdir(dir.c_str(), 0755);
    for (int i = 0; i < kTracks; i++) {
        const std::string path = dir + "/f" + std::to_string(i + 1) + ".wav";
        struct stat st{};
        if (stat(path.c_str(), &st) != 0 || st.st_size < off_t(kSeconds) * 44100 * 4) {
            const std::string make = "sox -n -r 44100 -c 2 -b 16 '" + path + "' synth " +
                                     std::to_string(kSeconds) + " sine " +
                                     std::to_string(110 + 55 * i) + " vol 0.1 2>/dev/null";
            if (std::system(make.c_str()) != 0)
                return {};
        }
        files.push_back(path);
    }
    return files;
}

struct Run {
    double seconds = -1;
    long max_rss_kib = 0;
};

// Runs argv to its end; wall time and the child's peak resident set.
Run run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Run result;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.max_rss_kib = usage.ru_maxrss;
    }
    return result;
}

void BM_RenderBesideSox(benchmark::State& state)
{
    const std::vector<std::string> files = inputs();
    if (files.empty()) {
        state.SkipWithError("sox could not make the inputs");
        return;
    }
    const std::string out = work_dir() + "/out.aiff";
    std::vector<std::string> ours = {DOLMETS_RENDER, "-o", out};
    std::vector<std::string> sox = {"sox", "-m"};
    for (const std::string& f : files) {
        ours.push_back(f);
        sox.insert(sox.end(), {"-v", "1", f});
    }
    sox.insert(sox.end(), {"-b", "16", out});
    double ours_total = 0, sox_total = 0;
    long rss = 0;
    for (auto _ : state) {
        const Run a = run(ours);
        const Run b = run(sox);
        if (a.seconds < 0 || b.seconds < 0) {
            state.SkipWithError("a mix failed");
            return;
        }
        state.SetIterationTime(a.seconds);
        ours_total += a.seconds;
        sox_total += b.seconds;
        rss = std::max(rss, a.max_rss_kib);
    }
    state.counters["sox_s"] = sox_total / double(state.iterations());
    state.counters["dolmets_s"] = ours_total / double(state.iterations());
    state.counters["sox_over_dolmets"] = sox_total / ours_total;
    state.counters["peak_rss_MiB"] = double(rss) / 1024;
    state.SetBytesProcessed(int64_t(state.iterations()) * kTracks * kSeconds * 44100 * 4);
}
BENCHMARK(BM_RenderBesideSox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
