/*
 * Holds an owned list of items, gives each a frame in a column or a row, and draws them. Changes
 * to the list, the selection and the enabled state go through ChangeLocked, since a shown menu may
 * sit in a pop-up window with its own thread; a changed list marks the layout stale, and Draw
 * works it out again. Pointer, wheel and key input that reaches a menu in a pop-up is turned into
 * messages for the bar at the top of the chain of super menus, which does the tracking.
 */
#include "platform/interface/Menu.h"

#include "platform/app/Looper.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <cstring>

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 10, 10), name, B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW), layout_(layout)
{
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu()
{
    // The link is cut before the delete, so an item's destructor runs with no menu set and cannot
    // reach this list through it while the loop walks it.
    for (BMenuItem* item : items_) {
        item->menu_ = nullptr;
        delete item;
    }
    // The item that opens this menu may outlive it and must not keep a pointer to it.
    if (super_item_ != nullptr && super_item_->submenu_ == this)
        super_item_->submenu_ = nullptr;
}

bool BMenu::AddItem(BMenuItem* item)
{
    return AddItem(item, CountItems());
}

bool BMenu::AddItem(BMenuItem* item, int32 index)
{
    // An index equal to CountItems() appends. An item that already has a menu is refused, since
    // two menus would otherwise both delete it.
    if (item == nullptr || item->menu_ != nullptr || index < 0 || index > CountItems())
        return false;
    ChangeLocked([&] {
        items_.insert(items_.begin() + index, item);
        item->menu_ = this;
        layout_valid_ = false;
    });
    if (radio_mode_ && item->IsMarked()) {
        item->marked_ = false;
        item->SetMarked(true); // unmarks the others
    }
    return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
    return AddItem(submenu, CountItems());
}

bool BMenu::AddItem(BMenu* submenu, int32 index)
{
    // The index is checked here as well, before the item is allocated: a refusal further down
    // would leave the new item without an owner.
    if (submenu == nullptr || submenu->super_item_ != nullptr || index < 0 || index > CountItems())
        return false;
    return AddItem(new BMenuItem(submenu), index);
}

bool BMenu::AddSeparatorItem()
{
    return AddItem(new BSeparatorItem());
}

BMenuItem* BMenu::RemoveItem(int32 index)
{
    if (index < 0 || index >= CountItems())
        return nullptr;
    BMenuItem* item = items_[size_t(index)];
    ChangeLocked([&] {
        items_.erase(items_.begin() + index);
        item->menu_ = nullptr;
        // A selection past the new end is dropped: with three items and the last one (2) selected,
        // removing it leaves a count of 2, and 2 >= 2 resets to -1.
        if (selected_ >= CountItems())
            selected_ = -1;
        layout_valid_ = false;
    });
    return item;
}

bool BMenu::RemoveItem(BMenuItem* item)
{
    // An item of another menu gives index -1, which RemoveItem(int32) turns down with null, so the
    // answer is false.
    return RemoveItem(IndexOf(item)) != nullptr;
}

bool BMenu::RemoveItem(BMenu* submenu)
{
    return RemoveItem(IndexOf(submenu)) != nullptr;
}

BMenuItem* BMenu::ItemAt(int32 index) const
{
    return index >= 0 && index < CountItems() ? items_[size_t(index)] : nullptr;
}

BMenu* BMenu::SubmenuAt(int32 index) const
{
    BMenuItem* item = ItemAt(index);
    return item != nullptr ? item->Submenu() : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const
{
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found != items_.end() ? int32(found - items_.begin()) : -1;
}

int32 BMenu::IndexOf(const BMenu* submenu) const
{
    // Plain items have a null Submenu(), so a null argument would otherwise match the first of
    // them.
    if (submenu == nullptr)
        return -1;
    for (int32 i = 0; i < CountItems(); i++) {
        if (items_[size_t(i)]->Submenu() == submenu)
            return i;
    }
    return -1;
}

BMenuItem* BMenu::FindItem(const char* label) const
{
    if (label == nullptr)
        return nullptr;
    for (BMenuItem* item : items_) {
        if (std::strcmp(item->Label(), label) == 0)
            return item;
        // The search goes depth first: a match inside this item's submenu wins over a later item
        // of this menu.
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(label))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const
{
    for (BMenuItem* item : items_) {
        if (item->Message() != nullptr && item->Message()->what == command)
            return item;
        if (item->Submenu() != nullptr) {
            if (BMenuItem* found = item->Submenu()->FindItem(command))
                return found;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const
{
    for (BMenuItem* item : items_) {
        if (item->IsMarked())
            return item;
    }
    return nullptr;
}

void BMenu::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    ChangeLocked([&] { enabled_ = enabled; });
    // The title is drawn by the super menu, which may be in another window, so it is redrawn under
    // that window's own lock.
    if (BMenu* super = Supermenu())
        super->InvalidateLocked();
}

bool BMenu::IsEnabled() const
{
    if (!enabled_)
        return false;
    // The item that opens this menu counts too: disabling it, or a menu further up, disables
    // everything below.
    if (super_item_ != nullptr && !super_item_->enabled_)
        return false;
    const BMenu* super = Supermenu();
    return super == nullptr || super->IsEnabled();
}

status_t BMenu::SetTargetForItems(const BHandler* handler)
{
    status_t result = B_OK;
    for (BMenuItem* item : items_) {
        const status_t status = item->SetTarget(handler);
        // A failure does not stop the loop; the remaining items still get the target, and the last
        // failure is what the caller sees.
        if (status != B_OK)
            result = status;
    }
    return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger)
{
    for (BMenuItem* item : items_)
        item->SetTarget(messenger);
    return B_OK;
}

BMenu* BMenu::Supermenu() const
{
    return super_item_ != nullptr ? super_item_->Menu() : nullptr;
}

BMenuBar* BMenu::RootBar() const
{
    const BMenu* menu = this;
    while (menu->Supermenu() != nullptr)
        menu = menu->Supermenu();
    // Null when the topmost menu is not a bar, for example a menu that has not been added to one.
    return dynamic_cast<BMenuBar*>(const_cast<BMenu*>(menu));
}

void BMenu::LayoutItems()
{
    float width = 0, height = 0;
    for (BMenuItem* item : items_) {
        float w, h;
        item->GetContentSize(&w, &h);
        // Frames include their last pixel. In a row, widths 40 and 50 give 0..39 and 40..89. A
        // column starts at 1 to leave room for the border: heights 18 and 20 give 1..18 and
        // 19..38.
        if (layout_ == B_ITEMS_IN_ROW) {
            item->frame_ = BRect(width, 0, width + w - 1, h - 1);
            width += w;
            height = std::max(height, h);
        } else {
            item->frame_ = BRect(1, height + 1, w, height + h);
            width = std::max(width, w);
            height += h;
        }
    }
    // Items of a column are as wide as the widest; items of a row as high as the bar.
    for (BMenuItem* item : items_) {
        if (layout_ == B_ITEMS_IN_ROW)
            item->frame_.bottom = std::max(Bounds().bottom, height - 1);
        else
            item->frame_.right = std::max(width, Bounds().right - 1);
    }
    layout_valid_ = true;
}

void BMenu::GetPreferredSize(float* width, float* height)
{
    LayoutItems();
    float w = 0, h = 0;
    for (BMenuItem* item : items_) {
        float iw, ih;
        item->GetContentSize(&iw, &ih);
        if (layout_ == B_ITEMS_IN_ROW) {
            w += iw;
            h = std::max(h, ih);
        } else {
            w = std::max(w, iw);
            h += ih;
        }
    }
    // The sizes are pixel counts, one more than what ResizeTo takes. A column needs one border
    // pixel on each side: a widest item of 100 gives 102.
    if (layout_ == B_ITEMS_IN_COLUMN) {
        w += 2; // the border
        h += 2;
        w = std::max(w, 60.0f);
    }
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
}

int32 BMenu::ItemIndexAt(BPoint point) const
{
    for (int32 i = 0; i < CountItems(); i++) {
        if (items_[size_t(i)]->frame_.Contains(point))
            return i;
    }
    return -1;
}

void BMenu::SetSelectedIndex(int32 index)
{
    ChangeLocked([&] { selected_ = index; });
}

void BMenu::ChangeLocked(const std::function<void()>& change)
{
    BLooper* looper = Window() != nullptr ? Looper() : nullptr;
    if (looper == nullptr) {
        change();
        return;
    }
    // The lock is taken only when it is not held yet, and only a lock taken here is released, so a
    // caller that came in with the window locked still has it afterwards.
    const bool take = !looper->IsLocked();
    if (take && !LockLooper())
        return; // the window is going away
    change();
    Invalidate();
    if (take)
        UnlockLooper();
}

void BMenu::Draw(BRect update)
{
    if (!layout_valid_)
        LayoutItems();
    BRect bounds = Bounds();
    if (layout_ == B_ITEMS_IN_ROW) {
        SetHighColor(control_look::kShadow);
        StrokeLine(bounds.LeftBottom(), bounds.RightBottom()); // the titles reach over it
    }
    for (int32 i = 0; i < CountItems(); i++) {
        BMenuItem* item = items_[size_t(i)];
        if (item->frame_.Intersects(update))
            item->Draw(i == selected_);
    }
    // The window's bounds are brought into menu coordinates first: scrolled by 30, the menu's
    // Frame().top is -30, so a window showing rows 0..99 frames rows 30..129 of the menu.
    if (layout_ == B_ITEMS_IN_COLUMN) {
        // The border goes round what the pop-up shows: a menu taller than the screen is
        // scrolled inside it, and its items pass under the border.
        if (Window() != nullptr && Parent() == nullptr)
            bounds = bounds & Window()->Bounds().OffsetByCopy(-Frame().left, -Frame().top);
        SetHighColor(control_look::kOutline);
        StrokeRect(bounds);
    }
}

void BMenu::ForwardPointer(uint32 what, BPoint where)
{
    BMenuBar* bar = RootBar();
    // A bar deals with its own events in its overrides; sending them to itself as messages would
    // handle them a second time.
    if (bar == nullptr || bar == this)
        return;
    // The bar is in another window, so the point travels in screen coordinates, and as a message
    // it is handled on the bar's thread, not the pop-up's.
    BMessage message(BMenuBar::kMsgTrackPointer);
    message.AddInt32("event", int32(what));
    message.AddPoint("screen", ConvertToScreen(where));
    BMessenger(bar).SendMessage(&message);
}

void BMenu::MouseDown(BPoint where)
{
    ForwardPointer(B_MOUSE_DOWN, where);
}

void BMenu::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    ForwardPointer(B_MOUSE_MOVED, where);
}

void BMenu::MouseUp(BPoint where)
{
    ForwardPointer(B_MOUSE_UP, where);
}

void BMenu::MessageReceived(BMessage* message)
{
    BMenuBar* bar = RootBar();
    float dy = 0;
    BPoint where;
    if (message->what != B_MOUSE_WHEEL_CHANGED || bar == nullptr || bar == this ||
        Window() == nullptr || message->FindFloat("be:wheel_delta_y", &dy) != B_OK ||
        message->FindPoint("where", &where) != B_OK) {
        BView::MessageReceived(message);
        return;
    }
    // "where" is in the pop-up's coordinates.
    BMessage wheel(BMenuBar::kMsgTrackWheel);
    wheel.AddFloat("delta", dy);
    // With the pop-up at (200, 50), a pointer at (10, 20) inside it is sent as (210, 70).
    wheel.AddPoint("screen", where + Window()->Frame().LeftTop());
    BMessenger(bar).SendMessage(&wheel);
}

void BMenu::KeyDown(const char* bytes, int32 num_bytes)
{
    BMenuBar* bar = RootBar();
    if (bar == nullptr || bar == this || num_bytes < 1)
        return;
    BMessage message(BMenuBar::kMsgTrackKey);
    // The cast keeps bytes above 127 from turning negative in the int32.
    message.AddInt32("byte", uint8(bytes[0]));
    BMessenger(bar).SendMessage(&message);
}
