#include "platform/media/scheduler.h"

int32 suggest_thread_priority(uint32 task_flags, int32 period, bigtime_t jitter, bigtime_t length)
{
    if (task_flags &
        (B_AUDIO_RECORDING | B_AUDIO_PLAYBACK | B_LIVE_AUDIO_MANIPULATION | B_MIDI_PROCESSING)) {
        // Audio must not miss a period: real time, the shorter the period the more urgent.
        if (period > 0 && period <= 10000)
            return B_REAL_TIME_PRIORITY;
        return B_URGENT_PRIORITY;
    }
    if (task_flags &
        (B_VIDEO_PLAYBACK | B_VIDEO_RECORDING | B_LIVE_VIDEO_MANIPULATION | B_LIVE_3D_RENDERING))
        return B_REAL_TIME_DISPLAY_PRIORITY;
    if (task_flags & B_USER_INPUT_HANDLING)
        return B_URGENT_DISPLAY_PRIORITY;
    if (task_flags & B_STATUS_RENDERING)
        return B_DISPLAY_PRIORITY;
    if (task_flags & (B_OFFLINE_PROCESSING | B_NUMBER_CRUNCHING))
        return B_LOW_PRIORITY + 2; // below interactive work, above idle work
    return B_NORMAL_PRIORITY;
}
