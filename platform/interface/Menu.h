#pragma once
// BMenu: a list of items, in a column (a menu that opens in its own pop-up window) or in a
// row (a menu bar). A whole menu can be disabled: its items stay as they are but none of them
// can be chosen, and its title in the super menu shows it. In radio mode choosing an item
// marks it and unmarks the others.

#include "platform/app/Messenger.h"
#include "platform/interface/View.h"

#include <functional>
#include <vector>

class BMenuBar;
class BMenuItem;

enum menu_layout : uint32
{
    B_ITEMS_IN_ROW,
    B_ITEMS_IN_COLUMN,
};

class BMenu : public BView
{
public:
    explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
    ~BMenu() override; // deletes the items (and with them their submenus)

    // The menu takes ownership of the items; false (the item is not taken) for null, an item
    // already in a menu, or an index past the end.
    bool AddItem(BMenuItem* item);
    bool AddItem(BMenuItem* item, int32 index);
    // Adds an item titled with the submenu's name that opens it.
    bool AddItem(BMenu* submenu);
    bool AddItem(BMenu* submenu, int32 index);
    bool AddSeparatorItem();
    // Takes the item out without deleting it (the caller owns it then).
    BMenuItem* RemoveItem(int32 index);
    bool RemoveItem(BMenuItem* item);
    bool RemoveItem(BMenu* submenu);

    BMenuItem* ItemAt(int32 index) const; // nullptr out of range
    BMenu* SubmenuAt(int32 index) const;
    int32 CountItems() const { return int32(items_.size()); }
    int32 IndexOf(const BMenuItem* item) const; // -1 when not in this menu
    int32 IndexOf(const BMenu* submenu) const;
    // The first item with that label, or whose message has that code, here or in a submenu.
    BMenuItem* FindItem(const char* label) const;
    BMenuItem* FindItem(uint32 command) const;
    BMenuItem* FindMarked() const;

    virtual void SetEnabled(bool enabled);
    // Called just before the menu opens in its pop-up (on the menu bar's window thread, with
    // that window locked): a menu whose items change may rebuild them here.
    virtual void WillOpen() {}
    bool IsEnabled() const; // this menu and every super menu
    void SetRadioMode(bool flag) { radio_mode_ = flag; }
    bool IsRadioMode() const { return radio_mode_; }
    // Sets the target of every item (not of submenus' items).
    status_t SetTargetForItems(const BHandler* handler);
    status_t SetTargetForItems(BMessenger messenger);

    BMenu* Supermenu() const;
    BMenuItem* Superitem() const { return super_item_; }
    menu_layout Layout() const { return layout_; }

    // The size that holds every item; items get their frames from it.
    void GetPreferredSize(float* width, float* height);
    // The item whose frame holds the point (menu coordinates), or -1.
    int32 ItemIndexAt(BPoint point) const;

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void MessageReceived(BMessage* message) override;

protected:
    // The item drawn highlighted (-1 for none).
    void SetSelectedIndex(int32 index);
    int32 SelectedIndex() const { return selected_; }
    // Runs change and redraws, holding the lock of the window the menu is shown in (a
    // pop-up runs on its own thread); without a window the change just runs.
    void ChangeLocked(const std::function<void()>& change);
    void InvalidateLocked()
    {
        ChangeLocked([] {});
    }
    // Gives every item its frame for the current layout.
    void LayoutItems();
    // The bar at the top of this menu's chain of super menus, or null.
    BMenuBar* RootBar() const;

private:
    friend class BMenuItem;
    friend class BMenuBar;

    // Forwards an input event of the pop-up to the bar that tracks it.
    void ForwardPointer(uint32 what, BPoint where);

    std::vector<BMenuItem*> items_;
    BMenuItem* super_item_ = nullptr;
    const menu_layout layout_;
    bool enabled_ = true;
    bool radio_mode_ = false;
    bool layout_valid_ = false;
    int32 selected_ = -1;
};
