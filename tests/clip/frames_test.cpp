// Decoding of every playable frame format into stereo floats, and the fold-down of more
// channels.

#include "clip/frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Copies the values in the machine's own byte order, the order in which decode_stereo is given its
// samples here.
template <typename T>
std::vector<int8> bytes_of(const std::vector<T>& values)
{
    std::vector<int8> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(DecodeStereo, EveryWidthAndTypeAtItsTrueLevel)
{
    // One over the square root of two, a gain of -3 dB.
    constexpr float g = 0.70710678f;
    struct Case {
        const char* name;
        FrameFormat format;
        std::vector<int8> data;
        std::vector<float> want; // stereo frames
    };
    // Integers are scaled by their full range: 64 / 128 is 0.5, and the 24-bit bytes 1, 0, 0 are 1
    // / 8388608, lowest byte first. Without a usable mask, even channels go left and odd ones
    // right, each sum times 2 / channels: for three channels (0.25 + 0.25) * 2 / 3 on the left.
    const Case cases[] = {
        {"8-bit mono", {1, 1}, {-128, 64}, {-1, -1, 0.5f, 0.5f}},
        {"16-bit stereo", {2, 2}, bytes_of<int16>({-32768, 16384}), {-1, 0.5f}},
        {"24-bit mono", {3, 1}, {0, 0, -128, 1, 0, 0}, {-1, -1, 1 / 8388608.f, 1 / 8388608.f}},
        {"32-bit stereo", {4, 2}, bytes_of<int32>({INT32_MIN, 1 << 29}), {-1, 0.25f}},
        {"float stereo", {4, 2, kSampleFloat}, bytes_of<float>({0.75f, -1.5f}), {0.75f, -1.5f}},
        {"double mono", {8, 1, kSampleFloat}, bytes_of<double>({-0.125}), {-0.125f, -0.125f}},
        {"4 channels, none named", {2, 4}, bytes_of<int16>({8192, 16384, 4096, 0}),
         {(0.25f + 0.125f) / 2, 0.5f / 2}},
        {"5.1 by its mask: centre and backs at -3 dB, no LFE", {4, 6, kSampleFloat, 0x3f},
         bytes_of<float>({0.1f, 0.2f, 0.4f, 0.9f, 0.3f, 0.5f}),
         {0.1f + g * 0.4f + g * 0.3f, 0.2f + g * 0.4f + g * 0.5f}},
        {"a mask that names too few channels folds as unnamed", {2, 3, kSampleInt, 0x3},
         bytes_of<int16>({8192, 16384, 8192}), {2.f / 3 * 0.5f, 2.f / 3 * 0.5f}},
        {"stereo stays as it is whatever the mask", {2, 2, kSampleInt, 0x4 | 0x8},
         bytes_of<int16>({8192, -8192}), {0.25f, -0.25f}},
        {"unplayable width is silence", {5, 1}, {1, 2, 3, 4, 5}, {0, 0}},
        {"8-byte integers are not played", {8, 1}, bytes_of<int64>({1}), {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int32 frames = int32(c.want.size() / 2);
        // Checks the table itself, so that a wrong row cannot make the decoder read past its data.
        ASSERT_EQ(c.data.size(), size_t(frames) * size_t(c.format.FrameSize()));
        // 99 is no expected level, so a sample the decoder leaves unwritten shows up. Formats that
        // cannot be played must therefore write zeros, not just return.
        std::vector<float> out(c.want.size(), 99.0f);
        decode_stereo(c.data.data(), c.format, frames, out.data());
        for (size_t i = 0; i < out.size(); i++)
            EXPECT_NEAR(out[i], c.want[i], 1e-6f) << i;
    }
}

// Integers play at 1 to 4 bytes and floats at 4 or 8. The width alone does not decide: 8 bytes are
// accepted as float and refused as integer. No channels or an unknown type is refused too.
TEST(DecodeStereo, PlayableFormats)
{
    struct Case { FrameFormat format; bool playable; };
    const Case cases[] = {
        {{1, 1}, true}, {{2, 2}, true}, {{3, 8}, true}, {{4, 2}, true},
        {{4, 1, kSampleFloat}, true}, {{8, 2, kSampleFloat}, true},
        {{0, 2}, false}, {{2, 0}, false}, {{5, 2}, false}, {{8, 2}, false},
        {{2, 2, kSampleFloat}, false}, {{3, 1, kSampleFloat}, false}, {{2, 2, 7}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frames_playable(c.format), c.playable)
            << int(c.format.bps) << " bytes, " << int(c.format.channels) << " channels, type "
            << int(c.format.sample_type);
}

} // namespace
