/*
 * Converts between bytes, frames and microseconds, cutting durations down to whole microseconds
 * but rounding the counts needed for a duration up, so that they cover all of it.
 */
#include "recording/SoundUtils.h"

#include <cmath>

double us_to_s(bigtime_t us) { return double(us) / 1000000.0; }

bigtime_t s_to_us(double s) { return bigtime_t(s * 1000000.0); }

int32 bytes_per_frame(const media_raw_audio_format& format)
{
    return int32(format.format & media_raw_audio_format::B_AUDIO_SIZE_MASK) *
           int32(format.channel_count);
}

int32 frames_per_buffer(const media_raw_audio_format& format)
{
    const int32 frame = bytes_per_frame(format);
    return frame > 0 ? int32(format.buffer_size / size_t(frame)) : 0;
}

bigtime_t buffer_duration(const media_raw_audio_format& format)
{
    const int32 frame = bytes_per_frame(format);
    if (format.buffer_size == 0 || format.frame_rate <= 0 || frame <= 0)
        return 0;
    // The integer division drops a partial frame. 4096 bytes of 16-bit stereo are 1024 frames,
    // which at 44100 Hz last 23219 µs.
    return s_to_us(double(format.buffer_size / size_t(frame)) / format.frame_rate);
}

bigtime_t frames_duration(const media_raw_audio_format& format, int64 frames)
{
    if (format.frame_rate <= 0)
        return 0;
    return s_to_us(double(frames) / format.frame_rate);
}

int32 buffers_for_duration(const media_raw_audio_format& format, bigtime_t duration)
{
    const int32 frames = frames_per_buffer(format);
    if (frames <= 0)
        return 0;
    // With 1024-frame buffers at 44100 Hz, 100000 µs come to about 4.3 buffers, so 5 are returned.
    return int32(std::ceil(format.frame_rate / frames * us_to_s(duration)));
}

int64 frames_for_duration(const media_raw_audio_format& format, bigtime_t duration)
{
    return int64(std::ceil(us_to_s(duration) * format.frame_rate));
}
