// Loading and reducing a 60-minute 16-bit stereo WAV beside a plain sequential read of the same
// file and opening it again with its picture in the cache, delivery (FillDACBuffer) at equal rates and 22050 -> 44100, and streaming a minute of
// WAV, FLAC and MP3 from its file (reading and decoding in the stream thread, mixing), each as
// clips per core.
// The WAV is made at run time in /tmp and read once before each timed run (the machine drops
// cached pages in the background).

#include "clip/dolmet.h"
#include "clip/misc.h"
#include "clip/peakcache.h"
#include "platform/support/ByteOrder.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32 kRate = 44100;
constexpr int64 kFrames = int64(kRate) * 60 * 60;
constexpr int64 kDataBytes = kFrames * 4;
const char* const kPath = "/tmp/dolmets-bench-60min.wav";
constexpr size_t kReadSize = 131072;

// Writes the file unless one of the right size is there already.
bool make_wav()
{
    struct stat st;
    if (stat(kPath, &st) == 0 && st.st_size == off_t(kWavHeaderSize + kDataBytes))
        return true;
    const int fd = open(kPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    uint8 header[kWavHeaderSize];
    memcpy(header, wav_header, sizeof header);
    write_le32(header + 4, uint32(kDataBytes + 36));
    write_le32(header + 24, kRate);
    write_le32(header + 28, kRate * 4);
    write_le16(header + 32, 4);
    write_le32(header + 40, uint32(kDataBytes));
    bool ok = write(fd, header, sizeof header) == ssize_t(sizeof header);
    std::vector<int16> block(1 << 20);
    for (size_t i = 0; i < block.size(); i += 2) {
        block[i] = int16(20000 * std::sin(double(i) * 0.0031));
        block[i + 1] = int16(15000 * std::sin(double(i) * 0.0017 + 1));
    }
    for (int64 left = kDataBytes; ok && left > 0;) {
        const size_t n = size_t(std::min<int64>(left, int64(block.size() * 2)));
        ok = write(fd, block.data(), n) == ssize_t(n);
        left -= int64(n);
    }
    close(fd);
    return ok;
}

int64 read_all()
{
    const int fd = open(kPath, O_RDONLY);
    if (fd < 0)
        return 0;
    std::vector<char> buffer(kReadSize);
    int64 total = 0;
    for (ssize_t n; (n = read(fd, buffer.data(), buffer.size())) > 0;)
        total += n;
    close(fd);
    return total;
}

void BM_PlainRead(benchmark::State& state)
{
    if (!make_wav()) {
        state.SkipWithError("cannot write the WAV in /tmp");
        return;
    }
    read_all();
    int64 bytes = 0;
    for (auto _ : state)
        bytes += read_all();
    state.SetBytesProcessed(bytes);
}

// The peak-picture cache of these runs: a folder of their own, emptied for a first opening.
void use_bench_cache()
{
    setenv("XDG_CACHE_HOME", "/tmp/dolmets-bench-cache", 1);
}

void forget_picture()
{
    BFile file(kPath, B_READ_ONLY);
    PeakCacheKey key;
    if (peak_cache_key(file, kPath, &key))
        BEntry(peak_cache_file(key).c_str()).Remove();
}

// First opening: the whole file is read and reduced (and its picture kept).
void BM_LoadAndReduce(benchmark::State& state)
{
    if (!make_wav()) {
        state.SkipWithError("cannot write the WAV in /tmp");
        return;
    }
    use_bench_cache();
    read_all();
    BEntry entry(kPath);
    int64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        forget_picture();
        state.ResumeTiming();
        Dolmet clip(0, &entry, nullptr);
        clip.ReadFileHeader();
        clip.LoadFile();
        benchmark::DoNotOptimize(clip.peaks[0]);
        if (clip.peak_count == 0)
            state.SkipWithError("no peak picture");
        bytes += clip.data_size;
    }
    state.SetBytesProcessed(bytes);
}

