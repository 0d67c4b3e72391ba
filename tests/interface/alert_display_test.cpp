// Alerts on an X display (the sdl driver under Xvfb), as a window manager sees them: titled
// with the program's name, a dialog of the window in front (WM_TRANSIENT_FOR) and of a fixed
// size (WM_NORMAL_HINTS), read back with xprop. Needs DOLMETS_TEST_DISPLAY
// (scripts/with-test-services.sh); skips without it.

#include "platform/app/Application.h"
#include "platform/backend/display_driver.h"
#include "platform/interface/Alert.h"
#include "platform/interface/Window.h"
#include "tests/interface/x_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The value xprop gives for a property, e.g. "window id # 0x1400003".
std::string x_property(const std::string& id, const char* property)
{
    return run_command("xprop -id " + id + " " + property);
}

} // namespace

TEST(SdlAlerts, AreTitledDialogsOfTheirWindowWithAFixedSize)
{
    const SdlTestDisplay display;
    NEED_SDL_DISPLAY(display);
    ASSERT_STREQ(display_driver()->name, "sdl");

    BApplication app("application/x-vnd.Test.AlertProbe");
    auto* window = new BWindow(BRect(100, 100, 399, 299), "dolmets-e2e-document", B_TITLED_WINDOW, 0);
    window->Show();
    ASSERT_TRUE(pump_sync(window));
    std::string parent_id;
    ASSERT_TRUE(pump_until(window, [&] { return !(parent_id = x_window_id("dolmets-e2e-document")).empty(); }));

    struct Case { const char* title; const char* shown; };
    for (const Case& c : {Case{"", "AlertProbe"}, Case{"Unsaved work", "AlertProbe: Unsaved work"}}) {
        SCOPED_TRACE(c.shown);
        auto* alert = new BAlert(c.title, "A text that stays as it was given.", "Cancel", "OK");
        const BMessenger alert_messenger(alert);
        ASSERT_EQ(alert->Go(nullptr), B_OK);
        std::string id;
        ASSERT_TRUE(pump_until(window, [&] { return !(id = x_window_id(c.shown)).empty(); }));
        ASSERT_TRUE(pump_sync(alert));
        EXPECT_STREQ(alert->Text(), "A text that stays as it was given.");

        // Xlib prints ids as 0x…; xdotool in decimal.
        const std::string transient = x_property(id, "WM_TRANSIENT_FOR");
        const size_t hex = transient.find("0x");
        ASSERT_NE(hex, std::string::npos) << transient;
        EXPECT_EQ(std::stoul(transient.substr(hex), nullptr, 16), std::stoul(parent_id)) << transient;

        const std::string hints = x_property(id, "WM_NORMAL_HINTS");
        alert->Lock();
        const BRect bounds = alert->Bounds();
        alert->Unlock();
        const std::string size = std::to_string(bounds.IntegerWidth() + 1) + " by " +
                                 std::to_string(bounds.IntegerHeight() + 1);
        EXPECT_NE(hints.find("program specified minimum size: " + size), std::string::npos) << hints;
        EXPECT_NE(hints.find("program specified maximum size: " + size), std::string::npos) << hints;

        if (alert_messenger.LockTarget())
            alert->Quit();
        for (int i = 0; i < 5; i++)
            display_driver()->pump(10000);
    }

    window->Lock();
    window->Quit();
    for (int i = 0; i < 10; i++)
        display_driver()->pump(10000);
}
