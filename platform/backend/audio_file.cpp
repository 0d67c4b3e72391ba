// The file driver. Output: every buffer the player filled is appended to a 32-bit float WAV
// file, paced in real time by the device's own thread (which may therefore write). All
// players of the process share one file per path; it is emptied when first opened, and its
// header is completed whenever a player stops and at exit. Input: one device that plays a
// 16-bit WAV file in a loop, in real time, or a test tone.

#include "platform/backend/audio_driver.h"
#include "platform/backend/audio_pacer.h"
#include "platform/backend/wav_reader.h"
#include "platform/backend/wav_writer.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// --- Output ---------------------------------------------------------------------------------

struct OpenFiles
{
    std::mutex lock;
    std::map<std::string, std::unique_ptr<WavWriter>> writers;
};

OpenFiles& open_files()
{
    // Left alive at exit: the exit handler below still completes the headers.
    static OpenFiles& files = *new OpenFiles;
    return files;
}

// At exit: completes every header and closes the files, so that a player still running
// while the process ends cannot append after its header was written.
void close_all_files()
{
    OpenFiles& files = open_files();
    std::lock_guard guard(files.lock);
    for (auto& [path, writer] : files.writers)
        writer->Close();
}

// The process's writer for path, opened for the first player that asks.
WavWriter* writer_for(const std::string& path, const AudioOutputSpec& spec)
{
    OpenFiles& files = open_files();
    std::lock_guard guard(files.lock);
    auto it = files.writers.find(path);
    if (it != files.writers.end())
        return it->second.get();
    auto writer = std::make_unique<WavWriter>();
    if (writer->Open(path.c_str(), spec.frame_rate, spec.channels) != B_OK)
        return nullptr;
    static std::once_flag exit_hook;
    std::call_once(exit_hook, [] { std::atexit(close_all_files); });
    return files.writers.emplace(path, std::move(writer)).first->second.get();
}

struct FileOutput
{
    AudioPacer pacer;
    WavWriter* writer = nullptr;
    std::vector<float> buffer;
};

void file_output_tick(void* cookie)
{
    auto& device = *static_cast<AudioOutputDevice*>(cookie);
    auto& state = *static_cast<FileOutput*>(device.state);
    device.buffer_time = state.pacer.TickTime(); // a file has no latency
    device.fill(device.cookie, state.buffer.data(), state.buffer.size() * sizeof(float));
    state.writer->Append(state.buffer.data(), size_t(device.spec.buffer_frames));
}

status_t file_open_output(AudioOutputDevice& device, const AudioOutputSpec& wanted,
                          const char* path)
{
    WavWriter* writer = writer_for(path, wanted);
    if (writer == nullptr)
        return B_ERROR;
    auto* state = new (std::nothrow) FileOutput;
    if (state == nullptr)
        return B_NO_MEMORY;
    // The file has one format: a later player plays in the format of the first.
    device.spec = wanted;
    device.spec.frame_rate = writer->FrameRate();
    device.spec.channels = writer->Channels();
    state->writer = writer;
    state->buffer.assign(size_t(device.spec.buffer_frames) * size_t(device.spec.channels), 0.0f);
    device.state = state;
    return B_OK;
}

status_t file_start_output(AudioOutputDevice& device)
{
    auto& state = *static_cast<FileOutput*>(device.state);
    return state.pacer.Start(device.spec.buffer_frames, device.spec.frame_rate, file_output_tick,
                             &device);
}

void file_stop_output(AudioOutputDevice& device)
{
    auto& state = *static_cast<FileOutput*>(device.state);
    state.pacer.Stop();
    state.writer->Finish();
}

void file_close_output(AudioOutputDevice& device)
{
    delete static_cast<FileOutput*>(device.state);
    device.state = nullptr;
}

// --- Input ----------------------------------------------------------------------------------

constexpr int32 kInputFrames = 1024; // 4096 bytes of 16-bit stereo
constexpr int32 kSourceFile = 0;
constexpr int32 kSourceTone = 1;

struct FileInput
{
    AudioPacer pacer;
    WavReader reader;
    std::atomic<int32> source{kSourceFile};
    int32 active_source = kSourceFile; // the pacer thread's own
    int64 tone_position = 0;           // the pacer thread's own
    std::vector<int16> buffer;
};

