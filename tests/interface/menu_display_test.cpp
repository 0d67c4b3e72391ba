// Menus with the real pointer on an X display (the sdl driver under Xvfb): a submenu reached
// across its menu's other items and border stays open and its item is chosen with a click.
// Needs DOLMETS_TEST_DISPLAY (scripts/with-test-services.sh); skips without it.

#include "platform/backend/display_driver.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Screen.h"
#include "platform/interface/Window.h"
#include "tests/interface/x_tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr uint32 MSG_INPUT = DOLMETS_FOURCC('i', 'n', 'p', 't');

class ChoiceWindow : public BWindow {
public:
    ChoiceWindow() : BWindow(BRect(200, 150, 599, 349), "dolmets-e2e-menus", B_TITLED_WINDOW, 0) {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == MSG_INPUT)
            message->FindInt32("index", &chosen);
        else
            BWindow::MessageReceived(message);
    }
    int32 chosen = -1; // under the window's lock
};

void move_pointer(BPoint screen, const char* then = "")
{
    run_command("xdotool mousemove " + std::to_string(int(screen.x)) + " " +
                std::to_string(int(screen.y)) + " " + then);
}

BPoint centre(BRect r)
{
    return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

} // namespace

TEST(SdlMenus, ASubmenuIsReachedAndClickedWithThePointer)
{
    const SdlTestDisplay display;
    NEED_SDL_DISPLAY(display);
    ASSERT_STREQ(display_driver()->name, "sdl");

    auto* window = new ChoiceWindow;
    auto* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    auto* source = new BMenu("Source");
    auto* input_a = new BMenu("Input A");
    for (const char* label : {"One", "Two", "Three", "Four"})
        input_a->AddItem(new BMenuItem(label, new BMessage(MSG_INPUT)));
    auto* input_b = new BMenu("Input B");
    input_b->AddItem(new BMenuItem("Five", new BMessage(MSG_INPUT)));
    source->AddItem(input_a);
    source->AddItem(input_b);
    bar->AddItem(source);
    window->AddChild(bar);
    window->Show();
    ASSERT_TRUE(pump_sync(window));
    ASSERT_TRUE(pump_until(window, [&] { return !x_window_id("dolmets-e2e-menus").empty(); }));

    const auto screen_of = [&](BMenu* menu, BRect r) { return menu->ConvertToScreen(r); };
    BPoint title;
    ASSERT_TRUE(pump_until(window, [&] {
        title = centre(screen_of(bar, bar->ItemAt(0)->Frame()));
        return true;
    }));
    move_pointer(title, "click 1");
    BRect a, b, popup;
    ASSERT_TRUE(pump_until(window, [&] {
        if (bar->OpenMenuAt(0) != source || source->Window() == nullptr)
            return false;
        a = screen_of(source, source->ItemAt(0)->Frame());
        b = screen_of(source, source->ItemAt(1)->Frame());
        popup = source->Window()->Frame();
        return true;
    }));
    move_pointer(BPoint(a.left + 4, centre(a).y));
    ASSERT_TRUE(pump_until(window, [&] { return bar->OpenMenuAt(1) == input_a; }));
    // Down and to the right across Input B and out over the border, into the submenu.
    move_pointer(BPoint(a.right - 6, b.top + 2));
    move_pointer(BPoint(popup.right, b.top + 3));
    BRect three;
    ASSERT_TRUE(pump_until(window, [&] {
        if (bar->OpenMenuAt(1) != input_a || input_a->Window() == nullptr)
            return false;
        three = screen_of(input_a, input_a->ItemAt(2)->Frame());
        return true;
    }));
    move_pointer(centre(three), "click 1");
    EXPECT_TRUE(pump_until(window, [&] { return window->chosen == 2; }));
    EXPECT_TRUE(pump_until(window, [&] { return bar->CountOpenMenus() == 0; }));

    window->Lock();
    window->Quit();
    for (int i = 0; i < 10; i++)
        display_driver()->pump(10000);
}

// A menu too long for the screen, on the real display: it ends at the screen's bottom, and
// the wheel over it (X buttons 4 and 5) scrolls it under the pointer.
TEST(SdlMenus, TheWheelScrollsAMenuTallerThanTheScreen)
{
    const SdlTestDisplay display;
    NEED_SDL_DISPLAY(display);
    ASSERT_STREQ(display_driver()->name, "sdl");

    auto* window = new ChoiceWindow;
    auto* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    auto* many = new BMenu("Many");
    for (int32 i = 0; i < 200; i++)
        many->AddItem(new BMenuItem(("Choice " + std::to_string(i)).c_str(), new BMessage(MSG_INPUT)));
    bar->AddItem(many);
    window->AddChild(bar);
    window->Show();
    ASSERT_TRUE(pump_sync(window));
    ASSERT_TRUE(pump_until(window, [&] { return !x_window_id("dolmets-e2e-menus").empty(); }));

    BPoint title;
    ASSERT_TRUE(pump_until(window, [&] {
        title = centre(bar->ConvertToScreen(bar->ItemAt(0)->Frame()));
        return true;
    }));
    move_pointer(title, "click 1");
    BRect popup, third;
    ASSERT_TRUE(pump_until(window, [&] {
        if (bar->OpenMenuAt(0) != many || many->Window() == nullptr)
            return false;
        popup = many->Window()->Frame();
        third = many->ConvertToScreen(many->ItemAt(2)->Frame());
        return true;
    }));
    EXPECT_LE(popup.bottom, BScreen().Frame().bottom);
    EXPECT_GT(popup.top, title.y) << "below its title";
    // The wheel turns where the pop-up is on the screen, the pointer on its third item.
    ASSERT_TRUE(pump_until(window, [&] {
        return !run_command("xdotool search --onlyvisible --name '^Many$' 2>/dev/null").empty();
    }));
    move_pointer(centre(third));
    ASSERT_TRUE(pump_until(window, [&] { return bar->OpenMenuAt(0) == many; }));
    // Four notches down and one up: three notches of items further on.
    move_pointer(centre(third), "click --repeat 4 5 click 4");
    const int32 expected = 2 + 3 * int32(BMenuBar::kWheelItems);
    int32 under = -1;
    ASSERT_TRUE(pump_until(window, [&] {
        under = many->ItemIndexAt(many->ConvertFromScreen(centre(third)));
        return under == expected;
    })) << "the item under the pointer is " << under << ", not " << expected;
    move_pointer(centre(third), "click 1");
    EXPECT_TRUE(pump_until(window, [&] { return window->chosen == expected; }));
    EXPECT_TRUE(pump_until(window, [&] { return bar->CountOpenMenus() == 0; }));

    window->Lock();
    window->Quit();
    for (int i = 0; i < 10; i++)
        display_driver()->pump(10000);
}
