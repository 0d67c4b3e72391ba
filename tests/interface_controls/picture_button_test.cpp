/*
 * Checks a picture button by reading pixels: each state has a picture of its own colour, so one
 * pixel tells which picture is shown. The fixture sets up the button before its window starts and
 * closes the window at the end. Input and state changes are followed by a Sync, so that drawing
 * and messages are done before they are checked. Later reads of the button take the window's lock,
 * because the window runs on its own thread.
 */
#include "platform/interface/PictureButton.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32 MSG_PRESSED = 38;
constexpr rgb_color kGrey = {128, 128, 128, 255};

// A window holding one 22 x 22 picture button at (10, 10) whose four pictures are solid
// colours: off red, on green, disabled off grey, disabled on blue.
struct ButtonFixture
{
    TestWindow* window = new TestWindow();
    BPictureButton* button;

    explicit ButtonFixture(uint32 behavior, bool disabled_pictures = true)
    {
        // The pictures are locals that end with the constructor, while the looks are read later,
        // so the tests rely on the button not needing these objects any more.
        const BPicture off = make_solid_picture(kRed);
        const BPicture on = make_solid_picture(kGreen);
        button = new BPictureButton(BRect(10, 10, 31, 31), "button", &off, &on,
                                    new BMessage(MSG_PRESSED), behavior);
        if (disabled_pictures) {
            const BPicture disabled_off = make_solid_picture(kGrey);
            const BPicture disabled_on = make_solid_picture(kBlue);
            button->SetDisabledOff(&disabled_off);
            button->SetDisabledOn(&disabled_on);
        }
        // Start comes last: until then no other thread uses the button, so it can be set up
        // without the lock.
        window->Start(button);
    }
    ~ButtonFixture() { window->Close(); }

    // The pixel lies well inside the button, which covers 10 to 31 both ways.
    rgb_color Look() { return headless_pixel(window, 20, 20); }
    int32 Value()
    {
        window->Lock();
        const int32 value = button->Value();
        window->Unlock();
        return value;
    }
    // The lock is given back before Sync, since the window needs it to do its pending work.
    void SetEnabled(bool enabled)
    {
        window->Lock();
        button->SetEnabled(enabled);
        window->Unlock();
        window->Sync();
    }
};

// The whole 22 x 22 square shows the picture, and nothing outside it.
TEST(PictureButtonLooks, PicturesFillTheButton)
{
    // Both ends of the frame are included, so 10 to 31 makes 22 pixels; 9 and 32 are the first
    // ones outside.
    ButtonFixture f(B_ONE_STATE_BUTTON);
    for (int32 y = 10; y <= 31; y++)
        for (int32 x = 10; x <= 31; x++)
            ASSERT_EQ(headless_pixel(f.window, x, y), kRed) << x << "," << y;
    EXPECT_NE(headless_pixel(f.window, 9, 20), kRed);
    EXPECT_NE(headless_pixel(f.window, 32, 20), kRed);
    EXPECT_NE(headless_pixel(f.window, 20, 32), kRed);
}

TEST(PictureButtonLooks, DisabledShowsTheDisabledPictureForItsValue)
{
    // Value and enabled state together choose the picture: disabled with 0 is grey, disabled with
    // 1 blue, enabled with 1 green. Setting the value from code works while the button is
    // disabled.
    ButtonFixture f(B_TWO_STATE_BUTTON);
    f.SetEnabled(false);
    EXPECT_EQ(f.Look(), kGrey);
    f.window->Lock();
    f.button->SetValue(1);
    f.window->Unlock();
    f.window->Sync();
    EXPECT_EQ(f.Look(), kBlue);
    f.SetEnabled(true);
    EXPECT_EQ(f.Look(), kGreen);
}

TEST(PictureButtonLooks, WithoutDisabledPicturesTheEnabledOnesShow)
{
    // With no disabled pictures set, the off picture stands in for the disabled state.
    ButtonFixture f(B_ONE_STATE_BUTTON, false);
    f.SetEnabled(false);
    EXPECT_EQ(f.Look(), kRed);
}

