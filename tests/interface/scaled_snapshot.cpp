/*
 * Copies a window's pixels into a WindowPicture, saves windows as PNG files, and compares two
 * copies made at different scales. The comparison reads only the copies, so neither window has to
 * exist by then.
 */
#include "tests/interface/scaled_snapshot.h"

#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Scale.h"
#include "platform/interface/Window.h"
#include "platform/support/Autolock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

AtScale::AtScale(float scale)
{
    set_interface_scale(scale);
}

AtScale::~AtScale()
{
    set_interface_scale(1);
}

WindowPicture picture_of(BWindow* window)
{
    // Waiting comes before locking: the window's thread needs the lock to finish its work, so
    // waiting while holding it could hang.
    EXPECT_EQ(headless_sync(window), B_OK);
    WindowPicture p;
    BAutolock lock(window);
    p.bounds = window->Bounds();
    p.scale = window->Scale();
    p.width = window->FramebufferWidth();
    p.height = window->FramebufferHeight();
    const uint32* pixels = window->Framebuffer();
    for (int32 y = 0; y < p.height; y++)
        for (int32 x = 0; x < p.width; x++) {
            // The stride may be larger than the width; dropping the extra lets At index by width
            // alone. 0x00FA8001 becomes 250, 128, 1, and the top byte is ignored.
            const uint32 v = pixels[size_t(y) * size_t(window->FramebufferStride()) + size_t(x)];
            p.pixels.push_back(rgb_color{uint8(v >> 16), uint8(v >> 8), uint8(v), 255});
        }
    return p;
}

void save_snapshot(BWindow* window, const std::string& name)
{
    // The result is ignored because the directory may already exist.
    mkdir("artifacts", 0755);
    const std::string path = "artifacts/" + name;
    ASSERT_EQ(headless_save_png(window, path.c_str()), B_OK);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 500);
}

void expect_enlarged(const WindowPicture& scaled, const WindowPicture& plain)
{
    EXPECT_EQ(scaled.bounds, plain.bounds);
    EXPECT_EQ(scaled.width, int32(std::lround((plain.bounds.Width() + 1) * scaled.scale)));
    EXPECT_EQ(scaled.height, int32(std::lround((plain.bounds.Height() + 1) * scaled.scale)));
    // A whole scale is needed because each pixel is compared with a block of s x s device pixels.
    ASSERT_EQ(scaled.scale, std::floor(scaled.scale));
    const int32 s = int32(scaled.scale);
    int32 flat_pixels = 0, agree = 0;
    // The outermost pixels are skipped so that the 3 x 3 neighbourhood stays inside the picture.
    for (int32 y = 1; y + 1 < plain.height; y++)
        for (int32 x = 1; x + 1 < plain.width; x++) {
            const rgb_color c = plain.At(x, y);
            bool flat = true;
            for (int32 dy = -1; dy <= 1 && flat; dy++)
                for (int32 dx = -1; dx <= 1 && flat; dx++)
                    flat = plain.At(x + dx, y + dy) == c;
            if (!flat)
                continue;
            flat_pixels++;
            bool same = true;
            for (int32 dy = 0; dy < s && same; dy++)
                for (int32 dx = 0; dx < s && same; dx++)
                    same = scaled.At(x * s + dx, y * s + dy) == c;
            agree += same;
        }
    // Ensures that the share below rests on more than a quarter of the picture, and that it never
    // divides by zero.
    ASSERT_GT(flat_pixels, plain.width * plain.height / 4);
    EXPECT_GE(double(agree) / flat_pixels, 0.98) << agree << " of " << flat_pixels;
}
