/*
 * Sends made-up pointer, wheel, key and file drop events to a window and checks who receives them,
 * in which order and in whose coordinates. Recorder views and windows log what reaches them, and
 * the tests read those logs after headless_sync has returned B_OK, so that the events sent before
 * it have been handled. Most pointer tests share the TwoViews layout, whose gap between the views
 * and offset from the screen's corner make wrong targets and mixed-up coordinates visible. Events
 * that a view leaves alone are expected in the window's own log.
 */
#include "platform/app/AppDefs.h"
#include "platform/interface/HeadlessTesting.h"
#include "platform/storage/Entry.h"
#include "tests/interface/recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// A shown window with two views side by side: left (10,10)-(59,59), right (70,10)-(119,59).
struct TwoViews {
    TwoViews()
    {
        // The window sits at (100, 200) on the screen, so a point in screen coordinates can't be
        // mistaken for one in window coordinates.
        window = new RecorderWindow(BRect(100, 200, 229, 279));
        left = new RecorderView(BRect(10, 10, 59, 59), "left");
        right = new RecorderView(BRect(70, 10, 119, 59), "right");
        window->AddChild(left);
        window->AddChild(right);
        window->Show();
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function, which a
        // constructor doesn't allow.
        EXPECT_EQ(headless_sync(window), B_OK);
    }
    ~TwoViews()
    {
        // Quit is called with the window locked and ends it together with its views, so no Unlock
        // or delete follows.
        window->Lock();
        window->Quit();
    }
    RecorderWindow* window;
    RecorderView* left;
    RecorderView* right;
};

// Reduces the log to the kinds of events, so one comparison checks their number and their order.
std::vector<std::string> whats(const std::vector<MouseEvent>& events)
{
    std::vector<std::string> out;
    for (const MouseEvent& e : events)
        out.push_back(e.what);
    return out;
}

struct Turn {
    float dx = 0, dy = 0;
    BPoint where;
    int32 modifiers = 0;
};

// The results of the Find calls are not checked; the deltas and modifiers start at zero, so a
// field the message lacks shows up as a wrong value in the test that reads it.
Turn turn_of(const BMessage& m)
{
    Turn t;
    m.FindFloat("be:wheel_delta_x", &t.dx);
    m.FindFloat("be:wheel_delta_y", &t.dy);
    m.FindPoint("where", &t.where);
    m.FindInt32("modifiers", &t.modifiers);
    return t;
}

} // namespace

TEST(Input, ClickReachesTheViewUnderThePointerWithItsButtons)
{
    TwoViews t;
    struct Case {
        BPoint where;
        uint32 buttons;
        bool on_right;
        BPoint view_where;
    };
    // A view hears the window point minus its own corner: (75, 59) less (70, 10) is (5, 49). Row
    // 59 and column 119 are the right view's last, so these cases also show that the edges belong
    // to it.
    const Case cases[] = {
        {BPoint(12, 15), B_PRIMARY_MOUSE_BUTTON, false, BPoint(2, 5)},
        {BPoint(75, 59), B_SECONDARY_MOUSE_BUTTON, true, BPoint(5, 49)},
        {BPoint(119, 10), B_TERTIARY_MOUSE_BUTTON, true, BPoint(49, 0)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.buttons);
        // The logs keep growing, so each click starts with empty ones.
        t.left->mouse.clear();
        t.right->mouse.clear();
        headless_mouse_down(t.window, k.where, k.buttons);
        headless_mouse_up(t.window, k.where);
        ASSERT_EQ(headless_sync(t.window), B_OK);
        RecorderView* hit = k.on_right ? t.right : t.left;
        RecorderView* missed = k.on_right ? t.left : t.right;
        // The list must match exactly, so a stray move would fail here too. It is an ASSERT
        // because the lines below index the log.
        ASSERT_EQ(whats(hit->mouse), (std::vector<std::string>{"down", "up"}));
        EXPECT_EQ(hit->mouse[0].where, k.view_where);
        EXPECT_EQ(hit->mouse[0].buttons, k.buttons);
        EXPECT_EQ(hit->mouse[0].clicks, 1);
        EXPECT_TRUE(missed->mouse.empty());
    }
    // Between the views nothing is hit (the right view only hears the pointer leave).
    t.left->mouse.clear();
    t.right->mouse.clear();
    // Column 64 lies in the gap from 60 to 69. The right view took the last click of the loop, so
    // it is the one to hear the exit.
    headless_click(t.window, BPoint(64, 30));
    ASSERT_EQ(headless_sync(t.window), B_OK);
    EXPECT_TRUE(t.left->mouse.empty());
    ASSERT_EQ(whats(t.right->mouse), (std::vector<std::string>{"moved"}));
    EXPECT_EQ(t.right->mouse[0].transit, B_EXITED_VIEW);
}

