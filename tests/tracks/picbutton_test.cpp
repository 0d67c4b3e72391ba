// Picture buttons made from icons: the three images' pixels, the click message, disabling.

#include "platform/interface/PictureButton.h"
#include "platform/interface/Screen.h"
#include "platform/support/Autolock.h"
#include "tests/tracks/trackwindow.h"
#include "window/picbutton.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32 kCommand = DOLMETS_FOURCC('t', 'b', 't', 'n');

// An opaque grey; the colours expected of the button's images are all greys.
rgb_color rgb(uint8 v)
{
    return {v, v, v, 255};
}

// Shows a window with one 22 by 22 pixel button at (10, 10) and reads its images back from the
// screen. A test changes the button's state, syncs the window and then compares pixels, since
// drawing happens in the window's own time.
class PicButton : public testing::Test
{
protected:
    void SetUp() override
    {
        window = new RecordingWindow(BRect(100, 100, 199, 199));
        parent = new BView(BRect(0, 0, 99, 99), "parent", B_FOLLOW_ALL, B_WILL_DRAW);
        window->Lock();
        window->AddChild(parent);
        // The parent is passed in for use during creation, but the button is not attached to it
        // until the AddChild below.
        button = create_pic_button(parent, B_ONE_STATE_BUTTON, BRect(10, 10, 31, 31), icon_stop,
                                   kCommand);
        parent->AddChild(button);
        // Counted under the same lock, so a view left over from the creation would show up here.
        children = parent->CountChildren();
        window->Unlock();
        window->Show();
        // Waits for the first drawing, so the tests start with the button on screen.
        ASSERT_EQ(headless_sync(window), B_OK);
    }
    void TearDown() override
    {
        // Quit needs the lock held and destroys the window with its views, so no Unlock follows
        // and the pointers are dead afterwards.
        window->Lock();
        window->Quit();
    }
    // Turns button coordinates into window coordinates by adding the button's corner, (10, 10).
    rgb_color At(int32 x, int32 y) { return headless_pixel(window, 10 + x, 10 + y); }
    // The frame, both bevels and two icon pixels: background (3, 3) and a stroke (8, 8).
    void ExpectImage(uint8 light, uint8 dark, rgb_color icon_back, rgb_color icon_ink)
    {
        // The frame keeps the same grey in each state, so it is not a parameter.
        EXPECT_TRUE(same_color(At(0, 0), rgb(112)));
        EXPECT_TRUE(same_color(At(21, 21), rgb(112)));
        EXPECT_TRUE(same_color(At(21, 5), rgb(112)));
        // The bevels are two pixels thick. The corners (20, 1) and (1, 20) belong to the dark one,
        // so the outer light lines stop at 19.
        for (BPoint p : {BPoint(1, 1), BPoint(1, 19), BPoint(19, 1), BPoint(2, 10), BPoint(10, 2)})
            EXPECT_TRUE(same_color(At(int32(p.x), int32(p.y)), rgb(light)))
                << p.x << "," << p.y << " " << color_text(At(int32(p.x), int32(p.y)));
        for (BPoint p :
             {BPoint(20, 20), BPoint(20, 1), BPoint(1, 20), BPoint(19, 10), BPoint(10, 19)})
            EXPECT_TRUE(same_color(At(int32(p.x), int32(p.y)), rgb(dark)))
                << p.x << "," << p.y << " " << color_text(At(int32(p.x), int32(p.y)));
        EXPECT_TRUE(same_color(At(3, 3), icon_back)) << color_text(At(3, 3));
        EXPECT_TRUE(same_color(At(8, 8), icon_ink)) << color_text(At(8, 8));
    }

    RecordingWindow* window = nullptr;
    BView* parent = nullptr;
    BPictureButton* button = nullptr;
    int32 children = 0;
};

} // namespace

TEST_F(PicButton, NormalPressedAndDisabledImages)
{
    EXPECT_EQ(children, 1); // the temporary surface is gone
    // The other two images derive from these greys with integer division. Pressed, 217 becomes 2 *
    // 217 / 3 = 144 and 152 becomes 101; disabled, they become 217 / 2 + 128 = 236 and 152 / 2 +
    // 128 = 204.
    ExpectImage(217, 152, rgb(216), rgb(0));

    // Window coordinates: this is pixel (10, 10) of the button. The button is held down until the
    // pressed image has been read.
    headless_mouse_move(window, BPoint(20, 20));
    headless_mouse_down(window, BPoint(20, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    // 2c / 3 of (216, 216, 216) is 144, which the colour map holds exactly; black stays black.
    ExpectImage(144, 101, rgb(144), rgb(0));
    headless_mouse_up(window, BPoint(20, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    ExpectImage(217, 152, rgb(216), rgb(0));
    ASSERT_EQ(window->log.Count(kCommand), 1);
    EXPECT_TRUE(window->log.All(kCommand)[0].HasPointer("source"));

    {
        BAutolock lock(window);
        button->SetEnabled(false);
    }
    ASSERT_EQ(headless_sync(window), B_OK);
    // 216 / 2 + 128 = 236; black becomes 128.
    ExpectImage(236, 204, rgb(236), rgb(128));
    // A click on the disabled button must neither change its picture nor send the message, so the
    // count stays at the 1 from the earlier click.
    headless_click(window, BPoint(20, 20));
    ASSERT_EQ(headless_sync(window), B_OK);
    ExpectImage(236, 204, rgb(236), rgb(128));
    EXPECT_EQ(window->log.Count(kCommand), 1);
}

TEST_F(PicButton, FollowsItsParentsTopLeftAndIsNavigable)
{
    BAutolock lock(window);
    EXPECT_EQ(button->ResizingMode(), uint32(B_FOLLOW_LEFT | B_FOLLOW_TOP));
    EXPECT_TRUE(button->Flags() & B_NAVIGABLE);
    EXPECT_EQ(button->Behavior(), uint32(B_ONE_STATE_BUTTON));
    EXPECT_EQ(button->ViewColor(), B_TRANSPARENT_COLOR);
    // Edges of a BRect are inclusive, so 10 to 31 is 22 pixels.
    EXPECT_EQ(button->Frame(), BRect(10, 10, 31, 31));
}
