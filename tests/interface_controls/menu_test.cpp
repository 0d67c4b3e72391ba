/*
 * Drives a menu bar through headless keys, clicks, pointer moves and wheel turns, then checks
 * which messages reach the window and which menus are open. The window runs on its own thread, so
 * menu state is read under its lock, and a Sync or WaitFor stands between input and the check on
 * it. An open menu sits in a pop-up window of its own: a press there is synced on the pop-up first
 * and on the main window next, before the release that may close the pop-up. The model tests use
 * the same menus without a window and check lookup, marks, ownership and enabled state directly.
 */
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/Screen.h"
#include "platform/kernel/OS.h"
#include "tests/interface_controls/harness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32 MSG_NEW = 101;
constexpr uint32 MSG_OPEN = 102;
constexpr uint32 MSG_LOCKED = 103;
constexpr uint32 MSG_DEEP = 104;
constexpr uint32 MSG_CUT = 105;
constexpr uint32 MSG_MODE = 106;

// File: New (Ctrl+N), Open (Ctrl+O), separator, Locked (Ctrl+L, disabled), More ▸ Deep
// (Ctrl+D). Edit: Cut (Ctrl+X). Mode (radio): A (marked), B, C.
struct Menus
{
    // These are plain pointers and the struct has no destructor. Once the bar is attached to a
    // window it goes with that window; a test that uses Menus alone has to delete the bar, which
    // takes the menus and items below it along.
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    BMenu* file = new BMenu("File");
    BMenu* more = new BMenu("More");
    BMenu* edit = new BMenu("Edit");
    BMenu* mode = new BMenu("Mode");
    BMenuItem* locked = new BMenuItem("Locked", new BMessage(MSG_LOCKED), 'L');

    // The order of the AddItem calls fixes the indexes the tests rely on. The separator counts as
    // an item, so in File New is 0, Open 1, the separator 2, Locked 3 and More 4.
    Menus()
    {
        file->AddItem(new BMenuItem("New", new BMessage(MSG_NEW), 'N'));
        file->AddItem(new BMenuItem("Open", new BMessage(MSG_OPEN), 'O'));
        file->AddSeparatorItem();
        locked->SetEnabled(false);
        file->AddItem(locked);
        more->AddItem(new BMenuItem("Deep", new BMessage(MSG_DEEP), 'D'));
        // Adding a menu creates an item for it that carries the menu's name. That item is what
        // ItemAt(4) returns, and it is also the menu's Superitem.
        file->AddItem(more);
        edit->AddItem(new BMenuItem("Cut", new BMessage(MSG_CUT), 'X'));
        // In radio mode marking one item clears the others. A starts out marked, so a test that
        // picks another item can see the mark move.
        mode->SetRadioMode(true);
        for (const char* label : {"A", "B", "C"})
            mode->AddItem(new BMenuItem(label, new BMessage(MSG_MODE)));
        mode->ItemAt(0)->SetMarked(true);
        bar->AddItem(file);
        bar->AddItem(edit);
        bar->AddItem(mode);
    }
};

// Menus is the base so that the whole tree is built before the window is created and Start
// attaches the bar.
struct MenuFixture : Menus
{
    TestWindow* window;

    explicit MenuFixture(BRect frame = BRect(100, 100, 499, 399)) : window(new TestWindow(frame))
    {
        window->Start(bar);
    }
    ~MenuFixture() { window->Close(); }

