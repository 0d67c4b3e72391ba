/* "Half volume": halves every sample. No configuration window, so choosing it applies it. */

#include "filters/SoundFilter.h"

long ProcessData(void* data, unsigned long size, _SampleInfo* info)
{
    if (info->bps == 2) {
        int16_t* samples = (int16_t*)data;
        for (unsigned long i = 0; i < size / 2; i++)
            samples[i] = (int16_t)(samples[i] / 2);
    } else {
        int8_t* samples = (int8_t*)data;
        for (unsigned long i = 0; i < size; i++)
            samples[i] = (int8_t)(samples[i] / 2);
    }
    return 0;
}
