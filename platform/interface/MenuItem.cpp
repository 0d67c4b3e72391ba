/*
 * Measures, draws, changes and invokes menu entries and separator lines. Label, flag and shortcut
 * changes go through Change, which runs them under the menu's lock and marks its layout stale.
 * GetContentSize and Draw share the spacing constants, so the room measured for the mark, label,
 * shortcut and arrow is the room they are drawn in; both need the item to be in a menu. Invoke
 * sends a stamped copy of the message and finds its default window by way of the menu holding the
 * item.
 */
#include "platform/interface/MenuItem.h"

#include "platform/interface/ControlLook.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <cctype>
#include <cmath>

using namespace control_look;

namespace {

constexpr float kMarkSpace = 20;    // left of the label, holds the check mark
constexpr float kShortcutGap = 24;  // between the label and the shortcut
constexpr float kSubmenuSpace = 14; // right of the label, holds the arrow
constexpr float kRightMargin = 10;
constexpr float kRowPadding = 16; // label padding of a title in a bar

std::string shortcut_text(char shortcut, uint32 modifiers)
{
    // The prefixes have a fixed order with Ctrl last, so 's' with B_SHIFT_KEY reads
    // "Shift+Ctrl+S".
    std::string text;
    if (modifiers & B_SHIFT_KEY)
        text += "Shift+";
    if (modifiers & B_OPTION_KEY)
        text += "Alt+";
    text += "Ctrl+";
    // The cast matters: toupper is undefined for a negative value, which a plain char above 127
    // can be.
    text += char(std::toupper(uint8(shortcut)));
    return text;
}

} // namespace

// Ctrl is implied by every shortcut, so its bits are masked out here and Shortcut() adds
// B_COMMAND_KEY back. A null label becomes an empty string, as std::string cannot be built from
// null.
BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : BInvoker(message, nullptr), label_(label != nullptr ? label : ""), shortcut_(shortcut),
      shortcut_modifiers_(modifiers & ~(B_COMMAND_KEY | B_CONTROL_KEY))
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
    : BInvoker(message, nullptr), submenu_(submenu)
{
    if (submenu_ != nullptr) {
        label_ = submenu_->Name();
        // The link back lets the submenu find the item that opens it.
        submenu_->super_item_ = this;
    }
}

BMenuItem::~BMenuItem()
{
    // The item leaves its menu first, so the menu's list keeps no pointer to a destroyed item.
    if (menu_ != nullptr)
        menu_->RemoveItem(this);
    delete submenu_;
}

// Callers pass lambdas that capture their arguments by reference, so a change must have run by the
// time this returns.
void BMenuItem::Change(const std::function<void()>& change)
{
    // An item outside a menu has no layout to refresh and no menu to lock through, so the change
    // runs directly.
    if (menu_ == nullptr) {
        change();
        return;
    }
    menu_->ChangeLocked([&] {
        change();
        // Cleared in the same locked step as the change, so the new label or shortcut is never
        // paired with a layout still marked valid.
        menu_->layout_valid_ = false;
    });
}

void BMenuItem::SetLabel(const char* label)
{
    Change([&] { label_ = label != nullptr ? label : ""; });
}

void BMenuItem::SetEnabled(bool enabled)
{
    // The submenu is told even if this item's own flag already matches, because the submenu may
    // have been disabled directly; SetEnabled(true) must still reach it.
    if (submenu_ != nullptr)
        submenu_->SetEnabled(enabled);
    if (enabled != enabled_)
        Change([&] { enabled_ = enabled; });
}

// An item with a submenu needs both flags: disabling either one disables the item.
bool BMenuItem::IsEnabled() const
{
    if (submenu_ != nullptr && !submenu_->enabled_)
        return false;
    return enabled_;
}

void BMenuItem::SetMarked(bool marked)
{
    // Only marking clears the others; unmarking the marked item leaves a radio menu with no mark
    // at all.
    if (marked && menu_ != nullptr && menu_->IsRadioMode()) {
        for (BMenuItem* other : menu_->items_) {
            if (other != this && other->marked_)
                other->Change([other] { other->marked_ = false; });
        }
    }
    if (marked != marked_)
        Change([&] { marked_ = marked; });
}

void BMenuItem::SetShortcut(char shortcut, uint32 modifiers)
{
    Change([&] {
        shortcut_ = shortcut;
        shortcut_modifiers_ = modifiers & ~(B_COMMAND_KEY | B_CONTROL_KEY);
    });
}

char BMenuItem::Shortcut(uint32* modifiers) const
{
    // Without a shortcut the modifiers come back as 0, not as a lone B_COMMAND_KEY. 'S' stored
    // with B_SHIFT_KEY gives B_SHIFT_KEY | B_COMMAND_KEY.
    if (modifiers != nullptr)
        *modifiers = shortcut_ != 0 ? shortcut_modifiers_ | B_COMMAND_KEY : 0;
    return shortcut_;
}

status_t BMenuItem::Invoke(BMessage* message)
{
    const BMessage* source = message != nullptr ? message : Message();
    if (source == nullptr)
        return B_BAD_VALUE;
    // The fields go into a copy, so the item's own message does not gather another "when" and
    // "source" at each invocation.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("index", menu_ != nullptr ? menu_->IndexOf(this) : -1);
    // The default target is the window of the bar at the top of the menu chain.
    BWindow* window = nullptr;
    if (menu_ != nullptr) {
        BMenuBar* bar = menu_->RootBar();
        // A menu with no bar above it falls back to the window it is itself shown in.
        window = bar != nullptr ? bar->Window() : menu_->Window();
    }
    return SendTo(&copy, window != nullptr ? BMessenger(window) : BMessenger());
}

