/*
 * Drives a text field with simulated keys and mouse events in a headless window and checks the
 * text and selection that result. Each test builds a TextFixture, whose constructor starts the
 * window, focuses the field and puts the caret at the end of "hello". Input goes in through key()
 * or the mouse helpers, and the outcome comes back through Text() and Selection(), which sync with
 * the window first and hold its lock while they ask the control.
 */
#include "platform/interface/TextControl.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32 MSG_ENTERED = 88;

struct TextFixture
{
    TestWindow* window = new TestWindow();
    BTextControl* control = new BTextControl(BRect(10, 10, 209, 31), "text", "Name:", "hello",
                                             new BMessage(MSG_ENTERED));
    TextFixture()
    {
        window->Start(control);
        headless_click(window, BPoint(150, 20)); // focuses the field, caret somewhere
        // Where the click leaves the caret depends on the text layout, so End moves it to offset
        // 5, the known starting point of the tests.
        key("\x04");                             // End
    }
    ~TextFixture() { window->Close(); }

    void key(const char* bytes, uint32 modifiers = 0) { headless_key(window, bytes, modifiers); }
    std::string Text()
    {
        window->Sync();
        window->Lock();
        // The string is copied while the window is locked, so the caller's value does not depend
        // on the control's buffer afterwards.
        const std::string text = control->Text();
        window->Unlock();
        return text;
    }
    // Gives the start and end offsets of the selection; the two are equal when there is only a
    // caret.
    std::pair<int32, int32> Selection()
    {
        window->Sync();
        window->Lock();
        int32 start, end;
        control->GetSelection(&start, &end);
        window->Unlock();
        return {start, end};
    }
};

TEST(TextControlKeys, EditingKeys)
{
    TextFixture f;
    // The steps build on each other: each starts with the text and caret the one before it left.
    // After "Jell" the caret is at 1, two Rights take it to 3, and "-" leaves it at 4. Four of the
    // six Lefts then reach 0, the other two do nothing, and Backspace there has nothing to remove.
    const struct
    {
        const char* keys; // each byte one key press; see the key codes
        uint32 modifiers;
        const char* text;
    } steps[] = {
        {"!", 0, "hello!"},
        {"\x08\x08", 0, "hell"}, // Backspace twice
        {"\x01"
         "J",
         0, "Jhell"},        // Home, then typing
        {"\x7f", 0, "Jell"}, // Delete removes after the caret
        {"\x1d\x1d"
         "-",
         0, "Jel-l"},                                 // Right twice
        {"\x1c\x1c\x1c\x1c\x1c\x1c\x08", 0, "Jel-l"}, // Left past the start, Backspace at 0
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        for (const char* k = s.keys; *k; k++) {
            // Sends one byte per press, so the table can hold only single-byte keys.
            const char bytes[2] = {*k, 0};
            f.key(bytes, s.modifiers);
        }
        EXPECT_EQ(f.Text(), s.text);
    }
}

TEST(TextControlKeys, ShiftArrowsSelectAndTypingReplaces)
{
    TextFixture f;
    f.key("\x1c", B_SHIFT_KEY);
    f.key("\x1c", B_SHIFT_KEY);
    // The selection grows left from the caret at 5, so it covers "lo", which the "p" then
    // replaces.
    EXPECT_EQ(f.Selection(), std::make_pair(3, 5));
    f.key("p");
    EXPECT_EQ(f.Text(), "help");
    f.key("\x01", B_SHIFT_KEY);
    EXPECT_EQ(f.Selection(), std::make_pair(0, 4));
    f.key("\x1d"); // Right collapses to the selection's end
    EXPECT_EQ(f.Selection(), std::make_pair(4, 4));
    // Home and Shift+End select all four letters, and one Backspace removes them together.
    f.key("\x01");
    f.key("\x04", B_SHIFT_KEY);
    f.key("\x08");
    EXPECT_EQ(f.Text(), "");
}

TEST(TextControlKeys, MultiByteCharactersMoveAsOne)
{
    TextFixture f;
    f.key("\xc3\xa9"); // é
    // The é takes two bytes, so the caret stands at 7. Left goes to 5 and Shift+Left to 4, which
    // selects the "o"; moving by bytes would give 5 and 6 instead.
    f.key("\x1c");
    f.key("\x1c", B_SHIFT_KEY);
    EXPECT_EQ(f.Selection(), std::make_pair(4, 5));
    f.key("\x04");
    // One Backspace has to remove both bytes of the é.
    f.key("\x08");
    EXPECT_EQ(f.Text(), "hello");
}

TEST(TextControlKeys, EnterInvokesAndMouseSelects)
{
    TextFixture f;
    f.key("\n");
    ASSERT_TRUE(f.window->WaitFor(MSG_ENTERED));
    EXPECT_EQ(f.Text(), "hello") << "Enter is not typed";
    // A drag across the whole field selects all the text; a double click selects the word.
    headless_drag(f.window, BPoint(205, 20), BPoint(60, 20));
    EXPECT_EQ(f.Selection(), std::make_pair(0, 5));
    // Clears the drag's selection first; otherwise the same (0, 5) would be there before the
    // double click.
    headless_click(f.window, BPoint(205, 20));
    EXPECT_EQ(f.Selection(), std::make_pair(5, 5));
    headless_mouse_down(f.window, BPoint(205, 20), 1, 0, 2);
    headless_mouse_up(f.window, BPoint(205, 20));
    EXPECT_EQ(f.Selection(), std::make_pair(0, 5));
}

TEST(TextControlKeys, CtrlLettersAreNotTyped)
{
    TextFixture f;
    f.key("q", kCtrl);
    EXPECT_EQ(f.Text(), "hello");
}

TEST(TextControlKeys, CtrlASelectsEverything)
{
    TextFixture f;
    for (const char* key : {"a", "A"}) {
        SCOPED_TRACE(key);
        f.key("\x01"); // Home: nothing selected
        f.key(key, kCtrl);
        EXPECT_EQ(f.Selection(), std::make_pair(0, int32(f.Text().size())));
    }
    // The last round left everything selected, so this one key replaces the whole text.
    f.key("x");
    EXPECT_EQ(f.Text(), "x") << "typing replaces everything selected";
}

// Every change the user makes sends the modification message; setting the text sends none.
TEST(TextControlKeys, UserChangesSendTheModificationMessage)
{
    constexpr uint32 MSG_CHANGED = 89;
    TextFixture f;
    f.window->Lock();
    f.control->SetModificationMessage(new BMessage(MSG_CHANGED));
    f.control->SetText("set");
    f.window->Unlock();
    // Moving the caret is no change to the text, so End must not send the message either.
    f.key("\x04");
    // Called for its sync with the window, before the test looks at what was received; the text
    // itself is not needed.
    f.Text();
    EXPECT_TRUE(f.window->Received(MSG_CHANGED).empty());
    f.key("!");
    f.key("\x08");
    f.key("\x08");
    EXPECT_EQ(f.Text(), "se");
    // One message for each edit: "set!", "set" and "se".
    EXPECT_EQ(f.window->Received(MSG_CHANGED).size(), 3u);
}

TEST(TextControlKeys, SetTextAndDisabledField)
{
    TextFixture f;
    f.window->Lock();
    f.control->SetText("take1");
    f.control->SetEnabled(false);
    f.window->Unlock();
    f.key("x");
    EXPECT_EQ(f.Text(), "take1") << "a disabled field takes no keys";
}

} // namespace
