// The sdl driver on a real X display: what a window draws is what the X server shows, and
// input made with xdotool reaches the right views. Needs DOLMETS_TEST_DISPLAY (an Xvfb display
// started by scripts/with-test-services.sh); skips without it.

#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/backend/display_driver.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"
#include "tests/interface/recorder.h"
#include "tests/interface/x_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <atomic>
#include <thread>

namespace {

const BRect kWindowFrame(40, 50, 279, 189);

class SdlDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char* display = std::getenv("DOLMETS_TEST_DISPLAY");
        if (!display || !*display)
            return;
        setenv("DISPLAY", display, 1);
        setenv("DOLMETS_VIDEO", "sdl", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void SetUp() override
    {
        const char* display = std::getenv("DOLMETS_TEST_DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "DOLMETS_TEST_DISPLAY is not set: no X display to test the sdl "
                            "driver on (run under scripts/with-test-services.sh)";
        ASSERT_STREQ(display_driver()->name, "sdl");
        // One test at a time on a display: they share its pointer and keyboard focus.
        const std::string lock = std::string("/tmp/dolmets-test-display") + display + ".lock";
        display_lock = open(lock.c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(display_lock, 0);
        ASSERT_EQ(flock(display_lock, LOCK_EX), 0);
    }

    // A shown window at a fixed place with two views, left and right, drawn and on screen.
    // Created at created_at and moved and resized to its place before it is shown, when that
    // differs.
    void OpenWindow(const char* title, BRect created_at = kWindowFrame)
    {
        window = new RecorderWindow(created_at, nullptr, title);
        left = new RecorderView(BRect(10, 10, 109, 129), "left");
        right = new RecorderView(BRect(130, 10, 229, 129), "right");
        left->SetViewColor(200, 40, 40);
        right->SetViewColor(40, 40, 200);
        window->AddChild(left);
        window->AddChild(right);
        if (created_at != kWindowFrame) {
            for (int i = 0; i < 3; i++)
                display_driver()->pump(10000); // the native window is made at created_at
            window->ResizeTo(kWindowFrame.Width(), kWindowFrame.Height());
            window->MoveTo(kWindowFrame.LeftTop());
        }
        window->Show();
        ASSERT_TRUE(pump_sync(window));
        ASSERT_TRUE(pump_until(window, [&] { return !x_window_id(title).empty(); }));
        x_id = x_window_id(title);
        // Where the content landed: where we asked without a window manager; a window manager
        // may move it to make room for its frame, so let that settle first.
        const bigtime_t settle = system_time() + 300000;
        pump_until(window, [&] { return system_time() > settle; });
        const std::string info = run_command("xwininfo -id " + x_id);
        const char* x = std::strstr(info.c_str(), "Absolute upper-left X:");
        const char* y = std::strstr(info.c_str(), "Absolute upper-left Y:");
        ASSERT_TRUE(x && y) << info;
        screen_x = std::atoi(x + std::strlen("Absolute upper-left X:"));
        screen_y = std::atoi(y + std::strlen("Absolute upper-left Y:"));
        ASSERT_TRUE(pump_until(window, [&] {
            return window->Frame().LeftTop() == BPoint(float(screen_x), float(screen_y));
        })) << "the window does not know where it is";
    }
    // How many pixels of the window's content differ on screen from its framebuffer.
    int32 ScreenMismatches()
    {
        Screenshot shot;
        if (!take_screenshot(&shot))
            return -1;
        window->Lock();
        const BRect bounds = window->Bounds();
        int32 mismatches = 0;
        for (int32 y = 0; y <= bounds.IntegerHeight(); y++)
            for (int32 x = 0; x <= bounds.IntegerWidth(); x++) {
                const uint32 p = window->Framebuffer()[size_t(y) * size_t(window->FramebufferStride()) + size_t(x)];
                const rgb_color want{uint8(p >> 16), uint8(p >> 8), uint8(p), 255};
                mismatches += !(shot.At(screen_x + x, screen_y + y) == want);
            }
        window->Unlock();
        return mismatches;
    }
    void TearDown() override
    {
        if (window) {
            window->Lock();
            window->Quit();
            for (int i = 0; i < 10; i++)
                display_driver()->pump(10000); // lets the driver close the native window
        }
        if (display_lock >= 0)
            close(display_lock); // releases the display for the next test
    }
    // xdotool at a point of the window's content.
    void XdoAt(BPoint where, const std::string& then)
    {
        run_command("xdotool mousemove " + std::to_string(screen_x + int(where.x)) + " " +
                    std::to_string(screen_y + int(where.y)) + " " + then);
    }

    RecorderWindow* window = nullptr;
    RecorderView* left = nullptr;
    RecorderView* right = nullptr;
    std::string x_id;
    int screen_x = 0, screen_y = 0;
    int display_lock = -1;
};

bool has(const std::vector<MouseEvent>& events, const char* what)
{
    for (const MouseEvent& e : events)
        if (e.what == what)
            return true;
    return false;
}

} // namespace

TEST_F(SdlDisplay, ScreenShowsTheFramebuffer)
{
    OpenWindow("dolmets-e2e-draw");
    ASSERT_TRUE(window->Lock());
    left->SetHighColor(255, 255, 255);
    left->DrawString("Shown", BPoint(10, 40));
    left->SetHighColor(0, 0, 0);
    left->StrokeLine(BPoint(0, 60), BPoint(99, 119));
    right->InvertRect(BRect(20, 20, 59, 59));
    window->Unlock();
    ASSERT_TRUE(pump_sync(window));

    EXPECT_EQ(ScreenMismatches(), 0);
    Screenshot shot;
    ASSERT_TRUE(take_screenshot(&shot));
    EXPECT_EQ(shot.At(screen_x + 12, screen_y + 12), (rgb_color{200, 40, 40, 255}));
    EXPECT_EQ(shot.At(screen_x + 160, screen_y + 40), (rgb_color{255 - 40, 255 - 40, 255 - 200, 255}));
}

TEST_F(SdlDisplay, AWindowResizedBeforeItIsFirstShownIsDrawnWhole)
{
    // Created small and made its size before Show, as alerts are: all of it reaches the screen.
    OpenWindow("dolmets-e2e-resized", BRect(0, 0, 99, 99));
    EXPECT_EQ(ScreenMismatches(), 0);
}

TEST_F(SdlDisplay, TheApplicationLoopPumpsTheDisplay)
{
    BApplication app("application/x-vnd.dolmets-e2e");
    OpenWindow("dolmets-e2e-app");
    window->allow_quit = true;
    RecorderView* view = left;
    BWindow* w = window;
    std::atomic<bool> clicked_seen{false};
    std::thread user([&] {
        XdoAt(BPoint(20, 30), "click 1");
        for (int i = 0; i < 500; i++) {
            w->Lock();
            const bool clicked = !view->mouse.empty() && view->mouse.back().what == "up";
            w->Unlock();
            if (clicked) {
                clicked_seen = true;
                break;
            }
            snooze(10000);
        }
        be_app->PostMessage(B_QUIT_REQUESTED);
    });
    app.Run(); // the main thread pumps the display until the application quits
    user.join();
    window = nullptr; // quit and deleted by the application
    EXPECT_TRUE(clicked_seen);
    EXPECT_EQ(count_windows(), 0);
}

TEST_F(SdlDisplay, PopUpWindowsShowWithoutBorderWhereAskedAndTakeClicks)
{
    OpenWindow("dolmets-e2e-popup-owner");
    auto* popup = new BWindow(BRect(300, 320, 379, 359), "popup", B_NO_BORDER_WINDOW_LOOK,
                              B_FLOATING_APP_WINDOW_FEEL, B_NOT_RESIZABLE);
    auto* item = new RecorderView(BRect(0, 0, 79, 39), "item");
    item->SetViewColor(10, 200, 10);
    popup->AddChild(item);
    popup->Show();
    ASSERT_TRUE(pump_sync(popup));
    Screenshot shot;
    ASSERT_TRUE(take_screenshot(&shot));
    EXPECT_EQ(shot.At(300, 320), (rgb_color{10, 200, 10, 255})); // no frame around it
    EXPECT_EQ(shot.At(379, 359), (rgb_color{10, 200, 10, 255}));
    EXPECT_NE(shot.At(380, 360), (rgb_color{10, 200, 10, 255}));
    run_command("xdotool mousemove 310 330 click 1");
    EXPECT_TRUE(pump_until(popup, [&] { return has(item->mouse, "up"); }));
    popup->Lock();
    popup->Quit();
}

TEST_F(SdlDisplay, ClicksAndRightClicksReachTheRightViews)
{
    OpenWindow("dolmets-e2e-click");
    XdoAt(BPoint(20, 30), "click 1");
    ASSERT_TRUE(pump_until(window, [&] { return has(left->mouse, "up"); }));
    XdoAt(BPoint(150, 40), "click 3");
    ASSERT_TRUE(pump_until(window, [&] { return has(right->mouse, "up"); }));
    ASSERT_TRUE(window->Lock());
    bool left_down = false, right_down = false;
    for (const MouseEvent& e : left->mouse)
        if (e.what == "down") {
            left_down = true;
            EXPECT_EQ(e.where, BPoint(10, 20));
            EXPECT_EQ(e.buttons, B_PRIMARY_MOUSE_BUTTON);
        }
    for (const MouseEvent& e : right->mouse)
        if (e.what == "down") {
            right_down = true;
            EXPECT_EQ(e.where, BPoint(20, 30));
            EXPECT_EQ(e.buttons, B_SECONDARY_MOUSE_BUTTON);
        }
    window->Unlock();
    EXPECT_TRUE(left_down);
    EXPECT_TRUE(right_down);
}

TEST_F(SdlDisplay, TheWheelReachesTheViewUnderThePointerWithItsDirection)
{
    OpenWindow("dolmets-e2e-wheel");
    // X buttons 4 and 5 turn the wheel away from and towards the user, 6 and 7 sideways.
    XdoAt(BPoint(150, 40), "click 5 click 5 click 4");
    XdoAt(BPoint(30, 50), "click 7");
    ASSERT_TRUE(pump_until(window, [&] { return right->wheels.size() >= 3 && !left->wheels.empty(); }));
    ASSERT_TRUE(window->Lock());
    std::vector<float> vertical;
    for (const BMessage& m : right->wheels) {
        float dy = 0;
        BPoint where;
        m.FindFloat("be:wheel_delta_y", &dy);
        m.FindPoint("where", &where);
        vertical.push_back(dy);
        EXPECT_EQ(where, BPoint(150, 40));
    }
    float dx = 0;
    left->wheels[0].FindFloat("be:wheel_delta_x", &dx);
    window->Unlock();
    EXPECT_EQ(vertical, (std::vector<float>{1, 1, -1}));
    EXPECT_EQ(dx, 1);
}

TEST_F(SdlDisplay, AToolTipWindowAppearsAfterThePointerRests)
{
    OpenWindow("dolmets-e2e-tip");
    ASSERT_TRUE(window->Lock());
    right->SetToolTip("Right side tip");
    window->Unlock();
    XdoAt(BPoint(150, 40), "mousemove_relative 1 1");
    ASSERT_TRUE(pump_until(window, [&] { return std::string(window->ShownToolTip()) == "Right side tip"; }));
    // The tip is a window of its own on the X display, named by its text.
    ASSERT_TRUE(pump_until(window, [&] {
        return run_command("xwininfo -root -tree").find("\"Right side tip\"") != std::string::npos;
    }));
    XdoAt(BPoint(40, 40), "");
    ASSERT_TRUE(pump_until(window, [&] { return std::string(window->ShownToolTip()).empty(); }));
}

TEST_F(SdlDisplay, DragsStayWithTheCapturingView)
{
    OpenWindow("dolmets-e2e-drag");
    left->capture_on_down = true;
    const auto at = [&](int x, int y) {
        return " mousemove " + std::to_string(screen_x + x) + " " + std::to_string(screen_y + y);
    };
    XdoAt(BPoint(30, 30), "mousedown 1" + at(70, 30) + at(130, 35) + at(140, 40) + " mouseup 1");
    ASSERT_TRUE(pump_until(window, [&] { return has(left->mouse, "up"); }));
    ASSERT_TRUE(window->Lock());
    bool outside = false;
    for (const MouseEvent& e : left->mouse)
        outside = outside || (e.what == "moved" && e.transit == B_OUTSIDE_VIEW &&
                              e.buttons == B_PRIMARY_MOUSE_BUTTON && e.where.x > 109);
    EXPECT_TRUE(outside);
    EXPECT_FALSE(has(right->mouse, "down"));
    EXPECT_FALSE(has(right->mouse, "up"));
    EXPECT_EQ(left->mouse.back().what, "up");
    EXPECT_EQ(left->mouse.back().where, BPoint(130, 30)); // window (140, 40)
    window->Unlock();
}

TEST_F(SdlDisplay, CtrlShortcutsAndTypingReachTheWindow)
{
    OpenWindow("dolmets-e2e-keys");
    ASSERT_TRUE(window->Lock());
    BMessage save(DOLMETS_FOURCC('s', 'a', 'v', 'e'));
    window->AddShortcut('s', 0, &save);
    right->MakeFocus();
    window->Unlock();
    // Without a window manager the keyboard focus does not follow clicks.
    run_command("xdotool windowfocus --sync " + x_id + " 2>/dev/null");
    run_command("xdotool key --window " + x_id + " ctrl+s");
    run_command("xdotool type --window " + x_id + " ok");
    ASSERT_TRUE(pump_until(window, [&] { return !window->messages.empty() && right->keys.size() >= 2; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(window->messages[0].what, DOLMETS_FOURCC('s', 'a', 'v', 'e'));
    EXPECT_EQ(right->keys, (std::vector<std::string>{"o", "k"}));
    window->Unlock();
}

TEST_F(SdlDisplay, KeypadOperatorsAndCtrlPlusArriveAsTheirCharacters)
{
    OpenWindow("dolmets-e2e-keypad");
    ASSERT_TRUE(window->Lock());
    right->MakeFocus();
    window->Unlock();
    run_command("xdotool windowfocus --sync " + x_id + " 2>/dev/null");
    // Ctrl + the "+" key (shifted "=") comes as "=", as Ctrl takes keys unshifted; the keypad's
    // operators as themselves, with Ctrl or without.
    run_command("xdotool key --window " + x_id +
                " ctrl+plus ctrl+equal KP_Add ctrl+KP_Add ctrl+minus KP_Subtract ctrl+KP_Subtract");
    ASSERT_TRUE(pump_until(window, [&] { return right->keys.size() >= 7; }));
    ASSERT_TRUE(window->Lock());
    EXPECT_EQ(right->keys, (std::vector<std::string>{"=", "=", "+", "+", "-", "-", "-"}));
    window->Unlock();
}

TEST_F(SdlDisplay, FileDraggedFromAnotherProgramArrivesAtTheViewUnderThePointer)
{
    if (run_command("command -v wish").empty())
        GTEST_SKIP() << "wish (Tk) is not installed";
    // A name of this process's own: the suite may run beside another one on the same machine.
    const std::string path =
        testing::TempDir() + "dolmets e2e drop " + std::to_string(getpid()) + ".wav";
    std::ofstream(path) << "RIFF";
    OpenWindow("dolmets-e2e-drop");
    right->handles_drops = true;

    const std::string pid = run_command("wish " DRAG_SOURCE_SCRIPT " '" + path +
                                        "' >/dev/null 2>&1 & echo $!");
    ASSERT_TRUE(pump_until(window, [] { return !x_window_id("dolmets-drag-source").empty(); }));
    const BPoint target(150, 60); // in the right view
    const int tx = screen_x + int(target.x), ty = screen_y + int(target.y);
    // xdotool blocks while the two programs talk XDND, so it runs beside the pump.
    auto drag = std::async(std::launch::async, [&] {
        std::string steps = "xdotool mousemove 680 140 mousedown 1 sleep 0.2";
        for (int i = 1; i <= 8; i++)
            steps += " mousemove " + std::to_string(680 + (tx - 680) * i / 8) + " " +
                     std::to_string(140 + (ty - 140) * i / 8) + " sleep 0.1";
        run_command(steps + " mouseup 1");
    });
    const bool dropped = pump_until(window, [&] { return !right->messages.empty(); });
    drag.wait();
    run_command("kill " + pid);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(window->Lock());
    BMessage& drop = right->messages[0];
    EXPECT_EQ(drop.what, B_SIMPLE_DATA);
    entry_ref ref;
    EXPECT_EQ(drop.FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.FullPath(), std::filesystem::canonical(path).string());
    EXPECT_TRUE(drop.WasDropped());
    EXPECT_EQ(drop.DropPoint(), BPoint(float(tx), float(ty)));
    EXPECT_TRUE(left->messages.empty());
    window->Unlock();
    std::filesystem::remove(path);
}