TEST(Input, TheWheelTurnsTheViewUnderThePointerAndPassesUpWhatItLeaves)
{
    TwoViews t;
    // The left view holds the pointer: the wheel still goes to what is under the pointer.
    t.left->capture_on_down = true;
    // Pressing in the left view makes it capture the pointer; the wheel turn that follows comes
    // before the release, while the capture still holds.
    ASSERT_EQ(headless_mouse_down(t.window, BPoint(20, 20)), B_OK);
    ASSERT_EQ(headless_wheel(t.window, BPoint(80, 30), 0, 1.5f, B_SHIFT_KEY), B_OK);
    ASSERT_EQ(headless_mouse_up(t.window, BPoint(20, 20)), B_OK);
    ASSERT_EQ(headless_sync(t.window), B_OK);
    // The sync above has seen the first turn handled, so this change, made under the window's
    // lock, affects just the second one.
    ASSERT_TRUE(t.window->Lock());
    t.right->handles_wheel = false;
    t.window->Unlock();
    ASSERT_EQ(headless_wheel(t.window, BPoint(90, 20), -0.25f, 0), B_OK);
    ASSERT_EQ(headless_sync(t.window), B_OK);

    ASSERT_TRUE(t.window->Lock());
    EXPECT_TRUE(t.left->wheels.empty());
    // One entry and not two: the turn that the view refused isn't in its log.
    ASSERT_EQ(t.right->wheels.size(), 1u);
    const Turn turned = turn_of(t.right->wheels[0]);
    // 1.5 and 0.25 have exact binary forms, so the floats can be compared for equality.
    EXPECT_EQ(turned.dy, 1.5f);
    EXPECT_EQ(turned.dx, 0.0f);
    EXPECT_EQ(turned.where, BPoint(80, 30)); // window coordinates
    // Masked, so that other modifier bits in the message don't matter.
    EXPECT_EQ(turned.modifiers & int32(B_SHIFT_KEY), int32(B_SHIFT_KEY));
    // What the right view left reached the window.
    int window_wheels = 0;
    // The window's log can hold messages of other kinds, so the wheel ones are picked out by their
    // code.
    for (const BMessage& m : t.window->messages)
        if (m.what == B_MOUSE_WHEEL_CHANGED) {
            window_wheels++;
            EXPECT_EQ(turn_of(m).dx, -0.25f);
        }
    // Just the refused turn came up; the one the right view handled stopped there.
    EXPECT_EQ(window_wheels, 1);
    t.window->Unlock();
}

