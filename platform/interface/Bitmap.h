#pragma once
// An off-screen image in B_CMAP8 (indices into the system colour map) or B_RGB32 / B_RGBA32.
// Rows are padded to a multiple of four bytes.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"

#include <vector>

class BBitmap {
public:
    BBitmap(BRect bounds, color_space space);
    BBitmap(const BBitmap& other) = default;
    BBitmap& operator=(const BBitmap& other) = default;

    // B_OK, or B_BAD_VALUE for an invalid rectangle or an unknown colour space.
    status_t InitCheck() const;
    bool IsValid() const { return InitCheck() == B_OK; }

    BRect Bounds() const { return bounds; }
    color_space ColorSpace() const { return space; }
    int32 BytesPerRow() const { return bytes_per_row; }
    int32 BitsLength() const { return int32(bits.size()); }
    void* Bits() { return bits.data(); }
    const void* Bits() const { return bits.data(); }

    // Copies length bytes of data in the given colour space into the bitmap from byte offset,
    // converting B_CMAP8 data into an RGB bitmap and RGB data into a B_CMAP8 one (nearest
    // colour). Data are packed rows of the source colour space; what would pass the end of the
    // bitmap is cut off.
    void SetBits(const void* data, int32 length, int32 offset, color_space data_space);

    // The pixel at (x, y) in bitmap coordinates as a colour; transparent outside.
    rgb_color PixelAt(int32 x, int32 y) const;

private:
    BRect bounds;
    color_space space;
    int32 width = 0;
    int32 height = 0;
    int32 bytes_per_row = 0;
    std::vector<uint8> bits;
};
