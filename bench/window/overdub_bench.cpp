// Recording while playing: the player's callback mixing 32 tracks (10 s clips from memory) in
// buffers of 512 frames, paced in real time as a sound card asks for them, once alone and once
// while a take is recorded into a file (the record hook fed 4096-byte input buffers in real
// time on a thread of its own, its save thread writing the file). The time is the callback's
// own cost per buffer; "dropouts" counts output buffers not filled in time and "input_drops"
// input buffers lost, both of which must stay 0.

#include "bench/window/memorytracks.h"

#include "app/codes.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "playback/takesync.h"
#include "recording/recorder.h"
#include "tracks/trackview.h"
#include "window/window.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32 kTracks = 32;
constexpr int32 kRate = 44100;
constexpr size_t kFrames = 512;
constexpr int32 kInputBytes = 4096;

// Takes the recorder's messages and drops them, as an idle window would handle them.
class Sink : public BLooper {
public:
    Sink() : BLooper("bench sink") { Run(); }
    void MessageReceived(BMessage*) override {}
};

void play(benchmark::State& state, bool recording)
{
    auto* window = new DolmetsWindow(520, 350, 0, nullptr);
    DolmetsPlayer* player = window->Player();
    const std::vector<TrackView*> tracks = add_memory_tracks(window, kTracks);
    const auto start = [&] {
        BAutolock lock(window);
        for (TrackView* track : tracks)
            player->PlayAll(track);
    };
    start();

    auto* sink = new Sink;
    DolmetsRecorder recorder{BMessenger(sink), BMessenger(sink)};
    const std::string folder = "/tmp/dolmets-bench-takes-" + std::to_string(getpid());
    std::atomic<bool> feeding{recording};
    std::thread feeder;
    if (recording) {
        std::filesystem::create_directories(folder);
        recorder.Init();
        TakeSync::Shared().Arm(0, 0);
        TakeSync::Shared().OutputHeard(system_time());
        std::string path;
        int32 number = 0;
        recorder.OpenTake(folder.c_str(), &path, &number);
        feeder = std::thread([&] {
            std::vector<int16> chunk(kInputBytes / 2);
            for (size_t k = 0; k < chunk.size(); k++)
                chunk[k] = int16(k * 37);
            const media_raw_audio_format format{float(kRate), 2, B_AUDIO_SHORT,
                                                B_MEDIA_HOST_ENDIAN, kInputBytes};
            const bigtime_t period = bigtime_t(kInputBytes / 4) * 1000000 / kRate;
            bigtime_t due = system_time();
            while (feeding.load()) {
                snooze_until(due + period);
                due += period;
                DolmetsRecorder::adc_reader(&recorder, due - period, chunk.data(), kInputBytes,
                                            format);
            }
        });
    }

    media_raw_audio_format format{};
    format.frame_rate = kRate;
    format.channel_count = 2;
    format.format = media_raw_audio_format::B_AUDIO_FLOAT;
    std::vector<float> buffer(2 * kFrames);
    const bigtime_t period = bigtime_t(kFrames) * 1000000 / kRate;
    bigtime_t due = system_time();
    for (auto _ : state) {
        snooze_until(due);
        due += period;
        const bigtime_t began = system_time();
        DolmetsPlayer::BufferProc(player, buffer.data(), buffer.size() * sizeof(float), format);
        state.SetIterationTime(double(system_time() - began) / 1e6);
        if (player->CountViews() == 0)
            start();
    }
    feeding = false;
    if (feeder.joinable())
        feeder.join();
    state.counters["dropouts"] = double(player->Dropouts());
    state.counters["input_drops"] = double(recorder.Dropped());
    recorder.FinishRecord();
    recorder.WaitForSaveThread();
    TakeSync::Shared().Disarm();
    std::filesystem::remove_all(folder);
    window->Lock();
    window->StopPlayingAll();
    window->Quit();
    sink->Lock();
    sink->Quit();
}

void BM_Play32Tracks(benchmark::State& state) { play(state, false); }
void BM_Play32TracksWhileRecording(benchmark::State& state) { play(state, true); }

// Ten seconds of each: the same number of buffers, paced alike.
BENCHMARK(BM_Play32Tracks)->UseManualTime()->Iterations(861)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Play32TracksWhileRecording)
    ->UseManualTime()
    ->Iterations(861)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
