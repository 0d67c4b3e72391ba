#pragma once
// BMenuItem: one entry of a menu — a label with a message, an optional Ctrl shortcut and a
// check mark — or the title of a submenu. BSeparatorItem: a line between groups of items.

#include "platform/interface/Invoker.h"
#include "platform/interface/Rect.h"

#include <functional>
#include <string>

class BMenu;

class BMenuItem : public BInvoker
{
public:
    // Takes ownership of message. shortcut: the character used with Ctrl (0 for none);
    // modifiers: further keys that must be held with it (B_SHIFT_KEY ...).
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    // An item that opens submenu (owned by the item) and is labelled with its name.
    explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
    ~BMenuItem() override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }
    // The item of a submenu follows the submenu's own enabled state as well.
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    // In a menu in radio mode marking an item unmarks the others.
    virtual void SetMarked(bool marked);
    bool IsMarked() const { return marked_; }
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = nullptr) const;

    BMenu* Submenu() const { return submenu_; }
    BMenu* Menu() const { return menu_; }  // the menu holding this item
    BRect Frame() const { return frame_; } // in the menu's coordinates

    // Sends a copy of message (or of Message()) with "when" (int64), "source" (this item)
    // and "index" (int32, the item's index in its menu) to the target; without a target to
    // the window of the menu bar the item belongs to.
    status_t Invoke(BMessage* message = nullptr) override;

protected:
    // The size the item needs in a column (without the menu's border).
    virtual void GetContentSize(float* width, float* height);
    // Draws the item into its menu within Frame().
    virtual void Draw(bool selected);

private:
    friend class BMenu;

    // Applies a change of the item under its menu's window lock and redraws the menu.
    void Change(const std::function<void()>& change);

    std::string label_;
    BMenu* submenu_ = nullptr;
    BMenu* menu_ = nullptr;
    BRect frame_;
    char shortcut_ = 0;
    uint32 shortcut_modifiers_ = 0;
    bool enabled_ = true;
    bool marked_ = false;
};

class BSeparatorItem : public BMenuItem
{
public:
    BSeparatorItem();
    ~BSeparatorItem() override;

    void SetEnabled(bool enabled) override; // a separator is never enabled

protected:
    void GetContentSize(float* width, float* height) override;
    void Draw(bool selected) override;
};