TEST(PictureButtonInput, OneStateIsPressedOnlyWhileHeldInside)
{
    ButtonFixture f(B_ONE_STATE_BUTTON);
    headless_mouse_down(f.window, BPoint(20, 20));
    f.window->Sync();
    EXPECT_EQ(f.Look(), kGreen);
    headless_mouse_move(f.window, BPoint(60, 60), 1);
    f.window->Sync();
    EXPECT_EQ(f.Look(), kRed) << "the pointer left the button";
    // Coming back while still held presses the button again, so leaving it does not end the click.
    headless_mouse_move(f.window, BPoint(21, 21), 1);
    f.window->Sync();
    EXPECT_EQ(f.Look(), kGreen);
    EXPECT_TRUE(f.window->Received(MSG_PRESSED).empty()) << "nothing is sent before release";
    headless_mouse_up(f.window, BPoint(21, 21));
    f.window->Sync();
    EXPECT_EQ(f.Look(), kRed);
    // A one-state button returns to 0 after the release, so its value does not show that it was
    // clicked; the message does.
    EXPECT_EQ(f.Value(), 0);
    const std::vector<BMessage> sent = f.window->Received(MSG_PRESSED);
    ASSERT_EQ(sent.size(), 1u);
    void* source = nullptr;
    EXPECT_EQ(sent[0].FindPointer("source", &source), B_OK);
    // A void pointer carries no type, and base parts of an object can have different addresses.
    // The button is therefore cast to BControl first, to compare the address of that part.
    EXPECT_EQ(source, static_cast<void*>(static_cast<BControl*>(f.button)));
    EXPECT_TRUE(sent[0].HasInt64("when"));
}

TEST(PictureButtonInput, ReleaseOutsideSendsNothing)
{
    ButtonFixture f(B_ONE_STATE_BUTTON);
    // No Sync is needed between the steps, as only the final state is checked.
    headless_mouse_down(f.window, BPoint(20, 20));
    headless_mouse_move(f.window, BPoint(80, 20), 1);
    headless_mouse_up(f.window, BPoint(80, 20));
    f.window->Sync();
    EXPECT_TRUE(f.window->Received(MSG_PRESSED).empty());
    EXPECT_EQ(f.Look(), kRed);
}

TEST(PictureButtonInput, TwoStateTogglesOnEachClick)
{
    ButtonFixture f(B_TWO_STATE_BUTTON);
    const struct
    {
        int32 value;
        rgb_color look;
    } expected[] = {{1, kGreen}, {0, kRed}, {1, kGreen}};
    int32 clicks = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE(clicks);
        headless_click(f.window, BPoint(15, 25));
        f.window->Sync();
        clicks++;
        EXPECT_EQ(f.Value(), e.value);
        EXPECT_EQ(f.Look(), e.look);
        const std::vector<BMessage> sent = f.window->Received(MSG_PRESSED);
        // Messages add up over the rounds, so the total equals the clicks so far: 1, 2, 3.
        ASSERT_EQ(sent.size(), size_t(clicks));
        int32 value = -1;
        EXPECT_EQ(sent.back().FindInt32("be:value", &value), B_OK);
        // The message already carries the new value: 1 after the first click, 0 after the second.
        EXPECT_EQ(value, e.value);
    }
}

TEST(PictureButtonInput, DisabledSendsNothingAndKeepsItsLook)
{
    // Each round has its own fixture, whose window is closed before the next behaviour is tried.
    for (uint32 behavior : {B_ONE_STATE_BUTTON, B_TWO_STATE_BUTTON}) {
        SCOPED_TRACE(behavior);
        ButtonFixture f(behavior);
        f.SetEnabled(false);
        headless_mouse_down(f.window, BPoint(20, 20));
        f.window->Sync();
        EXPECT_EQ(f.Look(), kGrey) << "a disabled button does not look pressed";
        headless_mouse_up(f.window, BPoint(20, 20));
        f.window->Sync();
        EXPECT_EQ(f.Look(), kGrey);
        EXPECT_EQ(f.Value(), 0);
        EXPECT_TRUE(f.window->Received(MSG_PRESSED).empty());
    }
}

// The target set on the button receives the message instead of the window.
TEST(PictureButtonInput, MessageGoesToTheTargetView)
{
    struct Catcher : BView
    {
        // Placed at 50 to 60, clear of the button, so the click at (20, 20) cannot land on it.
        Catcher() : BView(BRect(50, 50, 60, 60), "catcher", B_FOLLOW_NONE, 0) {}
        void MessageReceived(BMessage* message) override { caught.push_back(message->what); }
        std::vector<uint32> caught;
    };
    ButtonFixture f(B_ONE_STATE_BUTTON);
    Catcher* catcher = new Catcher();
    f.window->Lock();
    f.button->SetTarget(catcher); // before the target is in a window: resolved when sent
    f.window->AddChild(catcher);
    f.window->Unlock();
    headless_click(f.window, BPoint(20, 20));
    f.window->Sync();
    f.window->Lock();
    // The comparison with a list of one also shows that the message came exactly once. The list is
    // filled on the window's thread, so it is read under the lock.
    EXPECT_EQ(catcher->caught, std::vector<uint32>{MSG_PRESSED});
    f.window->Unlock();
    EXPECT_TRUE(f.window->Received(MSG_PRESSED).empty());
}

} // namespace
