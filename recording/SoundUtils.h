#pragma once
// Raw-audio arithmetic: durations of buffers and frame counts of a format.

#include "platform/media/MediaDefs.h"

double us_to_s(bigtime_t us);
bigtime_t s_to_us(double s);
// Bytes per sample (the low four bits of the sample format) times the channel count.
int32 bytes_per_frame(const media_raw_audio_format& format);
int32 frames_per_buffer(const media_raw_audio_format& format);
// The time one buffer of the format lasts; 0 for an incomplete format.
bigtime_t buffer_duration(const media_raw_audio_format& format);
bigtime_t frames_duration(const media_raw_audio_format& format, int64 frames);
int32 buffers_for_duration(const media_raw_audio_format& format, bigtime_t duration);
int64 frames_for_duration(const media_raw_audio_format& format, bigtime_t duration);
