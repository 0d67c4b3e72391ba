// The record hook's cost per 4096-byte input buffer (it runs on the consumer's real-time
// thread), and the largest input rate this machine records into a file without drops.

#include "app/codes.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "recording/recorder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kChunk = 4096;
constexpr double kRealTimeRate = 44100.0 * 4; // bytes per second of 16-bit stereo

// Takes the recorder's messages and drops them, as an idle window would handle them.
class Sink : public BLooper {
public:
    Sink() : BLooper("bench sink") { Run(); }
    void MessageReceived(BMessage*) override {}
    void Stop()
    {
        Lock();
        Quit();
    }
};

struct Bench {
    Bench()
    {
        sink = new Sink;
        recorder = std::make_unique<DolmetsRecorder>(BMessenger(sink), BMessenger(sink));
        recorder->Init(); // the ring exists whether or not an input device does
        for (int32 k = 0; k < kChunk / 2; ++k)
            chunk[size_t(k)] = int16(k * 37);
    }
    ~Bench()
    {
        recorder.reset();
        sink->Stop();
    }
    void Feed()
    {
        DolmetsRecorder::adc_reader(recorder.get(), 0, chunk.data(), kChunk, format);
    }

    Sink* sink;
    std::unique_ptr<DolmetsRecorder> recorder;
    std::vector<int16> chunk = std::vector<int16>(kChunk / 2);
    media_raw_audio_format format{44100.0f, 2, B_AUDIO_SHORT, B_MEDIA_HOST_ENDIAN, kChunk};
};

std::string temp_path(const char* name)
{
    return "/tmp/dolmets-bench-" + std::to_string(getpid()) + "-" + name;
}

// Only the monitor: the hook while no recording runs.
void BM_RecordHookMonitorOnly(benchmark::State& state)
{
    Bench bench;
    for (auto _ : state)
        bench.Feed();
    state.SetBytesProcessed(int64(state.iterations()) * kChunk);
}
BENCHMARK(BM_RecordHookMonitorOnly);

// Recording into a file whose save thread keeps up (the data goes to /dev/null).
void BM_RecordHookRecording(benchmark::State& state)
{
    Bench bench;
    bench.recorder->OpenFile("/dev/null");
    int64 fed = 0;
    for (auto _ : state) {
        bench.Feed();
        if (++fed % 16 == 0) {
            state.PauseTiming(); // let the save thread drain: the hook is timed, not the disk
            // At most four of the eight ring buffers unsaved.
            while (int64(fed) * kChunk - int64(bench.recorder->Written()) > 4 * 86016)
                snooze(50);
            state.ResumeTiming();
        }
    }
    bench.recorder->FinishRecord();
    bench.recorder->WaitForSaveThread();
    state.counters["dropped"] = bench.recorder->Dropped();
    state.SetBytesProcessed(int64(state.iterations()) * kChunk);
}
BENCHMARK(BM_RecordHookRecording);

// Feeds the hook at rising multiples of real time for 300 ms each, recording into a file in
// /tmp, and reports the largest multiple that lost nothing.
void BM_LargestRateWithoutDrops(benchmark::State& state)
{
    double best = 0;
    for (auto _ : state) {
        Bench bench;
        const std::string path = temp_path("rate.aiff");
        for (double factor = 1; factor <= 4096; factor *= 2) {
            bench.recorder->ResetBuffer();
            if (bench.recorder->OpenFile(path.c_str()) != B_OK)
                break;
            const double rate = kRealTimeRate * factor;
            const bigtime_t start = system_time();
            int64 sent = 0;
            while (system_time() - start < 300000) {
                const double due = double(system_time() - start) / 1e6 * rate;
                while (double(sent) < due) {
                    bench.Feed();
                    sent += kChunk;
                }
                snooze(200);
            }
            bench.recorder->FinishRecord();
            bench.recorder->WaitForSaveThread();
            if (bench.recorder->Dropped() != 0)
                break;
            best = factor;
        }
        unlink(path.c_str());
    }
    state.counters["max_x_realtime"] = best;
    state.counters["max_bytes_per_s"] = best * kRealTimeRate;
}
BENCHMARK(BM_LargestRateWithoutDrops)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
