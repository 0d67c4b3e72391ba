#pragma once
// Message codes of the platform, modifier-key bits and the key codes carried in "bytes".

#include "platform/support/SupportDefs.h"

// Platform message codes: four-character codes, so they never meet the system's small numbers.
enum : uint32
{
    B_QUIT_REQUESTED = DOLMETS_FOURCC('_', 'Q', 'R', 'Q'),
    B_ABOUT_REQUESTED = DOLMETS_FOURCC('_', 'A', 'B', 'R'),
    B_READY_TO_RUN = DOLMETS_FOURCC('_', 'R', 'T', 'R'),
    B_ARGV_RECEIVED = DOLMETS_FOURCC('_', 'A', 'R', 'G'), // "argc" int32, "argv" strings
    B_REFS_RECEIVED = DOLMETS_FOURCC('_', 'R', 'R', 'C'), // "refs" entry refs
    B_SIMPLE_DATA = DOLMETS_FOURCC('D', 'A', 'T', 'A'),
    B_PASTE = DOLMETS_FOURCC('P', 'S', 'T', 'E'),
    B_CUT = DOLMETS_FOURCC('C', 'C', 'U', 'T'),
    B_COPY = DOLMETS_FOURCC('C', 'O', 'P', 'Y'),
    B_SELECT_ALL = DOLMETS_FOURCC('S', 'A', 'L', 'L'),
    B_SAVE_REQUESTED = DOLMETS_FOURCC('S', 'A', 'V', 'E'),
    B_CANCEL = DOLMETS_FOURCC('_', 'C', 'N', 'C'),
    B_PULSE = DOLMETS_FOURCC('_', 'P', 'U', 'L'),
    B_MOUSE_DOWN = DOLMETS_FOURCC('_', 'M', 'D', 'N'),
    B_MOUSE_UP = DOLMETS_FOURCC('_', 'M', 'U', 'P'),
    B_MOUSE_MOVED = DOLMETS_FOURCC('_', 'M', 'M', 'V'),
    B_MOUSE_WHEEL_CHANGED = DOLMETS_FOURCC('_', 'M', 'W', 'C'),
    B_KEY_DOWN = DOLMETS_FOURCC('_', 'K', 'Y', 'D'),
    B_KEY_UP = DOLMETS_FOURCC('_', 'K', 'Y', 'U'),
    B_MODIFIERS_CHANGED = DOLMETS_FOURCC('_', 'M', 'C', 'H'),
    B_WINDOW_RESIZED = DOLMETS_FOURCC('_', 'W', 'R', 'S'),
    B_WINDOW_MOVED = DOLMETS_FOURCC('_', 'W', 'M', 'V'),
    B_WINDOW_ACTIVATED = DOLMETS_FOURCC('_', 'A', 'C', 'T'),
    B_VIEW_RESIZED = DOLMETS_FOURCC('_', 'V', 'R', 'S'),
    B_VIEW_MOVED = DOLMETS_FOURCC('_', 'V', 'M', 'V'),
    B_CONTROL_INVOKED = DOLMETS_FOURCC('C', 'I', 'V', 'K'),
};

// Modifier-key bits of "modifiers".
enum : uint32
{
    B_SHIFT_KEY = 0x1,
    B_COMMAND_KEY = 0x2,
    B_CONTROL_KEY = 0x4,
    B_OPTION_KEY = 0x40,
};

// Codes of special keys as they arrive in the first byte of "bytes".
enum : uint8
{
    B_HOME = 0x01,
    B_END = 0x04,
    B_BACKSPACE = 0x08,
    B_TAB = 0x09,
    B_ENTER = 0x0a,
    B_RETURN = 0x0a,
    B_PAGE_UP = 0x0b,
    B_PAGE_DOWN = 0x0c,
    B_ESCAPE = 0x1b,
    B_LEFT_ARROW = 0x1c,
    B_RIGHT_ARROW = 0x1d,
    B_UP_ARROW = 0x1e,
    B_DOWN_ARROW = 0x1f,
    B_SPACE = 0x20,
    B_DELETE = 0x7f,
};
