/*
 * Sends mouse and key input to a window holding real controls, then checks the messages they send,
 * their values and the pixels they draw. Input goes to the window's own thread, so each test syncs
 * before it looks at the results and takes the window's lock before touching a control directly.
 * Received returns the messages gathered so far for one code, which is why counts grow over a
 * test.
 */
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/StringView.h"
#include "platform/interface/TextControl.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

namespace {

// Each control gets its own code, so a received message tells which control sent it.
constexpr uint32 MSG_FILE = 87;
constexpr uint32 MSG_OK = 1;
constexpr uint32 MSG_TRIGGER = 89;
constexpr uint32 MSG_TEXT = 2;

// A fresh window with four controls at fixed places, to which the coordinates in the tests refer.
// The controls go in before Start, and the destructor closes the window even when a test returns
// early from a failed ASSERT.
struct ControlsFixture
{
    TestWindow* window = new TestWindow();
    BButton* button = new BButton(BRect(10, 10, 89, 34), "file", "File", new BMessage(MSG_FILE));
    BButton* ok = new BButton(BRect(100, 10, 179, 34), "ok", "OK", new BMessage(MSG_OK));
    BCheckBox* box =
        new BCheckBox(BRect(10, 50, 150, 70), "trigger", "Edge trigger", new BMessage(MSG_TRIGGER));
    BTextControl* text =
        new BTextControl(BRect(10, 80, 200, 101), "text", "Name:", "", new BMessage(MSG_TEXT));
    ControlsFixture()
    {
        // Set before the button is in a window; the button must carry this along so that the
        // window knows its default once it is added.
        ok->MakeDefault(true);
        window->Lock();
        for (BView* view : {static_cast<BView*>(button), static_cast<BView*>(ok),
                            static_cast<BView*>(box), static_cast<BView*>(text)})
            window->AddChild(view);
        window->Unlock();
        window->Start();
    }
    ~ControlsFixture() { window->Close(); }
};

TEST(Controls, ButtonSendsOnReleaseInside)
{
    ControlsFixture f;
    headless_mouse_down(f.window, BPoint(50, 20));
    // Without the sync the check for no message could pass simply because the press had not been
    // handled yet.
    f.window->Sync();
    EXPECT_TRUE(f.window->Received(MSG_FILE).empty());
    headless_mouse_up(f.window, BPoint(50, 20));
    headless_mouse_down(f.window, BPoint(50, 20));
    // Row 200 is far below the button's last row, 34, so this second press ends outside and only
    // the first click counts.
    headless_mouse_move(f.window, BPoint(50, 200), 1);
    headless_mouse_up(f.window, BPoint(50, 200)); // released outside: nothing
    f.window->Sync();
    const std::vector<BMessage> sent = f.window->Received(MSG_FILE);
    ASSERT_EQ(sent.size(), 1u);
    void* source = nullptr;
    sent[0].FindPointer("source", &source);
    // A void pointer carries no type, so it has to be compared with the address of the BControl
    // part, which need not equal that of another base class.
    EXPECT_EQ(source, static_cast<void*>(static_cast<BControl*>(f.button)));
    f.window->Lock();
    f.button->SetEnabled(false);
    f.window->Unlock();
    headless_click(f.window, BPoint(50, 20));
    f.window->Sync();
    EXPECT_EQ(f.window->Received(MSG_FILE).size(), 1u) << "a disabled button sends nothing";
}

TEST(Controls, EnterPressesTheDefaultButtonWhereverTheFocusIs)
{
    ControlsFixture f;
    EXPECT_EQ(f.window->DefaultButton(), f.ok);
    headless_click(f.window, BPoint(150, 90)); // the text field takes the focus
    headless_type(f.window, "ab");
    headless_key(f.window, "\n");
    f.window->Sync();
    // The window gives Enter to the default button before the focused field sees it, so the field
    // sends nothing and its text stays "ab".
    EXPECT_EQ(f.window->Received(MSG_OK).size(), 1u);
    EXPECT_TRUE(f.window->Received(MSG_TEXT).empty());
    f.window->Lock();
    EXPECT_STREQ(f.text->Text(), "ab");
    f.ok->MakeDefault(false);
    EXPECT_EQ(f.window->DefaultButton(), nullptr);
    f.window->Unlock();
    headless_key(f.window, "\n"); // now the text field's own Enter
    f.window->Sync();
    EXPECT_EQ(f.window->Received(MSG_TEXT).size(), 1u);
    // Still the one message from the first Enter: without a default button, the second went to the
    // field alone.
    EXPECT_EQ(f.window->Received(MSG_OK).size(), 1u);
}

TEST(Controls, CheckBoxTogglesOnEachClick)
{
    ControlsFixture f;
    for (int32 expected : {1, 0, 1}) {
        headless_click(f.window, BPoint(40, 60));
        f.window->Sync();
        f.window->Lock();
        EXPECT_EQ(f.box->Value(), expected);
        f.window->Unlock();
        int32 value = -1;
        // Earlier clicks are still in the list, so the newest message is the last one.
        f.window->Received(MSG_TRIGGER).back().FindInt32("be:value", &value);
        EXPECT_EQ(value, expected);
    }
    EXPECT_EQ(f.window->Received(MSG_TRIGGER).size(), 3u);
}

// The columns holding dark text pixels in the string view's row band.
std::pair<int32, int32> ink_columns(BWindow* window, BRect frame)
{
    // Walks the frame column by column; one dark pixel is enough to count a column, so the rest of
    // it is skipped. Both results stay -1 when nothing is dark. The frame is used directly as
    // window coordinates, which holds for a view placed straight in the window.
    int32 first = -1, last = -1;
    for (int32 x = int32(frame.left); x <= int32(frame.right); x++) {
        for (int32 y = int32(frame.top); y <= int32(frame.bottom); y++) {
            const rgb_color c = headless_pixel(window, x, y);
            // All three channels must be in the dark half, so the background and the faint edges
            // of smoothed letters do not count.
            if (c.red < 128 && c.green < 128 && c.blue < 128) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

TEST(Controls, StringViewAlignment)
{
    TestWindow* window = new TestWindow();
    const BRect frame(10, 10, 209, 25);
    BStringView* view = new BStringView(frame, "label", "100%");
    view->SetAlignment(B_ALIGN_CENTER);
    window->Start(view);
    const auto [left, right] = ink_columns(window, frame);
    ASSERT_GE(left, 0);
    // The frame's middle is (10 + 209) / 2 = 109.5. Two pixels of slack allow for rounding and the
    // blank space around the glyphs.
    EXPECT_NEAR((left + right) / 2.0, (frame.left + frame.right) / 2, 2) << "centred";
    window->Lock();
    view->SetAlignment(B_ALIGN_RIGHT);
    window->Unlock();
    // The new alignment shows in the pixels only after the window's thread has redrawn the view.
    window->Sync();
    EXPECT_GE(ink_columns(window, frame).second, int32(frame.right) - 2) << "flush right";
    window->Lock();
    view->SetAlignment(B_ALIGN_LEFT);
    view->SetText("");
    window->Unlock();
    window->Sync();
    // This also shows that the redraw cleared the old text, since leftover pixels would be found
    // as ink.
    EXPECT_EQ(ink_columns(window, frame).first, -1) << "no text, no ink";
    window->Close();
}

} // namespace
