// The raw-audio arithmetic of the consumer node.

#include "recording/SoundUtils.h"

#include <gtest/gtest.h>

namespace {

media_raw_audio_format format(float rate, uint32 channels, uint32 sample, size_t buffer)
{
    return {rate, channels, sample, B_MEDIA_LITTLE_ENDIAN, buffer};
}

// Two 16-bit channels make 4 bytes a frame, so 4096 bytes hold 1024 frames, and 1024 / 44100 s is
// 23219.95 us, which is cut to 23219. The last three rows each set one field to zero: without
// channels the frame size, the frame count and the duration are all 0, and without a rate only the
// duration is.
TEST(SoundUtils, FramesAndDurations)
{
    struct Case {
        media_raw_audio_format f;
        int32 frame_bytes;
        int32 frames;
        bigtime_t duration;
    };
    for (const Case& c : {
             Case{format(44100, 2, B_AUDIO_SHORT, 4096), 4, 1024, 23219},
             Case{format(48000, 2, B_AUDIO_FLOAT, 8192), 8, 1024, 21333},
             Case{format(22050, 1, B_AUDIO_UCHAR, 2205), 1, 2205, 100000},
             Case{format(44100, 2, B_AUDIO_SHORT, 0), 4, 0, 0},     // no buffer size
             Case{format(0, 2, B_AUDIO_SHORT, 4096), 4, 1024, 0},   // no rate
             Case{format(44100, 0, B_AUDIO_SHORT, 4096), 0, 0, 0},  // no channels
         }) {
        SCOPED_TRACE(c.f.buffer_size);
        EXPECT_EQ(bytes_per_frame(c.f), c.frame_bytes);
        EXPECT_EQ(frames_per_buffer(c.f), c.frames);
        EXPECT_EQ(buffer_duration(c.f), c.duration);
    }
}

TEST(SoundUtils, Conversions)
{
    const media_raw_audio_format f = format(44100, 2, B_AUDIO_SHORT, 4096);
    EXPECT_DOUBLE_EQ(us_to_s(1500000), 1.5);
    // 1.9 us comes out as 1, as the fraction is dropped and not rounded.
    EXPECT_EQ(s_to_us(0.0000019), 1);
    EXPECT_EQ(frames_duration(f, 44100), 1000000);
    EXPECT_EQ(frames_duration(format(0, 2, B_AUDIO_SHORT, 4096), 44100), 0);
    // ceil(44100 / 1024 * 1 s) = 44 buffers; ceil(0.5 s * 44100) = 22050 frames.
    EXPECT_EQ(buffers_for_duration(f, 1000000), 44);
    EXPECT_EQ(buffers_for_duration(format(44100, 0, B_AUDIO_SHORT, 4096), 1000000), 0);
    EXPECT_EQ(frames_for_duration(f, 500000), 22050);
    // 10 us is 0.441 of a frame; the count rounds up, so a very short time still gives one whole
    // frame.
    EXPECT_EQ(frames_for_duration(f, 10), 1);
}

} // namespace
