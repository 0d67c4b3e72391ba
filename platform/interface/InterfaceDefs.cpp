/*
 * Answers colour requests from a fixed table and keeps the modifier state shared by the whole
 * process. set_current_modifiers stores that state and modifiers() returns the latest stored
 * value, while open_display passes the call on to the display driver.
 */
#include "platform/interface/InterfaceDefs.h"

#include "platform/interface/DisplayLink.h"
#include "platform/backend/display_driver.h"

#include <atomic>

namespace {

// Atomic so that one thread can read it while another stores. Relaxed order is enough, because the
// word stands alone and guards no other data.
std::atomic<uint32> current_modifiers{0};

} // namespace

rgb_color ui_color(color_which which)
{
    switch (which) {
    case B_PANEL_BACKGROUND_COLOR:
    case B_MENU_BACKGROUND_COLOR: return {216, 216, 216, 255};
    case B_WINDOW_TAB_COLOR: return {255, 203, 0, 255};
    case B_KEYBOARD_NAVIGATION_COLOR: return keyboard_navigation_color();
    case B_DESKTOP_COLOR: return {51, 102, 152, 255};
    case B_MENU_SELECTION_BACKGROUND_COLOR: return {152, 152, 152, 255};
    case B_CONTROL_BORDER_COLOR: return {152, 152, 152, 255};
    case B_CONTROL_HIGHLIGHT_COLOR: return {102, 152, 203, 255};
    case B_CONTROL_BACKGROUND_COLOR: return {245, 245, 245, 255};
    case B_DOCUMENT_BACKGROUND_COLOR:
    case B_SHINE_COLOR: return {255, 255, 255, 255};
    case B_MENU_ITEM_TEXT_COLOR:
    case B_MENU_SELECTED_ITEM_TEXT_COLOR:
    case B_PANEL_TEXT_COLOR:
    case B_DOCUMENT_TEXT_COLOR:
    case B_CONTROL_TEXT_COLOR:
    case B_SHADOW_COLOR: return {0, 0, 0, 255};
    }
    // Reached for a value that is none of the enumerators, which gets opaque black.
    return {0, 0, 0, 255};
}

rgb_color keyboard_navigation_color()
{
    return {0, 0, 229, 255};
}

uint32 modifiers()
{
    return current_modifiers.load(std::memory_order_relaxed);
}

void set_current_modifiers(uint32 modifiers)
{
    current_modifiers.store(modifiers, std::memory_order_relaxed);
}

status_t open_display() { return display_open(); }
