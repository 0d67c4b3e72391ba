#include "clip/frames.h"

#include <cstring>

namespace {

constexpr float kMinus3dB = 0.70710678f;

// Left and right weights of the speaker positions of a channel mask, bit by bit; positions
// past the table are not known here.
constexpr float kPositionWeights[][2] = {
    {1, 0},                  // front left
    {0, 1},                  // front right
    {kMinus3dB, kMinus3dB},  // front centre
    {0, 0},                  // low frequency
    {kMinus3dB, 0},          // back left
    {0, kMinus3dB},          // back right
    {1, 0},                  // front left of centre
    {0, 1},                  // front right of centre
    {0.5f, 0.5f},            // back centre
    {kMinus3dB, 0},          // side left
    {0, kMinus3dB},          // side right
    {0.5f, 0.5f},            // top centre
    {kMinus3dB, 0},          // top front left
    {0.5f, 0.5f},            // top front centre
    {0, kMinus3dB},          // top front right
    {kMinus3dB, 0},          // top back left
    {0.5f, 0.5f},            // top back centre
    {0, kMinus3dB},          // top back right
};
constexpr uint32 kKnownPositions = sizeof kPositionWeights / sizeof kPositionWeights[0];

// Weights of each channel in the left and right sums of a fold-down.
void fold_weights(const FrameFormat& format, float* left, float* right)
{
    const int n = format.channels;
    uint32 mask = format.channel_mask;
    bool named = mask != 0;
    for (int c = 0; c < n && named; c++) {
        if (mask == 0) {
            named = false;
            break;
        }
        const uint32 position = uint32(__builtin_ctz(mask));
        mask &= mask - 1;
        if (position >= kKnownPositions) {
            named = false;
            break;
        }
        left[c] = kPositionWeights[position][0];
        right[c] = kPositionWeights[position][1];
    }
    if (named)
        return;
    const float scale = 2.0f / float(n);
    for (int c = 0; c < n; c++) {
        left[c] = c % 2 == 0 ? scale : 0;
        right[c] = c % 2 == 0 ? 0 : scale;
    }
}

// One sample in the system form, as a float.
template <int Bps, uint8 Type>
inline float sample_at(const uint8* p)
{
    if constexpr (Type == kSampleFloat && Bps == 4) {
        float v;
        memcpy(&v, p, 4);
        return v;
    } else if constexpr (Type == kSampleFloat && Bps == 8) {
        double v;
        memcpy(&v, p, 8);
        return float(v);
    } else if constexpr (Bps == 1) {
        return float(int8(p[0])) * (1.0f / 128);
    } else if constexpr (Bps == 2) {
        int16 v;
        memcpy(&v, p, 2);
        return float(v) * (1.0f / 32768);
    } else if constexpr (Bps == 3) {
        const int32 v = int32(uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16);
        return float((v ^ 0x800000) - 0x800000) * (1.0f / 8388608);
    } else {
        int32 v;
        memcpy(&v, p, 4);
        return float(v) * (1.0f / 2147483648.0f);
    }
}

template <int Bps, uint8 Type>
void decode(const uint8* __restrict s, const FrameFormat& format, int32 frames, float* __restrict out)
{
    const int n = format.channels;
    if (n == 1) {
        for (int32 j = 0; j < frames; j++) {
            const float v = sample_at<Bps, Type>(s + size_t(j) * Bps);
            out[2 * j] = v;
            out[2 * j + 1] = v;
        }
    } else if (n == 2) {
        for (int32 i = 0; i < 2 * frames; i++)
            out[i] = sample_at<Bps, Type>(s + size_t(i) * Bps);
    } else {
        float left[256], right[256];
        fold_weights(format, left, right);
        const size_t frame_size = size_t(n) * Bps;
        for (int32 j = 0; j < frames; j++) {
            const uint8* frame = s + size_t(j) * frame_size;
            float l = 0, r = 0;
            for (int c = 0; c < n; c++) {
                const float v = sample_at<Bps, Type>(frame + size_t(c) * Bps);
                l += v * left[c];
                r += v * right[c];
            }
            out[2 * j] = l;
            out[2 * j + 1] = r;
        }
    }
}

} // namespace

bool frames_playable(const FrameFormat& format)
{
    if (format.channels == 0)
        return false;
    if (format.sample_type == kSampleFloat)
        return format.bps == 4 || format.bps == 8;
    return format.sample_type == kSampleInt && format.bps >= 1 && format.bps <= 4;
}

void decode_stereo(const int8* data, const FrameFormat& format, int32 frames, float* out)
{
    if (frames <= 0)
        return;
    const auto* s = reinterpret_cast<const uint8*>(data);
    if (!frames_playable(format)) {
        memset(out, 0, sizeof(float) * 2 * size_t(frames));
        return;
    }
    if (format.sample_type == kSampleFloat) {
        if (format.bps == 4)
            decode<4, kSampleFloat>(s, format, frames, out);
        else
            decode<8, kSampleFloat>(s, format, frames, out);
        return;
    }
    switch (format.bps) {
    case 1:
        decode<1, kSampleInt>(s, format, frames, out);
        break;
    case 2:
        decode<2, kSampleInt>(s, format, frames, out);
        break;
    case 3:
        decode<3, kSampleInt>(s, format, frames, out);
        break;
    default:
        decode<4, kSampleInt>(s, format, frames, out);
        break;
    }
}
