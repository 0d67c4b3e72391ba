#pragma once
// The form of a clip's sample frames once read (in memory and in stream buffers), and their
// conversion into the stereo float frames that playback mixes.

#include "platform/support/SupportDefs.h"

enum : uint8 {
    kSampleInt = 0,   // signed integers of 1, 2, 3 or 4 bytes, little-endian
    kSampleFloat = 1, // IEEE floats of 4 or 8 bytes, little-endian, full scale ±1
};

// Speaker positions of WAVE_FORMAT_EXTENSIBLE channel masks, in the order the channels come.
enum : uint32 {
    kSpeakerFrontLeft = 0x1,
    kSpeakerFrontRight = 0x2,
    kSpeakerFrontCenter = 0x4,
    kSpeakerLowFrequency = 0x8,
    kSpeakerBackLeft = 0x10,
    kSpeakerBackRight = 0x20,
};

struct FrameFormat {
    uint8 bps = 2;      // bytes per sample of one channel
    uint8 channels = 2; // channels per frame
    uint8 sample_type = kSampleInt;
    uint32 channel_mask = 0; // speaker positions of the channels; 0 when the file names none

    int32 FrameSize() const { return int32(bps) * channels; }
};

// True for the formats that can be heard: 8/16/24/32-bit integers or 32/64-bit floats, with at
// least one channel.
bool frames_playable(const FrameFormat& format);

// Writes `frames` source frames as interleaved stereo floats (2 × frames values, left then
// right) into out. An integer sample s of b bits becomes s / 2^(b−1); floats are taken as they
// are. Mono goes to both channels and stereo stays as it is. More channels are folded down:
// where the channel mask names the position of every channel, by the standard downmix (front
// left/right in full, centre and back/side channels at −3 dB to their side or to both, the
// low-frequency channel left out); otherwise odd channels (first, third, …) go left and even
// ones right, each scaled by 2 / channels. An unplayable format writes silence.
void decode_stereo(const int8* data, const FrameFormat& format, int32 frames, float* out);
