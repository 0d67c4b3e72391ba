#pragma once
// PNG output of 0x00RRGGBB pixels (libpng).

#include "platform/support/SupportDefs.h"

// Writes width x height pixels, rows stride pixels apart, as an 8-bit RGB PNG file. B_OK,
// B_BAD_VALUE for empty images, B_ERROR when the file cannot be written.
status_t write_png_file(const char* path, const uint32* pixels, int32 width, int32 height,
                        int32 stride);
