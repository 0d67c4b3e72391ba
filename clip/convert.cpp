#include "clip/convert.h"

#include "clip/soundheader.h"

void convert_read(uint8 file_type, uint8 bps, int8* data, int32 bytes)
{
    auto* b = reinterpret_cast<uint8*>(data);
    if (file_type == kFileWav && bps == 1) {
        for (int32 i = 0; i < bytes; i++)
            b[i] = uint8(b[i] - 128);
    } else if (file_type == kFileAiff && bps == 2) {
        for (int32 i = 0; i + 1 < bytes; i += 2) {
            const uint8 high = b[i];
            b[i] = b[i + 1];
            b[i + 1] = high;
        }
    }
}
