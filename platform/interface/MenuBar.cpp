/*
 * Runs the tracking of a menu bar and its chain of pop-up windows. The open menus form a stack,
 * open_, whose first entry belongs to the highlighted title and whose later entries are submenus
 * of the one before. Input from the bar and, by message, from the pop-ups meets in TrackPointer,
 * TrackKey and TrackWheel, which work in screen coordinates and open, select in or close entries
 * of the stack. OpenTitle starts tracking and CloseAll ends it; Choose closes everything before it
 * invokes the item. Menus are only lent to their pop-ups and are taken out again before the window
 * quits.
 */
#include "platform/interface/MenuBar.h"

#include "platform/interface/MenuItem.h"
#include "platform/interface/Screen.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

// The pop-up must not take the focus from the window with the bar, and a click on it has to act at
// once instead of only activating it.
constexpr uint32 kPopUpFlags = B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                               B_NOT_RESIZABLE | B_AVOID_FOCUS | B_WILL_ACCEPT_FIRST_CLICK;

bool shortcut_matches(const BMenuItem* item, uint32 key, uint32 modifiers)
{
    uint32 wanted = 0;
    const char shortcut = item->Shortcut(&wanted);
    // Only the item's letter is lowered, so key has to come in lower case already. The comparison
    // also proves that key fits in a byte, which the cast below relies on.
    if (shortcut == 0 || uint32(std::tolower(uint8(shortcut))) != key)
        return false;
    // Shift is part of typing many non-letters ('+'), so it only counts for letters.
    uint32 relevant = B_OPTION_KEY;
    // For 'S' wanted with Shift, Shift must be held; for '+' wanted without it, a held Shift makes
    // no difference. Option has to agree in both cases.
    if (std::isalpha(uint8(key)))
        relevant |= B_SHIFT_KEY;
    return (wanted & relevant) == (modifiers & relevant);
}

BMenuItem* find_shortcut(const BMenu* menu, uint32 key, uint32 modifiers)
{
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        // An item with a submenu is only searched, not matched itself. Disabled items are returned
        // too, because HandleShortcut has to know about them.
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = find_shortcut(item->Submenu(), key, modifiers))
                return found;
        } else if (shortcut_matches(item, key, modifiers)) {
            return item;
        }
    }
    return nullptr;
}

bool choosable(const BMenuItem* item)
{
    // The menu's own check climbs through its super menus, so an enabled item under a disabled
    // title is refused as well.
    return item != nullptr && item->IsEnabled() && item->Menu()->IsEnabled();
}

} // namespace

BMenuBar::BMenuBar(BRect frame, const char* name, uint32 resizing_mode, menu_layout layout,
                   bool resize_to_fit)
    : BMenu(name, layout), resize_to_fit_(resize_to_fit)
{
    SetResizingMode(resizing_mode);
    MoveTo(frame.LeftTop());
    float height = frame.Height();
    if (resize_to_fit) {
        font_height fh;
        GetFontHeight(&fh);
        // Room for one line of text with 6 pixels around it: an ascent of 11.3 and a descent of
        // 2.6 give 12 + 3 + 6 = 21.
        height = std::ceil(fh.ascent) + std::ceil(fh.descent) + 6;
    }
    ResizeTo(frame.Width(), height);
}

BMenuBar::~BMenuBar()
{
    // This has to happen before BMenu's destructor deletes the items, while the menus shown in
    // pop-ups still exist to be taken out of them.
    CloseAll();
}

BMenu* BMenuBar::OpenMenuAt(int32 depth) const
{
    return depth >= 0 && depth < CountOpenMenus() ? open_[size_t(depth)].menu : nullptr;
}

void BMenuBar::AttachedToWindow()
{
    BMenu::AttachedToWindow();
    Window()->SetKeyMenuBar(this);
    if (resize_to_fit_) {
        const BRect parent = Parent() != nullptr ? Parent()->Bounds() : Window()->Bounds();
        ResizeTo(parent.Width() - Frame().left, Bounds().Height());
    }
    // Comes after the resize, because items of a row reach down to the bar's bottom edge.
    LayoutItems();
}

void BMenuBar::DetachedFromWindow()
{
    // Done while the window is still set, so that CloseAll can also reset the highlight and the
    // event mask.
    CloseAll();
    // Another bar may have become the key menu bar since; that one stays.
    if (Window()->KeyMenuBar() == this)
        Window()->SetKeyMenuBar(nullptr);
    BMenu::DetachedFromWindow();
}

