#pragma once
// Snapshots of windows at two interface scales: a window's framebuffer copied out, written as a
// PNG artefact (artifacts/ in the test's working directory), and the check that a picture made
// at a larger scale shows what the one at scale 1 shows, enlarged.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"

#include <string>
#include <vector>

class BWindow;

// Windows made while it lives have the scale.
struct AtScale {
    explicit AtScale(float scale);
    ~AtScale();
};

struct WindowPicture {
    BRect bounds; // the window's, in its coordinates
    float scale = 1;
    int32 width = 0, height = 0; // device pixels
    std::vector<rgb_color> pixels;
    rgb_color At(int32 x, int32 y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// After the window is idle (it must run).
WindowPicture picture_of(BWindow* window);
// Writes artifacts/name.
void save_snapshot(BWindow* window, const std::string& name);
// The scaled picture keeps the plain one's coordinates and is its size times its (whole)
// scale; wherever the plain picture is one colour around a pixel (no text or edge near it),
// the scaled one shows that colour over all the pixel's device pixels. Text, drawn at the
// device's size, may end a little earlier or later: 98 % of those pixels must agree.
void expect_enlarged(const WindowPicture& scaled, const WindowPicture& plain);
