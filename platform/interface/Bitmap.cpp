/*
 * Keeps pixels in one byte buffer, as colour indices or as blue, green, red and a fourth byte, and
 * converts between the two when data are copied in. A bitmap the constructor rejects has an empty
 * buffer, which InitCheck reports and which SetBits and PixelAt test before they use the sizes.
 * Rows of the buffer may be padded while source data are not, so SetBits counts in pixels and
 * works out each target address.
 */
#include "platform/interface/Bitmap.h"

#include "platform/interface/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32 bytes_per_pixel(color_space space)
{
    switch (space) {
    case B_CMAP8: return 1;
    case B_RGB32:
    case B_RGBA32: return 4;
    default: return 0;
    }
}

} // namespace

BBitmap::BBitmap(BRect rect, color_space color_space) : bounds(rect), space(color_space)
{
    const int32 bpp = bytes_per_pixel(space);
    if (!bounds.IsValid() || bpp == 0 || bounds.Width() > 16384 || bounds.Height() > 16384)
        return;
    // Bounds include both edges, so 0 to 4 is 5 pixels wide; at one byte each the row takes (5 +
    // 3) & ~3 = 8 bytes. The limit above keeps the largest buffer at 16385 * 65540 bytes, which
    // fits an int32.
    width = int32(std::lround(bounds.Width())) + 1;
    height = int32(std::lround(bounds.Height())) + 1;
    bytes_per_row = (width * bpp + 3) & ~3;
    bits.assign(size_t(bytes_per_row) * size_t(height), 0);
}

status_t BBitmap::InitCheck() const
{
    return bits.empty() ? B_BAD_VALUE : B_OK;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space data_space)
{
    const int32 src_bpp = bytes_per_pixel(data_space);
    const int32 dst_bpp = bytes_per_pixel(space);
    if (!data || length <= 0 || offset < 0 || bits.empty() || src_bpp == 0)
        return;
    const auto* src = static_cast<const uint8*>(data);
    // The source is packed pixels; the offset counts bytes of the bitmap.
    const BScreen screen;
    // With such rows of 5 pixels in 8 bytes, offset 10 is column 2 of row 1, hence pixel 2 + 1 * 5
    // = 7.
    const int32 first_pixel = (offset % bytes_per_row) / dst_bpp + (offset / bytes_per_row) * width;
    const int32 count = length / src_bpp;
    for (int32 i = 0; i < count; i++) {
        const int32 pixel = first_pixel + i;
        const int32 x = pixel % width, y = pixel / width;
        if (y >= height)
            break;
        uint8* dst = bits.data() + size_t(y) * size_t(bytes_per_row) + size_t(x) * size_t(dst_bpp);
        const uint8* s = src + size_t(i) * size_t(src_bpp);
        if (dst_bpp == src_bpp) {
            // Equal pixel sizes are copied unchanged, so B_RGB32 data bring their fourth byte
            // along into a B_RGBA32 bitmap.
            std::memcpy(dst, s, size_t(dst_bpp));
        } else if (dst_bpp == 4) {
            const rgb_color c = screen.ColorForIndex(s[0]);
            dst[0] = c.blue;
            dst[1] = c.green;
            dst[2] = c.red;
            dst[3] = c.alpha;
        } else {
            dst[0] = screen.IndexForColor(s[2], s[1], s[0]);
        }
    }
}

rgb_color BBitmap::PixelAt(int32 x, int32 y) const
{
    if (bits.empty() || x < 0 || y < 0 || x >= width || y >= height)
        return B_TRANSPARENT_COLOR;
    const uint8* p = bits.data() + size_t(y) * size_t(bytes_per_row);
    if (space == B_CMAP8)
        return system_colors()->color_list[p[x]];
    p += size_t(x) * 4;
    // The fourth byte counts as alpha in B_RGBA32 alone; B_RGB32 pixels are answered as opaque.
    return rgb_color{p[2], p[1], p[0], space == B_RGBA32 ? p[3] : uint8(255)};
}