    // Runs fn under the window's lock and hands back its result by value. The result is stored in
    // a variable, so fn must return something: callers that only change state return 0. An ASSERT
    // cannot be used inside such a function, because it returns without a value; EXPECT can.
    template <typename Fn> auto Locked(Fn fn)
    {
        window->Lock();
        auto result = fn();
        window->Unlock();
        return result;
    }
    static BPoint Centre(BRect r) { return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }
    // The frame is in the bar's coordinates. It serves as a window position without conversion
    // because the bar starts at (0, 0) of the window.
    BPoint Title(int32 index)
    {
        return Locked([&] { return Centre(bar->ItemAt(index)->Frame()); });
    }
    // Counts the whole open chain: 1 with File open, 2 with More open from it, 0 when all are
    // closed.
    int32 OpenMenus()
    {
        return Locked([&] { return bar->CountOpenMenus(); });
    }
    // Depth 0 is the menu opened from the bar, depth 1 the submenu opened from that one. The
    // answer is null when no menu is open at that depth, so callers check it before sending input
    // there.
    BWindow* PopUp(int32 depth)
    {
        return Locked([&] {
            BMenu* menu = bar->OpenMenuAt(depth);
            return menu != nullptr ? menu->Window() : nullptr;
        });
    }
    void ClickTitle(int32 index)
    {
        headless_click(window, Title(index));
        window->Sync();
    }
    // Presses and releases on an item of the pop-up at depth. The release may close the
    // pop-up, so only the press is waited for there; the window is synced afterwards.
    void ClickItem(int32 depth, int32 index)
    {
        // Looked up on each call, since a menu may get another pop-up when it opens again. A
        // failed ASSERT leaves this method only; the calling test goes on.
        BWindow* popup = PopUp(depth);
        ASSERT_NE(popup, nullptr);
        // The item's frame is in the menu's coordinates and is used as a pop-up position as it
        // stands, which holds for a menu that is not scrolled.
        const BPoint where =
            Locked([&] { return Centre(bar->OpenMenuAt(depth)->ItemAt(index)->Frame()); });
        headless_mouse_down(popup, where);
        ASSERT_EQ(headless_sync(popup), B_OK);
        window->Sync();
        // Nothing waits for the release here. The caller has to use WaitFor or sync the window
        // before it checks the outcome.
        headless_mouse_up(popup, where);
    }
};

int32 index_of(const BMessage& message)
{
    int32 index = -1;
    message.FindInt32("index", &index);
    return index;
}