TEST(Input, TransitCodesWithoutCapture)
{
    TwoViews t;
    headless_mouse_move(t.window, BPoint(20, 20));
    headless_mouse_move(t.window, BPoint(21, 20));
    // One move that crosses from view to view is heard by both: the left gets its exit, the right
    // its entry.
    headless_mouse_move(t.window, BPoint(80, 20));
    headless_mouse_move(t.window, BPoint(125, 70)); // outside both
    ASSERT_EQ(headless_sync(t.window), B_OK);
    ASSERT_EQ(t.left->mouse.size(), 3u);
    EXPECT_EQ(t.left->mouse[0].transit, B_ENTERED_VIEW);
    EXPECT_EQ(t.left->mouse[1].transit, B_INSIDE_VIEW);
    EXPECT_EQ(t.left->mouse[2].transit, B_EXITED_VIEW);
    // (80, 20) less the view's corner (10, 10) is (70, 10), past its 50 columns: an exit reports
    // where the pointer went, not the last point inside.
    EXPECT_EQ(t.left->mouse[2].where, BPoint(70, 10)); // the exit point in its coordinates
    ASSERT_EQ(t.right->mouse.size(), 2u);
    EXPECT_EQ(t.right->mouse[0].transit, B_ENTERED_VIEW);
    EXPECT_EQ(t.right->mouse[1].transit, B_EXITED_VIEW);
}