void BMenuBar::MouseDown(BPoint where)
{
    // Keeps the moves and the release coming while the button is held, even when the pointer
    // leaves the bar.
    SetMouseEventMask(B_POINTER_EVENTS | B_KEYBOARD_EVENTS, B_NO_POINTER_HISTORY);
    TrackPointer(B_MOUSE_DOWN, ConvertToScreen(where));
}

void BMenuBar::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (tracking_)
        TrackPointer(B_MOUSE_MOVED, ConvertToScreen(where));
}

void BMenuBar::MouseUp(BPoint where)
{
    if (tracking_)
        TrackPointer(B_MOUSE_UP, ConvertToScreen(where));
}

void BMenuBar::KeyDown(const char* bytes, int32 num_bytes)
{
    if (tracking_ && num_bytes >= 1)
        TrackKey(uint8(bytes[0]));
    else
        BMenu::KeyDown(bytes, num_bytes);
}

void BMenuBar::MessageReceived(BMessage* message)
{
    // Messages from a pop-up may still be queued when tracking ends, so each kind is dropped
    // unless tracking_ is set.
    switch (message->what) {
    case kMsgTrackPointer: {
        int32 event = 0;
        BPoint screen;
        if (tracking_ && message->FindInt32("event", &event) == B_OK &&
            message->FindPoint("screen", &screen) == B_OK)
            TrackPointer(uint32(event), screen);
        break;
    }
    case kMsgTrackKey: {
        int32 byte = 0;
        if (tracking_ && message->FindInt32("byte", &byte) == B_OK)
            TrackKey(uint8(byte));
        break;
    }
    case kMsgTrackWheel: {
        float delta = 0;
        BPoint screen;
        if (tracking_ && message->FindFloat("delta", &delta) == B_OK &&
            message->FindPoint("screen", &screen) == B_OK)
            TrackWheel(delta, screen);
        break;
    }
    default:
        BMenu::MessageReceived(message);
    }
}

bool BMenuBar::HandleShortcut(uint32 key, uint32 modifiers)
{
    BMenuItem* item = find_shortcut(this, key, modifiers);
    if (item == nullptr)
        return false;
    if (choosable(item))
        Choose(item);
    return true; // a disabled item swallows its shortcut
}

void BMenuBar::TrackPointer(uint32 event, BPoint screen)
{
    // The previous position is kept for HeadsForSubmenu, which judges the direction of the move.
    const BPoint from = last_pointer_;
    last_pointer_ = screen;
    // The deepest pop-up is tried first, since it lies on top where a submenu shifted by the
    // screen's edge overlaps its parent.
    for (size_t depth = open_.size(); depth-- > 0;) {
        if (!open_[depth].frame.Contains(screen))
            continue;
        BMenu* menu = open_[depth].menu;
        const int32 index = ItemAtScreen(depth, screen);
        // A release chooses an item without a submenu. A press selects at once, while a move
        // leaves the selection alone as long as the pointer is on its way to the open submenu.
        if (event == B_MOUSE_UP) {
            BMenuItem* item = menu->ItemAt(index);
            if (item != nullptr && item->Submenu() == nullptr && choosable(item))
                Choose(item);
        } else if (event != B_MOUSE_MOVED || !HeadsForSubmenu(depth, index, from, screen)) {
            SelectInMenu(depth, index);
        }
        return;
    }
    const BPoint local = ConvertFromScreen(screen);
    if (Bounds().Contains(local)) {
        const int32 title = ItemIndexAt(local);
        if (event == B_MOUSE_DOWN) {
            // A press on the title whose menu is open closes it. A press beside the titles gives
            // -1, which OpenTitle treats like a disabled title and ends tracking.
            if (tracking_ && title == SelectedIndex() && !open_.empty())
                CloseAll();
            else
                OpenTitle(title);
        } else if (event == B_MOUSE_MOVED) {
            // With a menu open, sliding along the bar switches menus; a spot without a title (-1)
            // keeps the current one open.
            if (tracking_ && !open_.empty() && title >= 0 && title != SelectedIndex())
                OpenTitle(title);
        } else if (title == SelectedIndex()) {
            // A title without a menu acts as an item; a title with one stays open.
            BMenuItem* item = ItemAt(title);
            if (item != nullptr && item->Submenu() == nullptr && choosable(item))
                Choose(item);
        }
        return;
    }
    if (event == B_MOUSE_MOVED) {
        // Off every menu: drop the highlight of the deepest one unless it leads further.
        if (!open_.empty()) {
            BMenu* deepest = open_.back().menu;
            BMenuItem* item = deepest->ItemAt(deepest->SelectedIndex());
            if (item == nullptr || item->Submenu() == nullptr)
                SelectInMenu(open_.size() - 1, -1);
        }
        return;
    }
    // A press or release outside the bar and its pop-ups ends tracking.
    CloseAll();
}