// The shortcuts work with all menus closed. The index counts within the item's own menu: Deep
// reports 0, its place in More, not More's place 4 in File.
TEST(MenuShortcut, InvokesTheItemWithItsIndex)
{
    MenuFixture f;
    const struct
    {
        const char* key;
        uint32 what;
        int32 index;
    } cases[] = {{"n", MSG_NEW, 0}, {"o", MSG_OPEN, 1}, {"d", MSG_DEEP, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        headless_key(f.window, c.key, kCtrl);
        f.window->Sync();
        // Filtering by code keeps the count at 1 in each round, although the window still holds
        // the messages of earlier rounds.
        const std::vector<BMessage> sent = f.window->Received(c.what);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(index_of(sent[0]), c.index);
        EXPECT_TRUE(sent[0].HasInt64("when"));
        EXPECT_TRUE(sent[0].HasPointer("source"));
    }
    headless_key(f.window, "n"); // without Ctrl it is just a key
    f.window->Sync();
    EXPECT_EQ(f.window->Received(MSG_NEW).size(), 1u);
}

// Covers three ways to be disabled: the item itself (Locked), its menu (Cut through Edit) and a
// menu further up the chain (New through File).
TEST(MenuShortcut, DisabledItemsAndMenusDoNothing)
{
    MenuFixture f;
    headless_key(f.window, "l", kCtrl);
    f.Locked([&] {
        f.edit->SetEnabled(false);
        f.more->SetEnabled(false);
        return 0;
    });
    headless_key(f.window, "x", kCtrl);
    headless_key(f.window, "d", kCtrl);
    f.Locked([&] {
        f.file->SetEnabled(false); // disables New with its menu
        return 0;
    });
    headless_key(f.window, "n", kCtrl);
    // Needed before the menus are enabled again below; a key still waiting could otherwise be
    // handled in the enabled state and send its message.
    f.window->Sync();
    for (uint32 what : {MSG_LOCKED, MSG_CUT, MSG_DEEP, MSG_NEW})
        EXPECT_TRUE(f.window->Received(what).empty()) << what;

    // More is left out on purpose of the check on Deep: with File enabled again, only More's own
    // state can hold that shortcut back.
    f.Locked([&] {
        f.edit->SetEnabled(true);
        f.locked->SetEnabled(true);
        f.file->SetEnabled(true);
        return 0;
    });
    headless_key(f.window, "x", kCtrl);
    headless_key(f.window, "l", kCtrl);
    headless_key(f.window, "d", kCtrl); // More is still disabled
    f.window->Sync();
    EXPECT_EQ(f.window->Received(MSG_CUT).size(), 1u);
    EXPECT_EQ(f.window->Received(MSG_LOCKED).size(), 1u);
    EXPECT_TRUE(f.window->Received(MSG_DEEP).empty());
}

TEST(MenuClick, ChoosingAnItemSendsItAndClosesTheMenu)
{
    MenuFixture f;
    f.ClickTitle(0);
    ASSERT_EQ(f.OpenMenus(), 1);
    BWindow* popup = f.PopUp(0);
    ASSERT_NE(popup, nullptr);
    // The pop-up opens just below the title, in screen coordinates.
    const BRect title = f.Locked([&] { return f.bar->ConvertToScreen(f.bar->ItemAt(0)->Frame()); });
    const BRect bar = f.Locked([&] { return f.bar->ConvertToScreen(f.bar->Bounds()); });
    EXPECT_EQ(popup->Frame().left, title.left);
    // Rectangles include their last row, so bottom + 1 is the first row under the bar: a bar
    // ending at row 118 has its pop-up start at 119.
    EXPECT_EQ(popup->Frame().top, bar.bottom + 1);

    f.ClickItem(0, 1);
    // The message shows that the release was handled; the Sync after it lets the window finish its
    // remaining work before the open menus are counted.
    ASSERT_TRUE(f.window->WaitFor(MSG_OPEN));
    f.window->Sync();
    const std::vector<BMessage> sent = f.window->Received(MSG_OPEN);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(index_of(sent[0]), 1);
    EXPECT_EQ(f.OpenMenus(), 0);
    EXPECT_TRUE(f.window->Received(MSG_NEW).empty());
}

TEST(MenuClick, PopUpMayReachPastASmallWindow)
{
    // The window is only 30 pixels high, from 100 to 129, which is less than the five items of
    // File need. The pop-up is a window of its own and is not clipped to this one.
    MenuFixture f(BRect(100, 100, 199, 129));
    f.ClickTitle(0);
    BWindow* popup = f.PopUp(0);
    ASSERT_NE(popup, nullptr);
    EXPECT_GT(popup->Frame().bottom, f.window->Frame().bottom);
}

TEST(MenuClick, SubmenuItemsAreChosenThroughTheirMenu)
{
    MenuFixture f;
    f.ClickTitle(0);
    f.ClickItem(0, 4); // "More" opens its submenu and stays open
    f.window->Sync();
    ASSERT_EQ(f.OpenMenus(), 2);
    // Depth 1 is the submenu. Choosing there closes the whole chain, not just the last menu, so
    // the count drops from 2 to 0.
    f.ClickItem(1, 0);
    ASSERT_TRUE(f.window->WaitFor(MSG_DEEP));
    f.window->Sync();
    EXPECT_EQ(index_of(f.window->Received(MSG_DEEP)[0]), 0);
    EXPECT_EQ(f.OpenMenus(), 0);
}

TEST(MenuClick, DisabledItemDoesNothingAndEscapeCloses)
{
    MenuFixture f;
    f.ClickTitle(0);
    BWindow* popup = f.PopUp(0);
    f.ClickItem(0, 3); // Locked
    // ClickItem does not wait for the release. Neither Locked nor the separator should close the
    // pop-up, so here it can be synced after the release as well.
    ASSERT_EQ(headless_sync(popup), B_OK);
    f.window->Sync();
    f.ClickItem(0, 2); // the separator
    ASSERT_EQ(headless_sync(popup), B_OK);
    f.window->Sync();
    EXPECT_EQ(f.OpenMenus(), 1) << "nothing was chosen";
    EXPECT_TRUE(f.window->Received(MSG_LOCKED).empty());
    // Keys go to the main window even while a pop-up is open; the bar there steers the menus.
    headless_key(f.window, "\x1b");
    f.window->Sync();
    EXPECT_EQ(f.OpenMenus(), 0);
    // Without a code, Received returns all messages, so this also shows that opening and closing a
    // menu sends nothing to the window.
    EXPECT_TRUE(f.window->Received().empty());
}

TEST(MenuKeys, ArrowsMoveAndEnterChooses)
{
    MenuFixture f;
    f.ClickTitle(0);
    headless_key(f.window, "\x1f"); // Down: New
    headless_key(f.window, "\x1f"); // Down: Open
    headless_key(f.window, "\x1f"); // Down: the separator and Locked are skipped: More
    headless_key(f.window, "\x1d"); // Right: into More, onto Deep
    f.window->Sync();
    ASSERT_EQ(f.OpenMenus(), 2);
    headless_key(f.window, "\x1c"); // Left: back out
    // Left returns to More at index 4. Up then passes over Locked and the separator, just as Down
    // did, and lands on Open at index 1.
    headless_key(f.window, "\x1e"); // Up: Open
    headless_key(f.window, "\n");
    ASSERT_TRUE(f.window->WaitFor(MSG_OPEN));
    f.window->Sync();
    EXPECT_EQ(f.OpenMenus(), 0);
    // Deep was highlighted for a moment before the submenu closed; Enter must act on the current
    // item, not on that one.
    EXPECT_TRUE(f.window->Received(MSG_DEEP).empty());
}

TEST(MenuClick, ClickOutsideCloses)
{
    MenuFixture f;
    f.ClickTitle(1);
    ASSERT_EQ(f.OpenMenus(), 1);
    // The point lies in the main window, below the bar and away from the pop-up under Edit.
    headless_click(f.window, BPoint(200, 200));
    f.window->Sync();
    EXPECT_EQ(f.OpenMenus(), 0);
    EXPECT_TRUE(f.window->Received().empty());
    // The next click on a title opens again.
    f.ClickTitle(1);
    EXPECT_EQ(f.OpenMenus(), 1);
}

TEST(MenuClick, DisabledMenuDoesNotOpen)
{
    MenuFixture f;
    f.Locked([&] {
        f.edit->SetEnabled(false);
        return 0;
    });
    f.ClickTitle(1);
    EXPECT_EQ(f.OpenMenus(), 0);
}

TEST(MenuClick, RadioModeMarksTheChosenItemOnly)
{
    MenuFixture f;
    f.ClickTitle(2);
    f.ClickItem(0, 2);
    // Once this has succeeded there is at least one message, which makes the [0] below valid.
    ASSERT_TRUE(f.window->WaitFor(MSG_MODE));
    f.window->Sync();
    EXPECT_EQ(index_of(f.window->Received(MSG_MODE)[0]), 2);
    f.Locked([&] {
        EXPECT_EQ(f.mode->FindMarked(), f.mode->ItemAt(2));
        EXPECT_FALSE(f.mode->ItemAt(0)->IsMarked());
        EXPECT_FALSE(f.mode->ItemAt(1)->IsMarked());
        return 0;
    });
}

// No window runs here, so no lock is needed. The checks that could stop the test early are
// avoided: with EXPECT alone the deletes at the end are reached.
TEST(MenuModel, FindingAndRemovingItems)
{
    Menus m;
    // The search from the bar goes down through submenus: Deep is two menus below it.
    EXPECT_EQ(m.bar->FindItem("Deep"), m.more->ItemAt(0));
    EXPECT_EQ(m.bar->FindItem(MSG_CUT), m.edit->ItemAt(0));
    EXPECT_EQ(m.bar->FindItem("Nothing"), nullptr);
    EXPECT_EQ(m.file->IndexOf(m.locked), 3);
    EXPECT_EQ(m.file->IndexOf(m.more), 4);
    EXPECT_EQ(m.more->Superitem(), m.file->ItemAt(4));
    EXPECT_STREQ(m.more->Superitem()->Label(), "More");
    EXPECT_EQ(m.more->Supermenu(), m.file);
    EXPECT_EQ(m.mode->FindMarked(), m.mode->ItemAt(0));
    m.mode->ItemAt(1)->SetMarked(true); // radio mode: A loses its mark
    EXPECT_EQ(m.mode->FindMarked(), m.mode->ItemAt(1));
    EXPECT_FALSE(m.mode->ItemAt(0)->IsMarked());

    EXPECT_FALSE(m.edit->AddItem(m.locked)) << "an item belongs to one menu";
    // RemoveItem hands the item back without deleting it. The later items move up, so More goes
    // from 4 to 3, and Locked is free to join Edit, through which it is deleted with the bar.
    EXPECT_EQ(m.file->RemoveItem(3), m.locked);
    EXPECT_EQ(m.file->CountItems(), 4);
    EXPECT_EQ(m.file->IndexOf(m.more), 3);
    EXPECT_TRUE(m.edit->AddItem(m.locked, 0));
    EXPECT_EQ(m.edit->IndexOf(m.locked), 0);
    // The cast picks the overload for items, since a bare nullptr would fit the one for menus too.
    EXPECT_FALSE(m.edit->AddItem(static_cast<BMenuItem*>(nullptr)));
    BMenuItem* stray = new BMenuItem("x", nullptr);
    EXPECT_FALSE(m.edit->AddItem(stray, 9)) << "past the end";
    // The refused item was not taken over by the menu, so the test still owns it.
    delete stray;
    delete m.bar;
}

// Items of a disabled submenu are disabled through it; an item of a submenu reports its
// menu's state.
TEST(MenuModel, EnabledFollowsTheMenuChain)
{
    Menus m;
    EXPECT_TRUE(m.more->IsEnabled());
    m.file->SetEnabled(false);
    EXPECT_FALSE(m.more->IsEnabled());
    m.file->SetEnabled(true);
    m.file->ItemAt(4)->SetEnabled(false);
    EXPECT_FALSE(m.more->IsEnabled());
    EXPECT_FALSE(m.file->ItemAt(4)->IsEnabled());
    delete m.bar;
}

} // namespace

