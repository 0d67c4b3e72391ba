#pragma once
// Thread priorities for media work: suggest_thread_priority maps a task class and its timing
// onto a kernel priority, which set_thread_priority (kernel) applies. Priorities from
// B_REAL_TIME_DISPLAY_PRIORITY up ask the OS for real-time scheduling where it allows it.

#include "platform/kernel/OS.h"

// Task classes (bit flags, one per call).
enum be_task_flags : uint32
{
    B_DEFAULT_MEDIA_PRIORITY = 0,
    B_OFFLINE_PROCESSING = 0x1,
    B_STATUS_RENDERING = 0x2,
    B_USER_INPUT_HANDLING = 0x4,
    B_LIVE_VIDEO_MANIPULATION = 0x8,
    B_VIDEO_PLAYBACK = 0x10,
    B_VIDEO_RECORDING = 0x20,
    B_LIVE_AUDIO_MANIPULATION = 0x40,
    B_AUDIO_PLAYBACK = 0x80,
    B_AUDIO_RECORDING = 0x100,
    B_LIVE_3D_RENDERING = 0x200,
    B_NUMBER_CRUNCHING = 0x400,
    B_MIDI_PROCESSING = 0x800,
};

// A priority for a thread of the given class that wakes every period µs (0: not periodic),
// may start up to jitter µs late and works length µs per period.
int32 suggest_thread_priority(uint32 task_flags = B_DEFAULT_MEDIA_PRIORITY, int32 period = 0,
                              bigtime_t jitter = 0, bigtime_t length = 0);
