#pragma once
// BMenuBar: the row of menu titles at the top of a window. A click on a title opens its menu
// in a borderless pop-up window below it (pop-ups may reach past the window); the pointer
// then picks an item, opening submenus beside their items. Releasing or clicking on an
// enabled item closes every menu and invokes the item; Escape, or a click anywhere else,
// closes them. A submenu stays open while the pointer heads for it across other items of its
// menu. Up / Down / Left / Right / Enter move and choose with the keyboard. A menu taller than
// the screen opens as tall as the screen and scrolls: with the wheel over it, and to show the
// item the keyboard moves to.
//
// The bar is its window's key menu bar: Ctrl+key invokes the item with that shortcut if the
// item, its menu and every super menu are enabled (a disabled one swallows the key).
//
// All tracking runs on the bar's window thread: the pop-up menus forward their pointer and
// key events to the bar as messages, and the bar locks a pop-up only to change it.

#include "platform/interface/Menu.h"

#include <vector>

class BMenuBar : public BMenu
{
public:
    // resize_to_fit: the bar takes its font's height at once and its window's width when
    // attached.
    BMenuBar(BRect frame, const char* name,
             uint32 resizing_mode = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
             menu_layout layout = B_ITEMS_IN_ROW, bool resize_to_fit = true);
    ~BMenuBar() override;

    // The menu open at depth (0: the one under a title), or null.
    BMenu* OpenMenuAt(int32 depth) const;
    int32 CountOpenMenus() const { return int32(open_.size()); }

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void MessageReceived(BMessage* message) override;
    bool HandleShortcut(uint32 key, uint32 modifiers) override;

    // Messages from the pop-up menus: "event" (B_MOUSE_DOWN ...) and "screen" (BPoint), or
    // "byte" (int32) for a key, or "delta" (float, notches; positive is down) and "screen" for
    // the wheel.
    static constexpr uint32 kMsgTrackPointer = DOLMETS_FOURCC('_', 'm', 't', 'p');
    static constexpr uint32 kMsgTrackKey = DOLMETS_FOURCC('_', 'm', 't', 'k');
    static constexpr uint32 kMsgTrackWheel = DOLMETS_FOURCC('_', 'm', 't', 'w');
    // Items a notch of the wheel scrolls a long menu by.
    static constexpr float kWheelItems = 3;

private:
    struct OpenMenu
    {
        BMenu* menu;
        BWindow* window;
        BRect frame; // of the pop-up, in screen coordinates
        float scroll = 0;     // whole pixels of the menu above the pop-up's top
        float max_scroll = 0; // 0: the whole menu fits
        float wheel_step = 0; // pixels a notch of the wheel scrolls
        float wheel_rest = 0; // the wheel's turn not yet scrolled, under a pixel
    };

    void TrackPointer(uint32 event, BPoint screen);
    void TrackKey(uint8 byte);
    void TrackWheel(float delta, BPoint screen);
    // Scrolls the menu at depth to show pixel row `to` of it at the pop-up's top (held to the
    // menu's ends); the menus opened from it close when it moves.
    void ScrollMenu(size_t depth, float to);
    // Scrolls the menu at depth as little as shows the item at index whole.
    void ScrollToItem(size_t depth, int32 index);
    // The item of the menu at depth under a point of the screen, or -1.
    int32 ItemAtScreen(size_t depth, BPoint screen) const;
    void OpenTitle(int32 index);
    // Below a title the pop-up never moves up over the title (a release there would choose
    // an item): what does not fit below is scrolled. Beside an item it moves up as far as
    // the screen allows.
    enum class PopUpPlace { kBelowTitle, kBesideItem };
    void OpenSubmenu(BMenu* menu, BPoint screen_left_top, PopUpPlace place);
    void SelectInMenu(size_t depth, int32 index);
    // Whether a pointer moving from `from` to `to` (screen) in the menu at depth, onto the
    // item at index, is on its way to the submenu open beside that menu: that stays open.
    bool HeadsForSubmenu(size_t depth, int32 index, BPoint from, BPoint to) const;
    void CloseFrom(size_t depth);
    void CloseAll();
    void Choose(BMenuItem* item);
    // The next enabled, choosable item of menu after (or before) index, or -1.
    static int32 NextSelectable(const BMenu* menu, int32 index, int32 direction);

    std::vector<OpenMenu> open_;
    bool resize_to_fit_;
    bool tracking_ = false;
    BPoint last_pointer_; // screen, of the last pointer event tracked
};
