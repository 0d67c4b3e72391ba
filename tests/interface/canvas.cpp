/*
 * Hosts a view in a window for drawing tests and reads the drawn pixels back from the window's
 * framebuffer. The constructor takes the window's lock and keeps it until the destructor quits the
 * window, so drawing and reading in between need no locking.
 */
#include "tests/interface/canvas.h"

Canvas::Canvas(BRect frame)
    : window(new BWindow(frame, "canvas", B_TITLED_WINDOW, 0)),
      view(new BView(window->Bounds(), "canvas", B_FOLLOW_ALL, B_WILL_DRAW))
{
    window->Lock();
    window->AddChild(view);
    window->UpdateIfNeeded();
}

Canvas::~Canvas()
{
    window->Quit(); // never run: deleted at once
}

rgb_color Canvas::Pixel(int32 x, int32 y) const
{
    // The stride counts 32-bit pixels, not bytes; x and y must lie inside Pixels().
    const uint32 p = window->Framebuffer()[size_t(y) * size_t(window->FramebufferStride()) + size_t(x)];
    return rgb_color{uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
}

int32 Canvas::Count(rgb_color color, BRect rect) const
{
    int32 n = 0;
    for (int32 y = int32(rect.top); y <= int32(rect.bottom); y++)
        for (int32 x = int32(rect.left); x <= int32(rect.right); x++)
            n += Pixel(x, y) == color;
    return n;
}

int32 Canvas::Count(rgb_color color) const
{
    return Count(color, Pixels());
}

BRect Canvas::Pixels() const
{
    // Edges are inclusive, so a framebuffer 100 pixels wide gives a right edge of 99.
    return BRect(0, 0, float(window->FramebufferWidth() - 1), float(window->FramebufferHeight() - 1));
}

BRect Canvas::Extent(rgb_color background) const
{
    // Comes back as default-constructed when no pixel differs.
    BRect extent;
    for (int32 y = 0; y < window->FramebufferHeight(); y++)
        for (int32 x = 0; x < window->FramebufferWidth(); x++)
            if (!(Pixel(x, y) == background))
                extent = extent | BRect(float(x), float(y), float(x), float(y));
    return extent;
}
