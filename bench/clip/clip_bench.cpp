// Loading and reducing a 60-minute 16-bit stereo WAV beside a plain sequential read of the same
// file, and delivery (FillDACBuffer) at equal rates and 22050 -> 44100, as clips per core.
// The WAV is made at run time in /tmp and read once before each timed run (the machine drops
// cached pages in the background).

#include "clip/dolmet.h"
#include "clip/misc.h"
#include "platform/support/ByteOrder.h"

#include <benchmark/benchmark.h>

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

void BM_LoadAndReduce(benchmark::State& state)
{
    if (!make_wav()) {
        state.SkipWithError("cannot write the WAV in /tmp");
        return;
    }
    read_all();
    BEntry entry(kPath);
    int64 bytes = 0;
    for (auto _ : state) {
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

// One clip of 10 s from memory, played over and over in requests of 512 frames; the counter
// is how many such clips one core mixes in real time.
void fill(benchmark::State& state, int32 clip_rate)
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

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LoadAndReduce)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_FillEqualRate);
BENCHMARK(BM_FillResampled);
BENCHMARK_MAIN();