void file_input_tick(void* cookie)
{
    auto& device = *static_cast<AudioInputDevice*>(cookie);
    auto& state = *static_cast<FileInput*>(device.state);
    // An input file removed while it plays is a device unplugged: nothing more arrives.
    if (state.reader.Removed())
        return;
    const int32 source = state.source.load(std::memory_order_relaxed);
    if (source != state.active_source) {
        state.active_source = source;
        state.tone_position = 0; // a selected tone starts at its first sample
    }
    if (source == kSourceTone) {
        const int32 channels = device.spec.channels;
        for (int32 i = 0; i < kInputFrames; ++i) {
            const int16 v = audio_test_tone_sample(state.tone_position++, device.spec.frame_rate);
            for (int32 c = 0; c < channels; ++c)
                state.buffer[size_t(i * channels + c)] = v;
        }
    } else {
        state.reader.ReadLooped(state.buffer.data(), kInputFrames);
    }
    // As from a sound card: the buffer handed over now holds the frames of the period before.
    device.buffer_time =
        state.pacer.TickTime() - bigtime_t(kInputFrames) * 1000000 / device.spec.frame_rate;
    device.capture(device.cookie, state.buffer.data(), state.buffer.size() * sizeof(int16));
}

int32 file_list_inputs(AudioInputInfo* out, int32 max, const char* path)
{
    WavReader reader;
    if (const status_t status = reader.Open(path); status != B_OK) {
        std::fprintf(stderr, "dolmets: audio input file \"%s\" %s; there is no audio input\n", path,
                     status == B_BAD_DATA ? "is not a 16-bit PCM WAV file" : "cannot be opened");
        return 0;
    }
    if (max >= 1) {
        AudioInputInfo& info = out[0];
        info = AudioInputInfo{};
        std::snprintf(info.name, sizeof info.name, "File input");
        info.source_count = 2;
        std::snprintf(info.source_names[kSourceFile], kAudioNameLength, "File");
        std::snprintf(info.source_names[kSourceTone], kAudioNameLength, "Test tone");
        info.spec.frame_rate = reader.FrameRate();
        info.spec.channels = reader.Channels();
        info.spec.buffer_bytes = kInputFrames * reader.Channels() * 2;
    }
    return 1;
}

status_t file_open_input(AudioInputDevice& device, int32 index, int32 source, const char* path)
{
    if (index != 0 || source < 0 || source > kSourceTone)
        return B_BAD_INDEX;
    auto* state = new (std::nothrow) FileInput;
    if (state == nullptr)
        return B_NO_MEMORY;
    if (const status_t status = state->reader.Open(path); status != B_OK) {
        delete state;
        return status;
    }
    device.spec.frame_rate = state->reader.FrameRate();
    device.spec.channels = state->reader.Channels();
    device.spec.buffer_bytes = kInputFrames * device.spec.channels * 2;
    state->buffer.assign(size_t(kInputFrames) * size_t(device.spec.channels), 0);
    state->source = source;
    state->active_source = source;
    device.state = state;
    if (const status_t status =
            state->pacer.Start(kInputFrames, device.spec.frame_rate, file_input_tick, &device);
        status != B_OK) {
        delete state;
        device.state = nullptr;
        return status;
    }
    return B_OK;
}

void file_select_source(AudioInputDevice& device, int32 source)
{
    if (device.state != nullptr && source >= 0 && source <= kSourceTone)
        static_cast<FileInput*>(device.state)->source = source;
}

void file_close_input(AudioInputDevice& device)
{
    auto* state = static_cast<FileInput*>(device.state);
    if (state == nullptr)
        return;
    state->pacer.Stop();
    delete state;
    device.state = nullptr;
}

} // namespace

int16 audio_test_tone_sample(int64 n, int32 frame_rate)
{
    constexpr double kPi = 3.14159265358979323846;
    const double phase = 2.0 * kPi * 440.0 * double(n % frame_rate) / double(frame_rate);
    return int16(std::lrint(8191.0 * std::sin(phase)));
}

const AudioDriver file_audio_driver = {
    "file",           file_open_output, file_start_output,  file_stop_output, file_close_output,
    file_list_inputs, file_open_input,  file_select_source, file_close_input,
};
