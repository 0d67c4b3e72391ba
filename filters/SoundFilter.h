#pragma once
/*
 * The interface between Dolmets and a sound filter add-on.
 *
 * A filter is a shared library placed in a "SoundFilters" directory: the one next to the
 * dolmets executable, or the one in the common add-ons directory (lib/dolmets/SoundFilters
 * under the install prefix, or $DOLMETS_ADDONS_DIR/SoundFilters). The file's name is the
 * filter's name in the "Filters" menu; a filter that exports OpenConfigWindow is listed with
 * "…" after its name. The library must export ProcessData; the other entry points are
 * optional. Export them with C linkage (this header declares them so).
 *
 * Each clip's run (a preview or an application) gets a record of its own, the same one for
 * InitEffect and for every ProcessData of that run, and the runs of a track's clips go on at
 * the same time: a filter that carries state from piece to piece keys it by the record.
 *
 * Sound reaches the filter in the system's sample form: signed samples (8 or 16 bits; 16-bit
 * samples little-endian), channels interleaved frame by frame. ProcessData works in place.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
class BWindow;
class BLooper;
extern "C" {
#else
typedef struct BWindow BWindow;
typedef struct BLooper BLooper;
#endif

/* The format of the sound handed to the filter, in the machine's byte order (20 bytes). */
typedef struct _SampleInfo {
    int32_t rate;        /* frames per second */
    int8_t bps;          /* bytes per sample of one channel: 1 or 2 */
    int8_t channels;     /* channels per frame: 1 or 2 */
    uint16_t latency;    /* 0 from the host; InitEffect may set the frames its output lags
                            its input, and an application then moves the output back */
    int32_t frames;      /* the clip's frame count; 0 when not known */
    int32_t range_start; /* the clip's range start in whole seconds; -1 for none */
    int32_t range_end;   /* the clip's range end in whole seconds; -1 for none */
} _SampleInfo;

#ifdef __cplusplus
static_assert(sizeof(_SampleInfo) == 20, "_SampleInfo is 20 bytes");
static_assert(offsetof(_SampleInfo, bps) == 4 && offsetof(_SampleInfo, channels) == 5 &&
                  offsetof(_SampleInfo, latency) == 6,
              "_SampleInfo layout");
static_assert(offsetof(_SampleInfo, frames) == 8 && offsetof(_SampleInfo, range_start) == 12 &&
                  offsetof(_SampleInfo, range_end) == 16,
              "_SampleInfo layout");
#else
_Static_assert(sizeof(_SampleInfo) == 20, "_SampleInfo is 20 bytes");
_Static_assert(offsetof(_SampleInfo, bps) == 4 && offsetof(_SampleInfo, channels) == 5 &&
                   offsetof(_SampleInfo, latency) == 6,
               "_SampleInfo layout");
_Static_assert(offsetof(_SampleInfo, frames) == 8 && offsetof(_SampleInfo, range_start) == 12 &&
                   offsetof(_SampleInfo, range_end) == 16,
               "_SampleInfo layout");
#endif

/* The id of a loaded add-on image; the filter's "id" in every message. */
typedef int32_t filter_image_id;

/*
 * Messages a configuration window sends to its target (the document window), each with the
 * int32 field "id" holding the image id that OpenConfigWindow was given.
 */
#define SOUND_FILTER_FOURCC(a, b, c, d)                                                            \
    (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
#define SOUND_FILTER_APPLY SOUND_FILTER_FOURCC('a', 'p', 'p', 'l')   /* apply to the track */
#define SOUND_FILTER_PREVIEW SOUND_FILTER_FOURCC('p', 'r', 'v', 'w') /* play it filtered */
#define SOUND_FILTER_CANCEL SOUND_FILTER_FOURCC('c', 'n', 'c', 'l')  /* the window goes away */
#define SOUND_FILTER_ID_FIELD "id"

/*
 * Processes size bytes of whole frames in place. During an application 0 means go on and any
 * other value ends it; during a preview (called on the real-time audio thread: no blocking,
 * no allocation) the result is not looked at. Required.
 */
long ProcessData(void* data, unsigned long size, _SampleInfo* info);
typedef long (*sound_filter_process_data)(void* data, unsigned long size, _SampleInfo* info);

/* Called once per clip before a preview plays and before an application; non-zero refuses. */
long InitEffect(_SampleInfo* info);
typedef long (*sound_filter_init_effect)(_SampleInfo* info);

/*
 * Builds and shows the filter's configuration window, which sends its requests to target.
 * Only rate, bps and channels of info are filled in. The host may later ask the returned
 * window to quit; the window sends SOUND_FILTER_CANCEL when it goes away by itself.
 */
BWindow* OpenConfigWindow(filter_image_id image, BLooper* target, _SampleInfo* info);
typedef BWindow* (*sound_filter_open_config_window)(filter_image_id image, BLooper* target,
                                                    _SampleInfo* info);

/* Looked up and kept by the host, never called: a filter may use them for its own settings. */
long GetConfig(void* config, unsigned long size);
long SetConfig(const void* config, unsigned long size);
typedef long (*sound_filter_get_config)(void* config, unsigned long size);
typedef long (*sound_filter_set_config)(const void* config, unsigned long size);

#ifdef __cplusplus
}
#endif