// A menu whose items change (the inputs of a record window) rebuilds them as it opens: what
// WillOpen adds is laid out, shown and can be chosen.
struct RebuiltMenu : BMenu
{
    // Counts the openings and sets the number of items: the first opening yields Item 0, the
    // second Item 0 and Item 1.
    int32 opened = 0;
    RebuiltMenu() : BMenu("Live") {}
    void WillOpen() override
    {
        ++opened;
        // The cast selects removal by index, as a literal 0 could also be a null pointer. Removing
        // the first item repeats until the empty menu returns null; each removed item belongs to
        // the caller, hence the delete.
        while (BMenuItem* old = RemoveItem(int32(0)))
            delete old;
        for (int32 i = 0; i < opened; ++i)
            AddItem(new BMenuItem(("Item " + std::to_string(i)).c_str(), new BMessage(MSG_NEW)));
    }
};

TEST(MenuClick, AMenuMayRebuildItsItemsEachTimeItOpens)
{
    auto* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    auto* live = new RebuiltMenu;
    bar->AddItem(live);
    auto* window = new TestWindow(BRect(100, 100, 499, 399));
    window->Start(bar);
    const auto locked = [&](auto fn) {
        window->Lock();
        auto result = fn();
        window->Unlock();
        return result;
    };
    const auto centre = [](BRect r) { return BPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    const auto open_title = [&] {
        headless_click(window, locked([&] { return centre(bar->ItemAt(0)->Frame()); }));
        window->Sync();
        return locked([&] { return bar->CountOpenMenus(); });
    };

    ASSERT_EQ(open_title(), 1);
    EXPECT_EQ(locked([&] { return live->CountItems(); }), 1);
    headless_click(window, BPoint(390, 290)); // outside: closes
    window->Sync();
    ASSERT_EQ(locked([&] { return bar->CountOpenMenus(); }), 0);
    ASSERT_EQ(open_title(), 1);
    // Exactly 2 means WillOpen ran once per opening; an extra call would also add an item too
    // many.
    EXPECT_EQ(locked([&] { return live->opened; }), 2);

    // The item the second opening added is shown and can be chosen.
    BWindow* popup = locked([&] { return live->Window(); });
    ASSERT_NE(popup, nullptr);
    // Index 1 exists only since the second opening, so a layout left from the first could not
    // place it.
    const BPoint where = locked([&] { return centre(live->ItemAt(1)->Frame()); });
    headless_mouse_down(popup, where);
    ASSERT_EQ(headless_sync(popup), B_OK);
    window->Sync();
    headless_mouse_up(popup, where);
    ASSERT_TRUE(window->WaitFor(MSG_NEW));
    window->Sync();
    EXPECT_EQ(index_of(window->Received(MSG_NEW)[0]), 1);
    window->Close();
}

// Source: Input A ▸ (One … Four), Input B ▸ (Five), Other. The pointer goes from an item with a
// submenu towards the submenu across the item below and across the menu's border: the
// submenu stays open and its items can be clicked; moving straight down opens the next one.
TEST(MenuPointer, ASubmenuStaysOpenWhileThePointerHeadsForIt)
{
    constexpr uint32 MSG_INPUT = 107;
    auto* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    auto* source = new BMenu("Source");
    auto* input_a = new BMenu("Input A");
    for (const char* label : {"One", "Two", "Three", "Four"})
        input_a->AddItem(new BMenuItem(label, new BMessage(MSG_INPUT)));
    auto* input_b = new BMenu("Input B");
    input_b->AddItem(new BMenuItem("Five", new BMessage(MSG_INPUT)));
    source->AddItem(input_a);
    source->AddItem(input_b);
    source->AddItem(new BMenuItem("Other", new BMessage(MSG_NEW)));
    bar->AddItem(source);
    auto* window = new TestWindow(BRect(100, 100, 499, 399));
    window->Start(bar);
    const auto locked = [&](auto fn) {
        window->Lock();
        auto result = fn();
        window->Unlock();
        return result;
    };
    const auto open_at = [&](int32 depth) { return locked([&] { return bar->OpenMenuAt(depth); }); };
    const auto item_frame = [&](BMenu* menu, int32 index) {
        return locked([&] { return menu->ItemAt(index)->Frame(); });
    };
    // The pop-up takes the move first and the main window then updates the open menus, so they are
    // synced in that order.
    const auto move = [&](BWindow* popup, BPoint where) {
        headless_mouse_move(popup, where);
        ASSERT_EQ(headless_sync(popup), B_OK);
        window->Sync();
    };

    headless_click(window, locked([&] { return bar->ItemAt(0)->Frame().LeftTop() + BPoint(4, 4); }));
    window->Sync();
    BWindow* popup = locked([&] { return source->Window(); });
    ASSERT_NE(popup, nullptr);
    const BRect a = item_frame(source, 0), b = item_frame(source, 1);
    // Resting on Input A is enough to open its submenu; no press is needed.
    move(popup, BPoint(a.left + 4, (a.top + a.bottom) / 2));
    ASSERT_EQ(open_at(1), input_a);

    // Down and to the right across Input B, then onto the border column.
    move(popup, BPoint(a.right - 6, b.top + 2));
    EXPECT_EQ(open_at(1), input_a);
    // The border column lies at the menu's right edge, outside the item frames. Crossing it must
    // not count as leaving the menu.
    const float border = locked([&] { return source->Bounds().right; });
    move(popup, BPoint(border, b.top + 3));
    EXPECT_EQ(open_at(1), input_a);

    BWindow* sub = locked([&] { return input_a->Window(); });
    ASSERT_NE(sub, nullptr);
    const BRect three = item_frame(input_a, 2);
    const BPoint where((three.left + three.right) / 2, (three.top + three.bottom) / 2);
    move(sub, where);
    headless_mouse_down(sub, where);
    ASSERT_EQ(headless_sync(sub), B_OK);
    window->Sync();
    headless_mouse_up(sub, where);
    ASSERT_TRUE(window->WaitFor(MSG_INPUT));
    window->Sync();
    EXPECT_EQ(index_of(window->Received(MSG_INPUT)[0]), 2);
    EXPECT_EQ(locked([&] { return bar->CountOpenMenus(); }), 0);

    // Straight down from Input A: Input B's submenu replaces it.
    headless_click(window, locked([&] { return bar->ItemAt(0)->Frame().LeftTop() + BPoint(4, 4); }));
    window->Sync();
    // The choice closed the menus, so the pop-up is fetched again. The item frames a and b still
    // apply, because the menu's items have not changed.
    popup = locked([&] { return source->Window(); });
    ASSERT_NE(popup, nullptr);
    move(popup, BPoint(a.left + 4, (a.top + a.bottom) / 2));
    ASSERT_EQ(open_at(1), input_a);
    // The x position stays the same, so this move does not head for the submenu and Input B takes
    // over.
    move(popup, BPoint(a.left + 4, (b.top + b.bottom) / 2));
    EXPECT_EQ(open_at(1), input_b);
    window->Close();
}

// A menu taller than the screen: its pop-up is cut to the screen and the wheel over it
// scrolls it, held at both ends; the pointer picks what is shown where it points, the keys
// scroll to the item they move to, and a submenu opens beside its item where it is shown. A
// menu that fits does not move.
TEST(MenuWheel, AMenuTallerThanTheScreenScrolls)
{
    constexpr uint32 MSG_LONG = 108;
    constexpr int32 kItems = 150;
    // The submenu replaces Item 140 instead of being added, so each label number still equals its
    // index. It lies far enough down that the menu must be scrolled to reach it.
    constexpr int32 kSubmenuAt = 140;
    auto* bar = new BMenuBar(BRect(0, 0, 399, 10), "bar");
    auto* long_menu = new BMenu("Long");
    auto* further = new BMenu("Further");
    further->AddItem(new BMenuItem("Deep", new BMessage(MSG_DEEP)));
    for (int32 i = 0; i < kItems; i++) {
        if (i == kSubmenuAt)
            long_menu->AddItem(further);
        else
            long_menu->AddItem(new BMenuItem(("Item " + std::to_string(i)).c_str(),
                                             new BMessage(MSG_LONG)));
    }
    auto* short_menu = new BMenu("Short");
    for (const char* label : {"One", "Two", "Three"})
        short_menu->AddItem(new BMenuItem(label, new BMessage(MSG_NEW)));
    bar->AddItem(long_menu);
    bar->AddItem(short_menu);
    auto* window = new TestWindow(BRect(100, 100, 499, 399));
    window->Start(bar);
    const auto locked = [&](auto fn) {
        window->Lock();
        auto result = fn();
        window->Unlock();
        return result;
    };
    const auto open = [&](int32 title, BMenu* menu) {
        headless_click(window, locked([&] { return bar->ItemAt(title)->Frame().LeftTop() + BPoint(4, 4); }));
        window->Sync();
        return locked([&] { return menu->Window(); });
    };
    // The pop-up receives the turn, the main window works out the new position, and the pop-up
    // then has to take up that change: hence three syncs.
    const auto wheel = [&](BWindow* popup, BPoint where, float notches) {
        headless_wheel(popup, where, 0, notches);
        ASSERT_EQ(headless_sync(popup), B_OK);
        window->Sync();
        ASSERT_EQ(headless_sync(popup), B_OK); // the bar moved the menu in it
    };
    // Clicks a point of the pop-up; the index of the item chosen with that code, or -1.
    const auto choose = [&](BWindow* popup, BPoint where, uint32 what) {
        // Many items share one code and messages pile up over the test, so WaitFor would succeed
        // at once on an old one. A growing count marks the new message; the loop sleeps 5 ms up to
        // 1000 times, about 5 s, before giving -1.
        const size_t before = window->Received(what).size();
        headless_mouse_move(popup, where);
        headless_mouse_down(popup, where);
        EXPECT_EQ(headless_sync(popup), B_OK);
        window->Sync();
        headless_mouse_up(popup, where);
        for (int i = 0; i < 1000; i++) {
            window->Sync();
            const std::vector<BMessage> sent = window->Received(what);
            if (sent.size() > before)
                return index_of(sent.back());
            snooze(5000);
        }
        return int32(-1);
    };

    BWindow* popup = open(0, long_menu);
    ASSERT_NE(popup, nullptr);
    const BRect screen = BScreen().Frame();
    const BRect shown = locked([&] { return popup->Frame(); });
    EXPECT_GE(shown.top, screen.top);
    EXPECT_LE(shown.bottom, screen.bottom);
    // Height is bottom minus top, one less than the pixel rows covered, hence the + 1.
    const float row = locked([&] { return long_menu->ItemAt(0)->Frame().Height() + 1; });
    // One pixel of border and two and a half rows: with rows of 20 pixels, y is 51, the middle of
    // the third row, which is index 2 when unscrolled.
    const BPoint near_top(20, 1 + row * 2.5f);  // on the third row shown
    const BPoint near_bottom(20, shown.Height() - row / 2);
    wheel(popup, near_top, 3);
    // The menu's items pass under the border, which stays at the pop-up's edge.
    EXPECT_EQ(headless_pixel(popup, 10, 0), control_look::kOutline);
    EXPECT_EQ(choose(popup, near_top, MSG_LONG), 2 + 3 * int32(BMenuBar::kWheelItems));

    popup = open(0, long_menu);
    EXPECT_EQ(choose(popup, near_top, MSG_LONG), 2) << "it opens again from its top";
    popup = open(0, long_menu);
    // Far more notches than the menu has room for, so the result depends on the limit at its end.
    wheel(popup, near_top, 1000);
    EXPECT_EQ(choose(popup, near_bottom, MSG_LONG), kItems - 1) << "held at its end";
    popup = open(0, long_menu);
    wheel(popup, near_top, 1000);
    // A small turn back moves the menu off its end first; the large one then has to stop at the
    // top, where the third row is index 2 again.
    wheel(popup, near_top, -0.5f);
    wheel(popup, near_top, -1000);
    EXPECT_EQ(choose(popup, near_top, MSG_LONG), 2) << "held at its top";

    // Up from nothing goes round to the last item, which is scrolled into view.
    popup = open(0, long_menu);
    headless_key(window, "\x1e");
    window->Sync();
    ASSERT_EQ(headless_sync(popup), B_OK);
    // The menu is scrolled inside its pop-up, so the item's own frame does not tell where it is
    // seen. Both sides are compared in screen coordinates.
    const BRect last = locked([&] {
        return long_menu->ConvertToScreen(long_menu->ItemAt(kItems - 1)->Frame());
    });
    EXPECT_GE(last.top, shown.top);
    EXPECT_LE(last.bottom, shown.bottom);
    const size_t chosen = window->Received(MSG_LONG).size();
    headless_key(window, "\n");
    window->Sync();
    ASSERT_EQ(window->Received(MSG_LONG).size(), chosen + 1);
    EXPECT_EQ(index_of(window->Received(MSG_LONG).back()), kItems - 1);

    // The submenu beside its item as shown.
    popup = open(0, long_menu);
    wheel(popup, near_top, 1000);
    const BRect item = locked([&] {
        return long_menu->ConvertToScreen(long_menu->ItemAt(kSubmenuAt)->Frame());
    });
    ASSERT_GE(item.top, shown.top);
    // Subtracting the pop-up's top turns the screen position into one inside the pop-up.
    headless_mouse_move(popup, BPoint(20, (item.top + item.bottom) / 2 - shown.top));
    ASSERT_EQ(headless_sync(popup), B_OK);
    window->Sync();
    BWindow* sub = locked([&] { return bar->OpenMenuAt(1) == further ? further->Window() : nullptr; });
    ASSERT_NE(sub, nullptr);
    // The submenu starts one pixel higher to make room for its border, so that its first row lines
    // up with the item.
    EXPECT_EQ(locked([&] { return sub->Frame().top; }), item.top - 1);
    const BRect deep = locked([&] { return further->ItemAt(0)->Frame(); });
    EXPECT_EQ(choose(sub, BPoint(10, (deep.top + deep.bottom) / 2), MSG_DEEP), 0);

    // A menu that fits keeps its place under the wheel.
    popup = open(1, short_menu);
    ASSERT_NE(popup, nullptr);
    const BRect two = locked([&] { return short_menu->ItemAt(1)->Frame(); });
    const BPoint on_two(10, (two.top + two.bottom) / 2);
    // Three notches would put another item under the pointer if this menu scrolled; index 1 shows
    // that it stayed.
    wheel(popup, on_two, 3);
    EXPECT_EQ(choose(popup, on_two, MSG_NEW), 1);
    window->Close();
}
