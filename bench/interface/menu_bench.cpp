// Menus on a real X display with the sdl driver: from a pointer press on a menu title (made
// with the XTest extension) to the first frame in which the menu is on the screen whole, and
// from moving the pointer onto the next title to the frame in which the new menu is whole and
// nothing is left of the old one. The application's own loop pumps the display on the main
// thread, as in the program; the measuring runs beside it. Run under
// scripts/with-test-services.sh (it reads DOLMETS_TEST_DISPLAY), with and without a window
// manager: `DISPLAY=$DOLMETS_TEST_DISPLAY openbox &` first. Does nothing without a display.

#include "platform/app/Application.h"
#include "platform/interface/DisplayLink.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32 kLeft = 100, kTop = 100;
constexpr int32 kItems = 12;

Display* x_display = nullptr;

// What the X server shows in rect (screen coordinates), as 0x00RRGGBB.
std::vector<uint32> screen_pixels(BRect rect)
{
    const int w = rect.IntegerWidth() + 1, h = rect.IntegerHeight() + 1;
    std::vector<uint32> pixels(size_t(w) * size_t(h), 0);
    XImage* image = XGetImage(x_display, DefaultRootWindow(x_display), int(rect.left),
                              int(rect.top), unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr)
        return pixels;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            pixels[size_t(y) * size_t(w) + size_t(x)] = uint32(XGetPixel(image, x, y)) & 0xffffff;
    XDestroyImage(image);
    return pixels;
}

struct MenuFixture {
    MenuFixture()
    {
        window = new BWindow(BRect(kLeft, kTop, kLeft + 399, kTop + 299), "dolmets-menu-bench",
                             B_TITLED_WINDOW, B_NOT_RESIZABLE);
        bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
        for (const char* title : {"Project", "Edit", "Play"}) {
            auto* menu = new BMenu(title);
            for (int32 i = 0; i < kItems; i++)
                menu->AddItem(new BMenuItem(("Item number " + std::to_string(i)).c_str(),
                                            new BMessage(DOLMETS_FOURCC('i', 't', 'e', 'm'))));
            bar->AddItem(menu);
        }
        window->AddChild(bar);
        window->Show();
        Settle();
        window->Lock();
        origin = window->Frame().LeftTop(); // a window manager may have moved it
        window->Unlock();
        background = screen_pixels(MenuArea());
    }
    ~MenuFixture()
    {
        window->Lock();
        window->Quit();
    }
    // Lets the display show what is pending.
    static void Settle() { snooze(300000); }
    // The screen below the bar, where the menus open.
    BRect MenuArea() const { return BRect(origin.x, origin.y + BarHeight() + 1, origin.x + 599, origin.y + 499); }
    int32 BarHeight() const
    {
        window->Lock();
        const int32 h = bar->Frame().IntegerHeight();
        window->Unlock();
        return h;
    }
    BPoint TitleCentre(int32 index) const
    {
        window->Lock();
        const BRect f = bar->ItemAt(index)->Frame();
        window->Unlock();
        return origin + BPoint((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    }
    // What the screen below the bar shows with each title's menu open alone, taken once the
    // menu has long been shown (the comparison then touches no window of the program, so
    // measuring does not make it draw).
    void TakeReferences()
    {
        for (int32 title = 0; title < 2; title++) {
            Click(TitleCentre(title));
            snooze(1500000);
            shown.push_back(screen_pixels(MenuArea()));
            Click(TitleCentre(title));
            snooze(1500000);
        }
    }
    bool ShowsMenu(int32 title) { return screen_pixels(MenuArea()) == shown[size_t(title)]; }
    bool ShowsNoMenu() { return screen_pixels(MenuArea()) == background; }
    // Waits until done() or 5 s; the time since since.
    template <typename Done> double WaitUntil(bigtime_t since, Done done)
    {
        while (!done()) {
            if (system_time() - since > 5000000)
                return -1;
            snooze(500);
        }
        return double(system_time() - since) / 1e6;
    }
    static void Click(BPoint where)
    {
        XTestFakeMotionEvent(x_display, -1, int(where.x), int(where.y), CurrentTime);
        XTestFakeButtonEvent(x_display, 1, True, CurrentTime);
        XTestFakeButtonEvent(x_display, 1, False, CurrentTime);
        XFlush(x_display);
    }
    static void Move(BPoint where)
    {
        XTestFakeMotionEvent(x_display, -1, int(where.x), int(where.y), CurrentTime);
        XFlush(x_display);
    }

    BWindow* window;
    BMenuBar* bar;
    BPoint origin;
    std::vector<uint32> background;
    std::vector<std::vector<uint32>> shown;
};

void BM_MenuOpen(benchmark::State& state)
{
    MenuFixture f;
    f.TakeReferences();
    for (auto _ : state) {
        const bigtime_t start = system_time();
        MenuFixture::Click(f.TitleCentre(0));
        const double seconds = f.WaitUntil(start, [&] { return f.ShowsMenu(0); });
        if (seconds < 0) {
            state.SkipWithError("the menu never appeared whole");
            break;
        }
        state.SetIterationTime(seconds);
        MenuFixture::Click(f.TitleCentre(0)); // a second click closes it
        if (f.WaitUntil(system_time(), [&] { return f.ShowsNoMenu(); }) < 0) {
            state.SkipWithError("the menu never closed");
            break;
        }
    }
}

void BM_MenuSwitch(benchmark::State& state)
{
    MenuFixture f;
    f.TakeReferences();
    MenuFixture::Click(f.TitleCentre(0));
    if (f.WaitUntil(system_time(), [&] { return f.ShowsMenu(0); }) < 0) {
        state.SkipWithError("the first menu never appeared");
        return;
    }
    int32 shown = 0;
    for (auto _ : state) {
        const int32 next = shown == 0 ? 1 : 0; // between two titles of different widths
        const bigtime_t start = system_time();
        MenuFixture::Move(f.TitleCentre(next));
        const double seconds = f.WaitUntil(start, [&] { return f.ShowsMenu(next); });
        if (seconds < 0) {
            state.SkipWithError("the next menu never appeared alone");
            break;
        }
        state.SetIterationTime(seconds);
        shown = next;
    }
    MenuFixture::Click(f.TitleCentre(shown));
    f.WaitUntil(system_time(), [&] { return f.ShowsNoMenu(); });
}

BENCHMARK(BM_MenuOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MenuSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    const char* display = std::getenv("DOLMETS_TEST_DISPLAY");
    if (display == nullptr || *display == '\0') {
        std::fprintf(stderr, "DOLMETS_TEST_DISPLAY is not set: run under "
                             "scripts/with-test-services.sh\n");
        return 0;
    }
    setenv("DISPLAY", display, 1);
    setenv("DOLMETS_VIDEO", "sdl", 1);
    unsetenv("WAYLAND_DISPLAY");
    x_display = XOpenDisplay(display);
    if (x_display == nullptr) {
        std::fprintf(stderr, "cannot open display %s\n", display);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    BApplication app("application/x-vnd.dolmets-menu-bench");
    install_display_pump(); // before Run: the windows come later, from the measuring thread
    std::thread measuring([] {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        be_app->PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    measuring.join();
    XCloseDisplay(x_display);
    return 0;
}
