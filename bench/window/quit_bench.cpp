// Time from a quit request (SIGTERM, which quits as "Quit" does) to the end of the program,
// with one document window holding a track, headless; with the null audio driver and with
// the sdl driver (a sound server where PULSE_SERVER names one, else its real-time fallback).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

std::string scratch()
{
    static const std::string dir = [] {
        char name[] = "/tmp/dolmets-quit-bench.XXXXXX";
        const char* made = mkdtemp(name);
        const std::string path = made ? made : "/tmp";
        std::system(("sox -n -r 44100 -c 2 -b 16 " + path + "/tone.wav synth 5 sine 440").c_str());
        return path;
    }();
    return dir;
}

// Starts the program on the tone, waits until it has surely opened its window, asks it to
// quit and answers the seconds until it has ended (negative when it could not be started).
double quit_seconds(const char* audio_driver)
{
    const std::string dir = scratch();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DOLMETS_VIDEO", "headless", 1);
        setenv("DOLMETS_AUDIO_OUT", audio_driver, 1);
        setenv("DOLMETS_AUDIO_IN", "null", 1);
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1); // an instance of its own
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        const std::string tone = dir + "/tone.wav";
        execl(DOLMETS_PROGRAM, DOLMETS_PROGRAM, tone.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto start = std::chrono::steady_clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Quit(benchmark::State& state, const char* audio_driver)
{
    for (auto _ : state) {
        const double seconds = quit_seconds(audio_driver);
        if (seconds < 0) {
            state.SkipWithError("the program could not be started");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK_CAPTURE(BM_Quit, null, "null")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Quit, sdl, "sdl")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
