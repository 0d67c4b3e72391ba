/*
 * Generates the staircase samples of the input file, runs shell commands in temporary directories,
 * and reads recordings back for measurement. The sample functions depend only on the frame number,
 * so a writer and a checker can compute the same values independently. Directory creation and
 * cleanup both go through the command runner, and the WAV parser works on the whole file loaded
 * into memory.
 */
#include "tests/media/media_test_support.h"

#include "platform/support/ByteOrder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

int16 input_left(int64 frame)
{
    return int16(uint16(frame % kInputFrames));
}

int16 input_right(int64 frame)
{
    // Right values run from 20000 to 39999 before the cast and wrap above 32767: frame 15000 gives
    // 35000, stored as -30536. No right value equals a left one, so swapped channels show.
    return int16(uint16(frame % kInputFrames + kRightOffset));
}

namespace {

void remove_test_directories()
{
    run("rm -rf /tmp/dolmets-media-" + std::to_string(getpid()) + "-*");
}

} // namespace

std::string test_directory()
{
    static std::atomic<int> counter{0};
    // Registered on the first call, since one handler removes every directory carrying this
    // process's id.
    if (counter.load() == 0)
        std::atexit(remove_test_directories);
    char name[128];
    std::snprintf(name, sizeof name, "/tmp/dolmets-media-%d-%d", int(getpid()), counter++);
    run(std::string("rm -rf ") + name + " && mkdir -p " + name);
    return name;
}

int run(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<float> read_float_wav(const std::string& path, int32* channels, int32* rate)
{
    const std::vector<uint8> bytes = read_file(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return {};
    size_t offset = 12;
    while (offset + 8 <= bytes.size()) {
        const uint32 size = read_le32(&bytes[offset + 4]);
        if (std::memcmp(&bytes[offset], "fmt ", 4) == 0 && offset + 24 <= bytes.size()) {
            // Format tag 3 is IEEE float; other encodings give an empty result.
            if (read_le16(&bytes[offset + 8]) != 3 || read_le16(&bytes[offset + 22]) != 32)
                return {};
            if (channels)
                *channels = read_le16(&bytes[offset + 10]);
            if (rate)
                *rate = int32(read_le32(&bytes[offset + 12]));
        }
        if (std::memcmp(&bytes[offset], "data", 4) == 0) {
            if (offset + 8 + size > bytes.size())
                return {};
            std::vector<float> samples(size / 4);
            std::memcpy(samples.data(), &bytes[offset + 8], samples.size() * 4);
            return samples;
        }
        // RIFF chunks are padded to even length, so a 5-byte body advances 14 bytes, header
        // included.
        offset += 8 + size + (size & 1);
    }
    return {};
}

double best_tone_share(const std::vector<float>& samples, double frequency, int32 rate, double* rms)
{
    const size_t window = size_t(rate);
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
    double best = 0.0;
    *rms = 0.0;
    for (size_t start = 0; start + window <= samples.size(); start += window / 10) {
        double s1 = 0, s2 = 0, total = 0;
        for (size_t i = start; i < start + window; ++i) {
            const double x = samples[i];
            const double s = x + k * s1 - s2;
            s2 = s1;
            s1 = s;
            total += x * x;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        // Scaled so that a pure sine at frequency gives about 1: amplitude A over N samples has
        // power (AN/2)² and total NA²/2. Silence gives 0.
        const double share = total > 0 ? 2.0 * power / (double(window) * total) : 0.0;
        if (share > best) {
            best = share;
            *rms = std::sqrt(total / double(window));
        }
    }
    return best;
}
