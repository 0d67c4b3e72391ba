#pragma once
// Peak pictures of files already reduced, kept in $XDG_CACHE_HOME/dolmets/peaks (a relative
// XDG_CACHE_HOME is ignored for $HOME/.cache), so that reopening a file draws its waveform
// without reading its samples. An entry belongs to one file: its path, size, modification
// time (nanoseconds) and the version of the reader and reduction that made it; an entry
// that does not match, or that is damaged in any way, is ignored (and replaced when the
// picture is built again). Entries are written whole or not at all; past kPeakCacheLimit
// bytes the oldest are removed.

#include "platform/support/SupportDefs.h"

#include <string>

class BFile;

// Raised whenever the reader or the reduction would build a different picture.
inline constexpr uint32 kPeakReaderVersion = 1;
inline constexpr int64 kPeakCacheLimit = int64(1) << 30;

struct PeakCacheKey {
    std::string path; // absolute
    int64 size = 0;
    int64 modified_ns = 0;
    // What the reader found, so that a picture is only ever used as the same picture.
    uint8 file_type = 0;
    uint8 bps = 0;
    uint8 channels = 0;
    int32 frames = 0;
    int64 data_offset = 0;
};

// The key of the open file at path; false when the file cannot be described.
bool peak_cache_key(BFile& file, const char* path, PeakCacheKey* key);

// Reads the cached picture into peaks (room for max_values values); its point count, or 0
// when the cache has no valid picture for the key.
int32 read_cached_peaks(const PeakCacheKey& key, int16* peaks, int32 max_values);

// Keeps points points (2 × channels values each) for the key. Failures are silent: the
// picture is simply built again next time.
void write_cached_peaks(const PeakCacheKey& key, const int16* peaks, int32 points);

// The file an entry for the key lives in (for tests and the cache's own upkeep); empty when
// no cache folder can be found.
std::string peak_cache_file(const PeakCacheKey& key);