void BMenuItem::GetContentSize(float* width, float* height)
{
    font_height fh;
    // Ascent and descent are rounded up separately to keep whole pixels: 11.2 and 2.6 give 12 + 3
    // + 6 = 21.
    menu_->GetFontHeight(&fh);
    *height = std::ceil(fh.ascent) + std::ceil(fh.descent) + 6;
    const float label = std::ceil(menu_->StringWidth(label_.c_str()));
    // A title in a bar shows neither shortcut nor arrow, so its width stops at label and padding.
    // In a column, a 40 pixel label with a 50 pixel shortcut takes 20 + 40 + 10 + 24 + 50 = 144.
    if (menu_->Layout() == B_ITEMS_IN_ROW) {
        *width = label + kRowPadding;
        return;
    }
    *width = kMarkSpace + label + kRightMargin;
    if (shortcut_ != 0)
        *width +=
            kShortcutGap +
            std::ceil(menu_->StringWidth(shortcut_text(shortcut_, shortcut_modifiers_).c_str()));
    if (submenu_ != nullptr)
        *width += kSubmenuSpace;
}

void BMenuItem::Draw(bool selected)
{
    BMenu* menu = menu_;
    // The menu's own flag counts too, so items of a disabled menu are drawn disabled and never
    // highlighted, even when selected.
    const bool enabled = IsEnabled() && menu->IsEnabled();
    const BRect frame = frame_;
    const rgb_color back = selected && enabled ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR)
                                               : ui_color(B_MENU_BACKGROUND_COLOR);
    menu->SetHighColor(back);
    // Filling the whole frame first erases the previous label and highlight.
    menu->FillRect(frame);
    menu->SetLowColor(back);
    const rgb_color text = !enabled   ? kDisabledText
                           : selected ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
                                      : ui_color(B_MENU_ITEM_TEXT_COLOR);
    menu->SetHighColor(text);
    const float baseline = centred_baseline(menu, frame);
    if (menu->Layout() == B_ITEMS_IN_ROW) {
        menu->DrawString(label_.c_str(), BPoint(frame.left + kRowPadding / 2, baseline));
        return;
    }
    if (marked_) {
        // A check mark: a short stroke down to the right, a long one up to the right.
        const float x = frame.left + 5;
        const float y = baseline - 4;
        menu->SetPenSize(2);
        menu->StrokeLine(BPoint(x, y), BPoint(x + 3, y + 3));
        menu->StrokeLine(BPoint(x + 3, y + 3), BPoint(x + 9, y - 5));
        // The pen goes back to 1 because the arrow below is built from one pixel lines.
        menu->SetPenSize(1);
    }
    menu->DrawString(label_.c_str(), BPoint(frame.left + kMarkSpace, baseline));
    if (shortcut_ != 0) {
        const std::string keys = shortcut_text(shortcut_, shortcut_modifiers_);
        // Shortcuts are right-aligned, clear of the arrow if there is one: with frame.right at 200
        // they end at 176, otherwise at 190.
        const float right = frame.right - kRightMargin - (submenu_ != nullptr ? kSubmenuSpace : 0);
        menu->DrawString(keys.c_str(),
                         BPoint(right - std::ceil(menu->StringWidth(keys.c_str())), baseline));
    }
    if (submenu_ != nullptr) {
        // A small right-pointing triangle.
        const float x = frame.right - kRightMargin;
        const float y = std::floor((frame.top + frame.bottom) / 2);
        // Four vertical strokes of 7, 5, 3 and 1 pixels, left to right, make the triangle with its
        // tip at x.
        for (int32 i = 0; i < 4; i++)
            menu->StrokeLine(BPoint(x - 3 + i, y - 3 + i), BPoint(x - 3 + i, y + 3 - i));
    }
}

BSeparatorItem::BSeparatorItem() : BMenuItem("", nullptr)
{
    // The base version is named because this class's own SetEnabled does nothing, which also keeps
    // later calls from enabling the separator.
    BMenuItem::SetEnabled(false);
}

BSeparatorItem::~BSeparatorItem() = default;

void BSeparatorItem::SetEnabled(bool enabled) {}

void BSeparatorItem::GetContentSize(float* width, float* height)
{
    *width = 20;
    *height = 7;
}

void BSeparatorItem::Draw(bool selected)
{
    BMenu* menu = Menu();
    const BRect frame = Frame();
    menu->SetHighColor(ui_color(B_MENU_BACKGROUND_COLOR));
    menu->FillRect(frame);
    // The dark line and the light one right under it look like a groove: a frame from 10 to 16 has
    // them at 13 and 14.
    const float y = std::floor((frame.top + frame.bottom) / 2);
    menu->SetHighColor(kShadow);
    menu->StrokeLine(BPoint(frame.left + 3, y), BPoint(frame.right - 3, y));
    menu->SetHighColor(kShine);
    menu->StrokeLine(BPoint(frame.left + 3, y + 1), BPoint(frame.right - 3, y + 1));
}
