#pragma once
// Constants of views and windows, system colours and the keyboard state.

#include "platform/app/AppDefs.h"
#include "platform/interface/GraphicsDefs.h"
#include "platform/support/SupportDefs.h"

// Resizing modes: how a view's frame follows its parent's resizing. The horizontal and the
// vertical choice are or-ed; B_FOLLOW_LEFT | B_FOLLOW_RIGHT is B_FOLLOW_LEFT_RIGHT. A mode with
// no horizontal (vertical) choice follows the left (top) edge.
enum : uint32 {
    B_FOLLOW_NONE = 0,
    B_FOLLOW_LEFT = 0x01,
    B_FOLLOW_RIGHT = 0x02,
    B_FOLLOW_LEFT_RIGHT = 0x03,
    B_FOLLOW_H_CENTER = 0x04,
    B_FOLLOW_TOP = 0x10,
    B_FOLLOW_BOTTOM = 0x20,
    B_FOLLOW_TOP_BOTTOM = 0x30,
    B_FOLLOW_V_CENTER = 0x40,
    B_FOLLOW_ALL = 0x33,
    B_FOLLOW_ALL_SIDES = 0x33,
};

// View flags.
enum : uint32 {
    B_WILL_DRAW = 0x01000000,             // Draw is called in the update pass
    B_PULSE_NEEDED = 0x02000000,          // Pulse is called at the window's pulse rate
    B_FRAME_EVENTS = 0x04000000,          // FrameResized / FrameMoved are called
    B_NAVIGABLE = 0x08000000,             // Tab moves the focus onto this view
    B_NAVIGABLE_JUMP = 0x10000000,        // accepted: marks a group for keyboard navigation
    B_FULL_UPDATE_ON_RESIZE = 0x20000000, // accepted: every resize redraws the whole view
};

// Transit codes of MouseMoved.
enum : uint32 {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

// Event masks of SetMouseEventMask / SetEventMask, and their options.
enum : uint32 {
    B_POINTER_EVENTS = 0x1,
    B_KEYBOARD_EVENTS = 0x2,
};
enum : uint32 {
    B_LOCK_WINDOW_FOCUS = 0x1,
    B_SUSPEND_VIEW_FOCUS = 0x2,
    B_NO_POINTER_HISTORY = 0x4,
    B_FULL_POINTER_HISTORY = 0x8,
};

// Mouse buttons of "buttons".
enum : uint32 {
    B_PRIMARY_MOUSE_BUTTON = 1,
    B_SECONDARY_MOUSE_BUTTON = 2,
    B_TERTIARY_MOUSE_BUTTON = 4,
};

enum alignment : uint32 {
    B_ALIGN_LEFT,
    B_ALIGN_RIGHT,
    B_ALIGN_CENTER,
};

enum orientation : uint32 {
    B_HORIZONTAL,
    B_VERTICAL,
};

// Window looks: the frame the window manager draws. Borderless looks are for pop-ups (menus).
enum window_look : uint32 {
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
};

// Window feels: how the window stays above others. Floating and modal feels keep a window
// above the application's other windows where the display allows it.
enum window_feel : uint32 {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

// Window types: a look and a feel in one.
enum window_type : uint32 {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

// Window flags.
enum : uint32 {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000, // accepted: controls never block the window here
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,  // closing the window also quits the application
};

// System colours.
enum color_which : uint32 {
    B_PANEL_BACKGROUND_COLOR = 1,
    B_MENU_BACKGROUND_COLOR = 2,
    B_WINDOW_TAB_COLOR = 3,
    B_KEYBOARD_NAVIGATION_COLOR = 4,
    B_DESKTOP_COLOR = 5,
    B_MENU_SELECTION_BACKGROUND_COLOR = 6,
    B_MENU_ITEM_TEXT_COLOR = 7,
    B_MENU_SELECTED_ITEM_TEXT_COLOR = 8,
    B_PANEL_TEXT_COLOR = 10,
    B_DOCUMENT_BACKGROUND_COLOR = 11,
    B_DOCUMENT_TEXT_COLOR = 12,
    B_CONTROL_BACKGROUND_COLOR = 13,
    B_CONTROL_TEXT_COLOR = 14,
    B_CONTROL_BORDER_COLOR = 15,
    B_CONTROL_HIGHLIGHT_COLOR = 16,
    B_SHINE_COLOR = 17,
    B_SHADOW_COLOR = 18,
};

// Opens the display before the first window: B_OK, or B_ERROR when the display the settings
// name (DISPLAY, WAYLAND_DISPLAY, DOLMETS_VIDEO) cannot be opened.
status_t open_display();

rgb_color ui_color(color_which which);
// The colour of the focus frame: a clearly visible blue.
rgb_color keyboard_navigation_color();
// The modifier keys held at the last input event the display delivered (B_SHIFT_KEY ...).
// Physical Ctrl arrives as B_COMMAND_KEY | B_CONTROL_KEY: Ctrl+letter is the shortcut key.
uint32 modifiers();