TEST(Input, CaptureHoldsUntilRelease)
{
    TwoViews t;
    t.left->capture_on_down = true;
    // Entering before the press uses up the entry, so the first move under capture is reported as
    // inside.
    headless_mouse_move(t.window, BPoint(20, 20));
    headless_mouse_down(t.window, BPoint(20, 20));
    headless_mouse_move(t.window, BPoint(40, 20), B_PRIMARY_MOUSE_BUTTON);
    headless_mouse_move(t.window, BPoint(80, 20), B_PRIMARY_MOUSE_BUTTON); // over the right view
    headless_mouse_move(t.window, BPoint(90, 25), B_PRIMARY_MOUSE_BUTTON);
    headless_mouse_up(t.window, BPoint(90, 25));
    headless_mouse_move(t.window, BPoint(91, 25));
    ASSERT_EQ(headless_sync(t.window), B_OK);

    const std::vector<MouseEvent>& m = t.left->mouse;
    // Seven events are sent and six arrive here; the last move comes after the release and goes to
    // the right view.
    ASSERT_EQ(whats(m), (std::vector<std::string>{"moved", "down", "moved", "moved", "moved", "up"}));
    EXPECT_EQ(m[2].transit, B_INSIDE_VIEW);
    // The first move beyond the edge counts as leaving; the next, with the pointer already out, is
    // reported as outside.
    EXPECT_EQ(m[3].transit, B_EXITED_VIEW);
    EXPECT_EQ(m[4].transit, B_OUTSIDE_VIEW);
    EXPECT_EQ(m[4].where, BPoint(80, 15));
    EXPECT_EQ(m[4].buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(m[5].where, BPoint(80, 15)); // released over the right view, still to the left
    // After the release the right view gets the pointer again.
    ASSERT_EQ(t.right->mouse.size(), 1u);
    // The pointer was over the right view for two moves and the release, yet this later move is
    // the first thing it hears, and it counts as an entry.
    EXPECT_EQ(t.right->mouse[0].what, "moved");
    EXPECT_EQ(t.right->mouse[0].transit, B_ENTERED_VIEW);
}

TEST(Input, GetMouseGivesTheLatestPointer)
{
    TwoViews t;
    headless_mouse_down(t.window, BPoint(75, 30), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_EQ(headless_sync(t.window), B_OK);
    ASSERT_TRUE(t.window->Lock());
    BPoint where;
    uint32 buttons = 0;
    // Asked of the right view, so the answer is in its coordinates: (75, 30) less (70, 10) is (5,
    // 20).
    t.right->GetMouse(&where, &buttons);
    t.window->Unlock();
    EXPECT_EQ(where, BPoint(5, 20));
    EXPECT_EQ(buttons, B_SECONDARY_MOUSE_BUTTON);
    headless_mouse_up(t.window, BPoint(75, 30));
    ASSERT_EQ(headless_sync(t.window), B_OK);
    ASSERT_TRUE(t.window->Lock());
    // Passes the same variables again, so a zero here means that GetMouse overwrote the button of
    // the first call.
    t.right->GetMouse(&where, &buttons);
    t.window->Unlock();
    EXPECT_EQ(buttons, 0u);
}

TEST(Input, DroppedFilesReachTheViewUnderTheDropPoint)
{
    const std::string dir = testing::TempDir() + "iface_drop";
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/dropped.wav";
    // The file has to exist, since std::filesystem::canonical fails on a path that doesn't; its
    // content plays no part.
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    TwoViews t;
    headless_drop_files(t.window, BPoint(80, 40), {path});
    ASSERT_EQ(headless_sync(t.window), B_OK);
    ASSERT_EQ(t.right->messages.size(), 1u);
    EXPECT_TRUE(t.left->messages.empty());
    BMessage& drop = t.right->messages[0];
    EXPECT_EQ(drop.what, B_SIMPLE_DATA);
    entry_ref ref;
    ASSERT_EQ(drop.FindRef("refs", &ref), B_OK);
    // Compared with the canonical path because the temporary directory may be reached through a
    // symbolic link.
    EXPECT_EQ(ref.FullPath(), std::filesystem::canonical(path).string());
    EXPECT_TRUE(drop.WasDropped());
    // The window point (80, 40) plus the window's corner (100, 200).
    EXPECT_EQ(drop.DropPoint(), BPoint(180, 240)); // screen coordinates
    BPoint point;
    ASSERT_EQ(drop.FindPoint("_drop_point_", &point), B_OK);
    EXPECT_EQ(point, BPoint(180, 240));

    // A view that does not handle drops passes them on to the window.
    t.right->handles_drops = false;
    // Two paths in one drop make one message with two refs, so index 1 must exist; naming the same
    // file twice doesn't merge them.
    headless_drop_files(t.window, BPoint(80, 40), {path, path});
    headless_drop_files(t.window, BPoint(5, 5), {path}); // on no view at all
    ASSERT_EQ(headless_sync(t.window), B_OK);
    ASSERT_EQ(t.window->messages.size(), 2u);
    EXPECT_EQ(t.window->messages[0].what, B_SIMPLE_DATA);
    EXPECT_TRUE(t.window->messages[0].HasRef("refs", 1));
    EXPECT_EQ(t.window->messages[1].DropPoint(), BPoint(105, 205));
    std::filesystem::remove_all(dir);
}

TEST(Input, KeysGoToTheFocusAndShortcutsToTheirTarget)
{
    TwoViews t;
    ASSERT_TRUE(t.window->Lock());
    t.right->MakeFocus();
    BMessage save(DOLMETS_FOURCC('s', 'a', 'v', 'e'));
    // Registered with no modifiers, yet it is pressed below with Command and Control: those belong
    // to shortcuts anyway, and extra ones such as Shift have to be named.
    t.window->AddShortcut('s', 0, &save);
    BMessage quit(DOLMETS_FOURCC('q', 'u', 'i', 't'));
    t.window->AddShortcut('q', B_SHIFT_KEY, &quit, t.left);
    EXPECT_EQ(t.window->CurrentFocus(), t.right);
    EXPECT_TRUE(t.right->IsFocus());
    t.window->Unlock();

    // The accented letter takes two bytes in UTF-8 but has to arrive as one key, not two.
    headless_type(t.window, "hé");
    headless_key(t.window, "s", B_COMMAND_KEY | B_CONTROL_KEY);
    headless_key(t.window, "q", B_COMMAND_KEY | B_CONTROL_KEY); // no shift: no shortcut
    // The capital Q still matches the shortcut that was registered with a small letter.
    headless_key(t.window, "Q", B_COMMAND_KEY | B_CONTROL_KEY | B_SHIFT_KEY);
    headless_key(t.window, "\x1b");
    ASSERT_EQ(headless_sync(t.window), B_OK);
    // The s and the shifted Q are absent because their shortcuts took them; the q without Shift
    // matched none and came through as a plain key.
    EXPECT_EQ(t.right->keys, (std::vector<std::string>{"h", "é", "q", "\x1b"}));
    ASSERT_EQ(t.window->messages.size(), 2u);
    EXPECT_EQ(t.window->messages[0].what, uint32(DOLMETS_FOURCC('s', 'a', 'v', 'e')));
    EXPECT_EQ(t.window->messages[1].what, uint32(DOLMETS_FOURCC('q', 'u', 'i', 't'))); // left passed it to the window
    EXPECT_TRUE(t.left->keys.empty());
}

namespace {

// Plays the part of a menu bar that knows one shortcut. Returning true claims the key; false
// leaves it to the window's shortcuts. Each key is logged before the answer, so refused ones show
// up as well.
class MenuBarLike : public RecorderView {
public:
    using RecorderView::RecorderView;
    bool HandleShortcut(uint32 key, uint32 modifiers) override
    {
        asked.push_back(key);
        return key == 'o';
    }
    std::vector<uint32> asked;
};

} // namespace

TEST(Input, TheKeyMenuBarIsAskedFirst)
{
    TwoViews t;
    auto* bar = new MenuBarLike(BRect(0, 0, 99, 9), "bar");
    ASSERT_TRUE(t.window->Lock());
    t.window->AddChild(bar);
    t.window->SetKeyMenuBar(bar);
    BMessage open(DOLMETS_FOURCC('o', 'p', 'e', 'n'));
    // The same key that the bar claims, so if the window's table were tried first, this message
    // would turn up in the log.
    t.window->AddShortcut('o', 0, &open);
    BMessage close(DOLMETS_FOURCC('c', 'l', 'o', 's'));
    t.window->AddShortcut('w', 0, &close);
    t.window->Unlock();
    headless_key(t.window, "o", B_COMMAND_KEY | B_CONTROL_KEY);
    headless_key(t.window, "W", B_COMMAND_KEY | B_CONTROL_KEY);
    ASSERT_EQ(headless_sync(t.window), B_OK);
    // The bar was asked about both keys, and the capital W reached it as a small w.
    EXPECT_EQ(bar->asked, (std::vector<uint32>{'o', 'w'}));
    // One message and not two: the bar claimed o, so the window's own shortcut for it never fired.
    ASSERT_EQ(t.window->messages.size(), 1u);
    EXPECT_EQ(t.window->messages[0].what, uint32(DOLMETS_FOURCC('c', 'l', 'o', 's')));
}

TEST(Input, TabMovesTheFocusAlongNavigableViews)
{
    auto* window = new RecorderWindow(BRect(0, 0, 199, 99));
    auto* a = new RecorderView(BRect(0, 0, 9, 9), "a", B_NAVIGABLE);
    auto* plain = new RecorderView(BRect(20, 0, 29, 9), "plain", 0);
    auto* b = new RecorderView(BRect(40, 0, 49, 9), "b", B_NAVIGABLE);
    window->AddChild(a);
    window->AddChild(plain);
    window->AddChild(b);
    window->Show();
    // Syncs first so that the Tab just sent has been handled, then reads the focus under the lock.
    // A function that returns a value can't use ASSERT, hence the EXPECT.
    const auto focus = [&] {
        EXPECT_EQ(headless_sync(window), B_OK);
        window->Lock();
        BView* f = window->CurrentFocus();
        window->Unlock();
        return f;
    };
    // Nothing has been given the focus yet, so the first Tab lands on the first navigable view.
    headless_key(window, "\t");
    EXPECT_EQ(focus(), a);
    // Goes past the view in between, which was made without B_NAVIGABLE.
    headless_key(window, "\t");
    EXPECT_EQ(focus(), b);
    // From the last navigable view the focus wraps round to the first.
    headless_key(window, "\t");
    EXPECT_EQ(focus(), a);
    headless_key(window, "\t", B_SHIFT_KEY);
    EXPECT_EQ(focus(), b);
    // There is no TwoViews here to clean up, so the test ends its window itself.
    window->Lock();
    window->Quit();
}