// One clip of 10 s from memory, played over and over in requests of 512 frames (or, looped,
// a stretch of 1/10 s of it repeated: a seam every 4410 frames); the counter is how many such
// clips one core mixes in real time.
enum class Looped { kNo, kYes };
void fill(benchmark::State& state, int32 clip_rate, Looped looped = Looped::kNo)
{
    const int32 frames = clip_rate * 10;
    auto* data = new int8[size_t(frames) * 4];
    auto* s = reinterpret_cast<int16*>(data);
    for (int32 i = 0; i < 2 * frames; i++)
        s[i] = int16((i * 37) % 65536 - 32768);
    Dolmet clip(0, nullptr, nullptr);
    clip.SetBuffer(data, long(frames) * 4, frames);
    clip.SetSampleInfo(2, 2, clip_rate);
    std::vector<float> out(2 * 512);
    if (looped == Looped::kYes)
        clip.InitPlayLoop(1.0f, 1.1f);
    else
        clip.InitPlayAll();
    clip.InitPlayBuffers();
    int64 out_frames = 0;
    for (auto _ : state) {
        if (clip.FillDACBuffer(out.data(), 512, kRate, true) == -1) {
            clip.StopPlaying();
            clip.InitPlayAll();
            clip.InitPlayBuffers();
        }
        benchmark::ClobberMemory();
        out_frames += 512;
    }
    state.counters["clips_per_core"] = benchmark::Counter(double(out_frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_FillEqualRate(benchmark::State& state) { fill(state, 44100); }
void BM_FillResampled(benchmark::State& state) { fill(state, 22050); }
void BM_FillEqualRateLooped(benchmark::State& state) { fill(state, 44100, Looped::kYes); }
void BM_FillResampledLooped(benchmark::State& state) { fill(state, 22050, Looped::kYes); }

// A minute of two tones in a file of the given libsndfile format, made unless it is there.
std::string make_stream_file(const char* name, int format)
{
    const std::string path = std::string("/tmp/dolmets-bench-stream.") + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && st.st_size > 0)
        return path;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return "";
    std::vector<float> block(2 * 4096);
    bool ok = true;
    for (int64 frame = 0; ok && frame < int64(kRate) * 60; frame += 4096) {
        for (size_t i = 0; i < 4096; i++) {
            const double t = double(frame + int64(i)) / kRate;
            block[2 * i] = float(0.4 * std::sin(2 * M_PI * 440 * t));
            block[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 660 * t));
        }
        ok = sf_writef_float(file, block.data(), 4096) == 4096;
    }
    sf_close(file);
    if (!ok)
        unlink(path.c_str());
    return ok ? path : "";
}

// Plays the file's clip from its start to its end in requests of 512 frames, as the mix-down
// does (waiting for the stream thread); the counter is how many such clips one core streams in
// real time, counting the time of both threads.
void stream(benchmark::State& state, const char* name, int format)
{
    const std::string path = make_stream_file(name, format);
    if (path.empty()) {
        state.SkipWithError("cannot write the file in /tmp");
        return;
    }
    BEntry entry(path.c_str());
    Dolmet clip(0, &entry, nullptr);
    if (!clip.ReadFileHeader() || clip.frames == 0) {
        state.SkipWithError("the file cannot be read");
        return;
    }
    std::vector<float> out(2 * 512);
    int64 out_frames = 0;
    for (auto _ : state) {
        clip.InitPlayAll();
        if (clip.InitPlayBuffers() != 0) {
            state.SkipWithError("the clip does not stream");
            return;
        }
        while (clip.FillDACBuffer(out.data(), 512, kRate, false) != -1)
            out_frames += 512;
        clip.StopPlaying();
        benchmark::ClobberMemory();
    }
    state.counters["clips_per_core"] = benchmark::Counter(double(out_frames) / kRate, benchmark::Counter::kIsRate);
}

void BM_StreamWav(benchmark::State& state) { stream(state, "wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16); }
void BM_StreamFlac(benchmark::State& state) { stream(state, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16); }
void BM_StreamMp3(benchmark::State& state)
{
    stream(state, "mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

} // namespace

// Opening again: the picture comes from the cache, no sample is read.
void BM_Reopen(benchmark::State& state)
{
    if (!make_wav()) {
        state.SkipWithError("cannot write the WAV in /tmp");
        return;
    }
    use_bench_cache();
    BEntry entry(kPath);
    {
        Dolmet first(0, &entry, nullptr);
        first.ReadFileHeader();
        first.LoadFile();
    }
    for (auto _ : state) {
        Dolmet clip(0, &entry, nullptr);
        clip.ReadFileHeader();
        clip.LoadFile();
        if (clip.peak_count == 0)
            state.SkipWithError("no peak picture");
    }
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadAndReduce)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_Reopen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillEqualRate);
BENCHMARK(BM_FillResampled);
BENCHMARK(BM_FillEqualRateLooped);
BENCHMARK(BM_FillResampledLooped);
BENCHMARK(BM_StreamWav)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StreamFlac)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_StreamMp3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
