#pragma once
// The 20-byte record that tells a filter add-on the format of the sound it gets; it is defined
// once, in the header that filter authors compile against.

#include "filters/SoundFilter.h"

// The add-on's "InitEffect" (non-zero refuses) and "ProcessData" (works in place).
using filter_init_func = long (*)(_SampleInfo* info);
using filter_process_func = long (*)(void* data, unsigned long size, _SampleInfo* info);
