/*
 * Converts a buffer of samples in place, in one pass picked by file type, sample width and byte
 * order.
 */
#include "clip/convert.h"

#include "clip/soundheader.h"

#include <algorithm>

namespace {

template <int Bps>
void reverse_samples(uint8* b, int64 bytes)
{
    // A partial sample at the end stays as it is: with Bps 3 and 8 bytes, bytes 6 and 7 are
    // untouched.
    for (int64 i = 0; i + Bps <= bytes; i += Bps)
        std::reverse(b + i, b + i + Bps);
}

} // namespace

void convert_read(uint8 file_type, uint8 bps, bool big_endian, int8* data, int64 bytes)
{
    auto* b = reinterpret_cast<uint8*>(data);
    if (file_type == kFileWav && bps == 1) {
        // Unsigned wraparound gives the signed pattern: 0 becomes 128, read as int8 -128.
        for (int64 i = 0; i < bytes; i++)
            b[i] = uint8(b[i] - 128);
        return;
    }
    if (!big_endian)
        return;
    switch (bps) {
    case 2:
        for (int64 i = 0; i + 1 < bytes; i += 2) {
            const uint8 high = b[i];
            b[i] = b[i + 1];
            b[i + 1] = high;
        }
        break;
    case 3:
        reverse_samples<3>(b, bytes);
        break;
    case 4:
        reverse_samples<4>(b, bytes);
        break;
    case 8:
        reverse_samples<8>(b, bytes);
        break;
    default:
        break;
    }
}