int32 BMenuBar::ItemAtScreen(size_t depth, BPoint screen) const
{
    const OpenMenu& open = open_[depth];
    // The scroll offset is added because a scrolled menu sits above its window's top: with the
    // frame at y 100 and a scroll of 40, a pointer at y 110 is at y 50 in the menu.
    return open.menu->ItemIndexAt(screen - open.frame.LeftTop() + BPoint(0, open.scroll));
}

void BMenuBar::TrackWheel(float delta, BPoint screen)
{
    for (size_t depth = open_.size(); depth-- > 0;) {
        const OpenMenu& open = open_[depth];
        if (!open.frame.Contains(screen))
            continue;
        if (open.max_scroll <= 0)
            return;
        // Copied, because open refers to the entry that ScrollMenu changes.
        const float before = open.scroll;
        ScrollMenu(depth, open.scroll + open.wheel_rest + delta * open.wheel_step);
        // What is under the pointer now is the item it points at.
        if (open_[depth].scroll != before)
            SelectInMenu(depth, ItemAtScreen(depth, screen));
        return;
    }
}

void BMenuBar::ScrollMenu(size_t depth, float to)
{
    OpenMenu& open = open_[depth];
    // A touchpad's fractions of a pixel add up in wheel_rest until they make one.
    to = std::clamp(to, 0.0f, open.max_scroll);
    // A target of 12.4 shows 12 and keeps 0.4; a further 0.2 makes 12.6, which shows 13 and keeps
    // -0.4. While the whole pixel stays the same, nothing moves and submenus stay open.
    const float shown = std::round(to);
    open.wheel_rest = to - shown;
    if (shown == open.scroll)
        return;
    // Submenus were placed beside items that are about to move. Closing them pops only entries
    // behind this one, so the reference stays valid.
    CloseFrom(depth + 1);
    open.scroll = shown;
    // The pop-up runs on its own thread, so its view is moved under its lock.
    if (open.window->Lock()) {
        open.menu->MoveTo(0, -shown);
        open.window->Unlock();
    }
}

void BMenuBar::ScrollToItem(size_t depth, int32 index)
{
    const OpenMenu& open = open_[depth];
    const BMenuItem* item = open.menu->ItemAt(index);
    if (item == nullptr || open.max_scroll <= 0)
        return;
    // The rows of the menu the pop-up shows inside its border.
    const float top = open.scroll + 1, bottom = open.scroll + open.frame.Height() - 1;
    // Scrolls just far enough. With a frame Height() of 199 and no scroll, rows 1..198 show; an
    // item ending at 218 scrolls to 218 + 1 - 199 = 20, which shows rows 21..218.
    if (item->Frame().top < top)
        ScrollMenu(depth, item->Frame().top - 1);
    else if (item->Frame().bottom > bottom)
        ScrollMenu(depth, item->Frame().bottom + 1 - open.frame.Height());
}

