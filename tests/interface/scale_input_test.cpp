// Running windows at an interface scale other than 1: the display's pixels (pointer, size,
// position) reach the window in its own coordinates, and what it shows is device pixels.

#include "platform/backend/display_driver.h"
#include "platform/interface/DisplayLink.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/interface/Scale.h"
#include "tests/interface/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

struct AtScale
{
    explicit AtScale(float scale) { set_interface_scale(scale); }
    ~AtScale() { set_interface_scale(1); }
};

// A shown window at (100, 50) with a view at (10, 20)-(59, 39).
struct ScaledWindow
{
    explicit ScaledWindow(float scale) : at(scale)
    {
        window = new RecorderWindow(BRect(100, 50, 199, 99));
        view = new RecorderView(BRect(10, 20, 59, 39), "view");
        window->AddChild(view);
        window->Show();
        EXPECT_EQ(headless_sync(window), B_OK);
    }
    ~ScaledWindow()
    {
        window->Lock();
        window->Quit();
    }
    // An event from the display, in its pixels.
    void Deliver(DisplayEvent event) { window_deliver_event(window, event); }

    AtScale at;
    RecorderWindow* window;
    RecorderView* view;
};

DisplayEvent display_mouse(DisplayEventKind kind, int32 x, int32 y)
{
    DisplayEvent event(kind);
    event.x = x;
    event.y = y;
    event.buttons = kind == DisplayEventKind::mouse_up ? 0 : 1;
    return event;
}

// Width and height from a PNG file's header.
std::pair<uint32, uint32> png_size(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    const auto be32 = [&](int at) {
        return uint32(header[at]) << 24 | uint32(header[at + 1]) << 16 |
               uint32(header[at + 2]) << 8 | uint32(header[at + 3]);
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST(ScaledInput, ThePointerArrivesInTheWindowsCoordinates)
{
    struct Case
    {
        float scale;
        int32 device_x, device_y; // where the display saw the press
        BPoint view_where;        // the pixel holding it, in the view
    };
    for (const Case& k : {Case{2, 20, 40, BPoint(0, 0)}, Case{2, 21, 41, BPoint(0, 0)},
                          Case{2, 119, 79, BPoint(49, 19)}, Case{1.5f, 16, 31, BPoint(0, 0)},
                          Case{1.5f, 89, 59, BPoint(49, 19)}, Case{1, 59, 39, BPoint(49, 19)}}) {
        SCOPED_TRACE(testing::Message() << k.scale << ": " << k.device_x << "," << k.device_y);
        ScaledWindow w(k.scale);
        w.Deliver(display_mouse(DisplayEventKind::mouse_down, k.device_x, k.device_y));
        w.Deliver(display_mouse(DisplayEventKind::mouse_up, k.device_x, k.device_y));
        ASSERT_EQ(headless_sync(w.window), B_OK);
        ASSERT_EQ(w.view->mouse.size(), 2u);
        EXPECT_EQ(w.view->mouse[0].where, k.view_where);
        EXPECT_EQ(w.view->mouse[1].where, k.view_where);
    }
    // The test interface takes the window's coordinates at any scale.
    ScaledWindow w(2);
    headless_click(w.window, BPoint(35, 27));
    headless_wheel(w.window, BPoint(12, 22), 0, 1);
    ASSERT_EQ(headless_sync(w.window), B_OK);
    ASSERT_FALSE(w.view->mouse.empty());
    EXPECT_EQ(w.view->mouse.back().where, BPoint(25, 7));
    ASSERT_EQ(w.view->wheels.size(), 1u);
    BPoint wheel_where;
    w.view->wheels[0].FindPoint("where", &wheel_where);
    EXPECT_EQ(wheel_where, BPoint(12, 22)); // the wheel's "where" is the window's
}

TEST(ScaledInput, SizeAndPlaceComeFromTheDisplaysPixels)
{
    ScaledWindow w(2);
    // The user makes the window 401 x 201 display pixels: it takes the whole pixels of its
    // own, 200 x 100, and its framebuffer is their 400 x 200.
    DisplayEvent resized(DisplayEventKind::resized);
    resized.width = 401;
    resized.height = 201;
    w.Deliver(resized);
    DisplayEvent moved(DisplayEventKind::moved);
    moved.x = 301;
    moved.y = 120;
    w.Deliver(moved);
    ASSERT_EQ(headless_sync(w.window), B_OK);
    w.window->Lock();
    EXPECT_EQ(w.window->Bounds(), BRect(0, 0, 199, 99));
    EXPECT_EQ(w.window->FramebufferWidth(), 400);
    EXPECT_EQ(w.window->FramebufferHeight(), 200);
    EXPECT_EQ(w.window->Frame().LeftTop(), BPoint(150, 60));
    ASSERT_FALSE(w.window->resizes.empty());
    EXPECT_EQ(w.window->resizes.back(), BPoint(199, 99));
    w.window->Unlock();

    headless_resize(w.window, 149, 79);
    ASSERT_EQ(headless_sync(w.window), B_OK);
    w.window->Lock();
    EXPECT_EQ(w.window->Bounds(), BRect(0, 0, 149, 79));
    EXPECT_EQ(w.window->FramebufferWidth(), 300);
    EXPECT_EQ(w.window->FramebufferHeight(), 160);
    w.window->Unlock();
}

TEST(ScaledInput, PixelsAndPicturesAreTheDevicesPixels)
{
    ScaledWindow w(2);
    w.window->Lock();
    w.view->SetViewColor(250, 128, 1);
    w.view->Invalidate();
    w.window->Unlock();
    ASSERT_EQ(headless_sync(w.window), B_OK);
    // The view covers device pixels 20 … 119 across and 40 … 79 down.
    EXPECT_EQ(headless_pixel(w.window, 19, 40), (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(headless_pixel(w.window, 20, 40), (rgb_color{250, 128, 1, 255}));
    EXPECT_EQ(headless_pixel(w.window, 119, 79), (rgb_color{250, 128, 1, 255}));
    EXPECT_EQ(headless_pixel(w.window, 120, 79), (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(headless_pixel(w.window, 199, 99), (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(headless_pixel(w.window, 200, 99), B_TRANSPARENT_COLOR);

    const std::string path = testing::TempDir() + "scaled_window.png";
    ASSERT_EQ(headless_save_png(w.window, path.c_str()), B_OK);
    EXPECT_EQ(png_size(path), (std::pair<uint32, uint32>{200, 100}));
    std::remove(path.c_str());
}
