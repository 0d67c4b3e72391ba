// The yardstick of the mix-down benchmark: the least any mix-down of these files must do.
// It reads every input once, sums with the clips' own mixing loop into floats, converts with
// the grandmix's conversion and writes large blocks, with nothing else around it.
//
//   bench_mix_loop OUT.aiff INPUT...   (16-bit stereo 44100 Hz inputs, all starting at 0)

#include "clip/filebytesource.h"
#include "clip/mixer.h"
#include "clip/soundheader.h"
#include "platform/storage/File.h"
#include "tracks/mixconvert.h"
#include "tracks/soundwriters.h"
#include "window/grandmix.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Input {
    std::unique_ptr<BFile> file;
    // Sound data still to read; at 0 the input is skipped in every later round.
    int64 bytes_left = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: bench_mix_loop OUT.aiff INPUT...\n", stderr);
        return 2;
    }
    std::vector<Input> inputs;
    int32 longest = 0;
    for (int i = 2; i < argc; i++) {
        auto file = std::make_unique<BFile>(argv[i], B_READ_ONLY);
        FileByteSource source(*file);
        SoundFormat format;
        // The order matters: format is looked at only once the file has opened and its header has
        // been read.
        if (file->InitCheck() != B_OK || !read_sound_header(source, format) || format.bps != 2 ||
            format.channels != 2) {
            std::fprintf(stderr, "bench_mix_loop: %s: not 16-bit stereo\n", argv[i]);
            return 1;
        }
        file->Seek(format.data_offset, SEEK_SET);
        // Frame counts are capped at INT32_MAX before narrowing, so a longer input cannot turn
        // negative here.
        longest = std::max(longest, int32(std::min<int64>(format.frames, INT32_MAX)));
        // A frame is 2 channels of 2 bytes, so 441000 frames (10 s) make 1764000 bytes.
        inputs.push_back({std::move(file), int64(format.frames) * 4});
    }
    BFile out(argv[1], B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if (out.InitCheck() != B_OK)
        return 1;
    // The header goes first and already carries the final length, known from the inputs' headers,
    // so nothing is patched afterwards.
    write_aiff_header(&out, uint32(longest), 2, 2, kGrandmixRate);

    constexpr size_t kChunkFrames = kGrandmixChunkFrames;
    constexpr size_t kChunksPerWrite = 8;
    std::vector<int8> read_buffer(kChunkFrames * 4);
    std::vector<float> mix(kChunkFrames * 2);
    std::vector<uint8> block(kChunkFrames * 4 * kChunksPerWrite);
    size_t used = 0;
    // done is 64-bit because the last step may pass INT32_MAX when longest is near it.
    for (int64 done = 0; done < longest; done += int64(kChunkFrames)) {
        // The inputs are summed into mix, so the previous round's sound has to be cleared first.
        std::fill(mix.begin(), mix.end(), 0.0f);
        size_t frames = 0;
        for (Input& input : inputs) {
            if (input.bytes_left <= 0)
                continue;
            const size_t want = size_t(std::min<int64>(input.bytes_left, int64(read_buffer.size())));
            const ssize_t got = input.file->Read(read_buffer.data(), want);
            if (got <= 0) {
                // An input that gives no more data is retired, and the others mix on.
                input.bytes_left = 0;
                continue;
            }
            input.bytes_left -= got;
            MixPeaks peaks;
            mix_equal_rate(read_buffer.data(), FrameFormat{2, 2}, mix.data(), int32(got / 4), peaks);
            // The longest read of the round decides how much is converted; shorter inputs add
            // silence after their end.
            frames = std::max(frames, size_t(got / 4));
        }
        mix_to_int16_be(mix.data(), 2 * frames, block.data() + used);
        used += frames * 4;
        // Writes out as soon as another full chunk would not fit, so the conversion above cannot
        // run past the block. With full chunks that is after the eighth, when used equals
        // block.size().
        if (used + kChunkFrames * 4 > block.size()) {
            if (out.Write(block.data(), used) != ssize_t(used))
                return 1;
            used = 0;
        }
    }
    // Whatever is left of a partly filled block, when the rounds did not end on a write.
    if (used > 0 && out.Write(block.data(), used) != ssize_t(used))
        return 1;
    return 0;
}
