#pragma once
// The 20-byte record that tells a filter add-on the format of the sound it gets.

#include "platform/support/SupportDefs.h"

struct _SampleInfo {
    int32 rate;        // frames per second
    int8 bps;          // bytes per sample of one channel
    int8 channels;     // channels per frame
    int8 unused[2];
    int32 frames;      // the clip's frame count
    int32 range_start; // whole seconds; -1 for none
    int32 range_end;   // whole seconds; -1 for none
};
static_assert(sizeof(_SampleInfo) == 20);

// The add-on's "InitEffect" (non-zero refuses) and "ProcessData" (works in place).
using filter_init_func = long (*)(_SampleInfo* info);
using filter_process_func = long (*)(void* data, unsigned long size, _SampleInfo* info);