bool BMenuBar::HeadsForSubmenu(size_t depth, int32 index, BPoint from, BPoint to) const
{
    if (open_.size() <= depth + 1 || index == open_[depth].menu->SelectedIndex())
        return false;
    if (index < 0)
        return true; // a border or a separator on the way
    // Inside the triangle from where the pointer was to the submenu's near edge (its left
    // one, or its right one where the screen's edge pushed it to the left).
    const BRect sub = open_[depth + 1].frame;
    const float edge = sub.left > open_[depth].frame.left ? sub.left : sub.right;
    const BPoint a = from, b(edge, sub.top), c(edge, sub.bottom);
    const auto side = [](BPoint p, BPoint q, BPoint r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    // Each value tells on which side of one edge the pointer lies; mixed signs mean outside. From
    // (10, 10) towards an edge at x 100 from y 0 to 100, a move to (20, 12) gives three positive
    // values and is inside; a move to (10, 30) makes d3 negative and selects the item there.
    const float d1 = side(a, b, to), d2 = side(b, c, to), d3 = side(c, a, to);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
    // A pointer that has not moved lies on a corner and would count as inside, so it is ruled out
    // and the item under it gets selected.
    return a != to && !(negative && positive);
}

void BMenuBar::TrackKey(uint8 byte)
{
    if (byte == B_ESCAPE) {
        CloseAll();
        return;
    }
    // Tracking without a pop-up happens on a title that has no submenu, or whose menu has been
    // closed by Left or a similar step back to the bar.
    if (open_.empty()) {
        if (byte == B_LEFT_ARROW || byte == B_RIGHT_ARROW) {
            const int32 title =
                NextSelectable(this, SelectedIndex(), byte == B_LEFT_ARROW ? -1 : 1);
            if (title >= 0)
                OpenTitle(title);
        } else if (byte == B_DOWN_ARROW) {
            OpenTitle(SelectedIndex());
        } else if (byte == B_ENTER) {
            BMenuItem* item = ItemAt(SelectedIndex());
            if (item != nullptr && item->Submenu() == nullptr && choosable(item))
                Choose(item);
        }
        return;
    }
    // The keys act on the deepest menu with a highlighted item: a submenu that opened
    // beside its item has none until Right enters it.
    size_t depth = open_.size() - 1;
    while (depth > 0 && open_[depth].menu->SelectedIndex() < 0)
        depth--;
    BMenu* menu = open_[depth].menu;
    BMenuItem* selected = menu->ItemAt(menu->SelectedIndex());
    switch (byte) {
    case B_UP_ARROW:
    case B_DOWN_ARROW: {
        const int32 next = NextSelectable(menu, menu->SelectedIndex(), byte == B_UP_ARROW ? -1 : 1);
        if (next >= 0) {
            // Scrolling comes first: it closes deeper pop-ups, and SelectInMenu places a new
            // submenu by the scroll offset.
            ScrollToItem(depth, next);
            SelectInMenu(depth, next);
        }
        break;
    }
    case B_RIGHT_ARROW:
        // Right enters a submenu that is already open by highlighting its first choosable item;
        // otherwise it goes on to the next title.
        if (selected != nullptr && selected->Submenu() != nullptr && open_.size() > depth + 1)
            SelectInMenu(depth + 1, NextSelectable(open_[depth + 1].menu, -1, 1));
        else if (const int32 title = NextSelectable(this, SelectedIndex(), 1); title >= 0)
            OpenTitle(title);
        break;
    case B_LEFT_ARROW:
        if (depth > 0) {
            // Closes this menu and what hangs off it; the item that opened it stays highlighted,
            // so the next key acts on the menu before.
            CloseFrom(depth);
        } else if (const int32 title = NextSelectable(this, SelectedIndex(), -1); title >= 0) {
            OpenTitle(title);
        }
        break;
    case B_ENTER:
    case B_SPACE:
        if (selected != nullptr && selected->Submenu() == nullptr && choosable(selected))
            Choose(selected);
        break;
    default:
        break;
    }
}

int32 BMenuBar::NextSelectable(const BMenu* menu, int32 index, int32 direction)
{
    const int32 count = menu->CountItems();
    if (count == 0)
        return -1;
    // Without a selection the walk starts just outside the list. For three items, down gives (-1 +
    // 1 + 3) % 3 = 0 and up gives (3 - 1 + 3) % 3 = 2. The count of steps ends with the start
    // itself, so a sole choosable item is found again.
    int32 i = index < 0 ? (direction > 0 ? -1 : count) : index;
    for (int32 step = 0; step < count; step++) {
        i = (i + direction + count) % count;
        if (choosable(menu->ItemAt(i)))
            return i;
    }
    return -1;
}

void BMenuBar::OpenTitle(int32 index)
{
    CloseFrom(0);
    BMenuItem* item = ItemAt(index);
    if (!choosable(item)) {
        // A disabled title (or its disabled menu) neither highlights nor opens.
        SetSelectedIndex(-1);
        if (tracking_) {
            tracking_ = false;
            SetEventMask(0);
        }
        return;
    }
    SetSelectedIndex(index);
    if (!tracking_) {
        tracking_ = true;
        // Events from outside the window are needed as well, so that a click elsewhere can close
        // the menus.
        SetEventMask(B_POINTER_EVENTS | B_KEYBOARD_EVENTS);
    }
    if (item->Submenu() != nullptr)
        OpenSubmenu(item->Submenu(),
                    ConvertToScreen(BPoint(item->Frame().left, Bounds().bottom + 1)),
                    PopUpPlace::kBelowTitle);
}

void BMenuBar::OpenSubmenu(BMenu* menu, BPoint screen_left_top, PopUpPlace place)
{
    // May change the items, so it has to come before the menu is measured.
    menu->WillOpen();
    float width, height;
    menu->GetPreferredSize(&width, &height);
    menu->ResizeTo(width - 1, height - 1);
    // The frames depend on the new width: a widest item of 40 gives a menu 60 wide, and its items
    // now reach to 58.
    menu->LayoutItems();
    menu->selected_ = -1;
    menu->MoveTo(0, 0); // it may have been scrolled when it was last open
    BRect frame(screen_left_top.x, screen_left_top.y, screen_left_top.x + width - 1,
                screen_left_top.y + height - 1);
    // Keep the pop-up on the screen: shift it left where it would pass the edge, and up
    // beside an item; what still passes the bottom is cut, and the menu scrolls.
    const BRect screen = BScreen().Frame();
    if (screen.IsValid()) {
        // On a screen 0..1023, a frame 900..1099 moves by -76 to 824..1023. For one wider than the
        // screen the left limit wins, so its left edge stays visible.
        if (frame.right > screen.right)
            frame.OffsetBy(std::max(screen.left - frame.left, screen.right - frame.right), 0);
        if (frame.bottom > screen.bottom && place == PopUpPlace::kBesideItem)
            frame.OffsetBy(0, std::max(screen.top - frame.top, screen.bottom - frame.bottom));
        frame.bottom = std::min(frame.bottom, screen.bottom);
    }
    BWindow* window = new BWindow(frame, menu->Name(), B_NO_BORDER_WINDOW_LOOK,
                                  B_FLOATING_ALL_WINDOW_FEEL, kPopUpFlags);
    window->AddChild(menu);
    menu->MakeFocus(true); // keys that reach the pop-up go on to the bar
    window->Show();
    // An average without the two border pixels; the minimum of one keeps an empty menu from
    // dividing by zero.
    const float item_height = (height - 2) / float(std::max(menu->CountItems(), int32(1)));
    // What was cut off is what can be scrolled: a menu 500 high in a pop-up of 300 pixels, whose
    // Height() is 299, has a max_scroll of 200.
    open_.push_back({menu, window, frame, 0, std::max(height - (frame.Height() + 1), 0.0f),
                     kWheelItems * item_height, 0});
}

void BMenuBar::SelectInMenu(size_t depth, int32 index)
{
    if (depth >= open_.size())
        return;
    BMenu* menu = open_[depth].menu;
    BMenuItem* item = menu->ItemAt(index);
    const bool same = index == menu->SelectedIndex();
    // Selecting the same item again does nothing, except when its submenu has been closed
    // meanwhile: then it is opened once more.
    if (same && (item == nullptr || item->Submenu() == nullptr || open_.size() > depth + 1))
        return;
    CloseFrom(depth + 1);
    menu->SetSelectedIndex(index);
    if (item != nullptr && item->Submenu() != nullptr && choosable(item)) {
        // A copy, since OpenSubmenu adds to open_ and may move its entries.
        const BRect frame = open_[depth].frame;
        // Lines the submenu's first row up with the item: frame top 100, item top 39 and scroll 20
        // put the pop-up at 118, and its first item, below the border, at 119 like the item
        // itself.
        OpenSubmenu(item->Submenu(),
                    BPoint(frame.right + 1, frame.top + item->Frame().top - 1 - open_[depth].scroll),
                    PopUpPlace::kBesideItem);
    }
}

void BMenuBar::CloseFrom(size_t depth)
{
    while (open_.size() > depth) {
        const OpenMenu closing = open_.back();
        open_.pop_back();
        if (closing.window->Lock()) {
            // The menu belongs to its item, so it has to leave the window before Quit destroys
            // that. Quit needs the lock and gives it up, hence no Unlock.
            closing.window->RemoveChild(closing.menu);
            closing.window->Quit();
        }
        closing.menu->selected_ = -1;
    }
}

void BMenuBar::CloseAll()
{
    CloseFrom(0);
    if (Window() != nullptr) {
        SetSelectedIndex(-1);
        if (tracking_)
            SetEventMask(0);
    }
    tracking_ = false;
}

void BMenuBar::Choose(BMenuItem* item)
{
    // The menus survive closing, so item stays valid. The mark is set before the message goes out.
    CloseAll();
    if (item->Menu()->IsRadioMode())
        item->SetMarked(true);
    item->Invoke();
}
