/*
 * Writes a pixel buffer to a PNG file through libpng, converting one row at a time into a reused
 * RGB buffer. Arguments are checked before the file is created, and each later exit releases the
 * libpng structures and closes the file.
 */
#include "platform/backend/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

status_t write_png_file(const char* path, const uint32* pixels, int32 width, int32 height,
                        int32 stride)
{
    if (!path || !pixels || width <= 0 || height <= 0 || stride < width)
        return B_BAD_VALUE;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return B_ERROR;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return B_ERROR;
    }
    // Created before setjmp, so a longjmp back into this function skips no destructor.
    std::vector<png_byte> row(size_t(width) * 3);
    // libpng reports errors by longjmp; nothing with a destructor is created after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return B_ERROR;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32 y = 0; y < height; y++) {
        // Widened before multiplying, so large images don't overflow int32.
        const uint32* src = pixels + size_t(y) * size_t(stride);
        for (int32 x = 0; x < width; x++) {
            // The casts keep the low eight bits: 0x00336699 gives 0x33, 0x66, 0x99.
            row[size_t(x) * 3] = png_byte(src[x] >> 16);
            row[size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
            row[size_t(x) * 3 + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered data, so a full disk may show up only here.
    return std::fclose(file) == 0 ? B_OK : B_ERROR;
}
