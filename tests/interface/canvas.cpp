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
    return Count(color, window->Bounds());
}

BRect Canvas::Extent(rgb_color background) const
{
    BRect extent;
    const BRect b = window->Bounds();
    for (int32 y = 0; y <= b.IntegerHeight(); y++)
        for (int32 x = 0; x <= b.IntegerWidth(); x++)
            if (!(Pixel(x, y) == background))
                extent = extent | BRect(float(x), float(y), float(x), float(y));
    return extent;
}
