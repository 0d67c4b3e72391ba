/*
 * Draws a box with a cross and flips the value when a click is released inside the view. Between
 * press and release only pressed_ changes, which greys the box as feedback, so sliding off before
 * releasing leaves the value alone. Mouse and Space both end in Toggle, which sets the value and
 * then sends the message.
 */
#include "platform/interface/CheckBox.h"

#include "platform/interface/ControlLook.h"

#include <cmath>

using namespace control_look;

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
                     uint32 resizing_mode, uint32 flags)
    : BControl(frame, name, label, message, resizing_mode, flags)
{
}

BCheckBox::~BCheckBox() = default;

BRect BCheckBox::BoxFrame() const
{
    // In a view of height 17, which is 18 pixel rows, top is 3 and the box covers rows 3 to 14,
    // with three rows free above and below.
    const float top = std::floor((Bounds().Height() - 11) / 2);
    return BRect(1, top, 12, top + 11);
}

void BCheckBox::Draw(BRect update)
{
    const BRect box = BoxFrame();
    draw_field(this, box, IsEnabled());
    if (pressed_) {
        SetHighColor(kPressedFace);
        // Drawn after draw_field, which fills the inside; the inset of 2 spares its bevel and
        // outline.
        FillRect(box.InsetByCopy(2, 2));
    }
    if (Value() != B_CONTROL_OFF) {
        // A cross two pixels wide inside the field.
        const BRect mark = box.InsetByCopy(3, 3);
        const rgb_color color = IsEnabled() ? kText : kDisabledText;
        BeginLineArray(4);
        AddLine(mark.LeftTop(), mark.RightBottom(), color);
        // Each stroke is two lines, the second shifted one pixel right and cut one short so that
        // it stays inside mark.
        AddLine(BPoint(mark.left + 1, mark.top), BPoint(mark.right, mark.bottom - 1), color);
        AddLine(mark.LeftBottom(), mark.RightTop(), color);
        AddLine(BPoint(mark.left + 1, mark.bottom), BPoint(mark.right, mark.top + 1), color);
        EndLineArray();
    }
    SetHighColor(IsEnabled() ? kText : kDisabledText);
    SetLowColor(ViewColor());
    const float x = box.right + 5;
    DrawString(Label(), BPoint(x, centred_baseline(this, Bounds())));
    if (IsFocus()) {
        SetHighColor(keyboard_navigation_color());
        const float y = Bounds().bottom;
        StrokeLine(BPoint(x, y), BPoint(x + StringWidth(Label()), y));
    }
}

void BCheckBox::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    tracking_ = true;
    pressed_ = true;
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    Invalidate();
}

void BCheckBox::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (!tracking_)
        return;
    const bool inside = Bounds().Contains(where);
    if (inside != pressed_) {
        pressed_ = inside;
        Invalidate();
    }
}

void BCheckBox::MouseUp(BPoint where)
{
    if (!tracking_)
        return;
    tracking_ = false;
    pressed_ = false;
    Invalidate();
    if (Bounds().Contains(where))
        Toggle();
}

void BCheckBox::KeyDown(const char* bytes, int32 num_bytes)
{
    if (IsEnabled() && num_bytes == 1 && bytes[0] == B_SPACE)
        Toggle();
    else
        BControl::KeyDown(bytes, num_bytes);
}

void BCheckBox::Toggle()
{
    // The value changes before Invoke, so the message carries the new one in "be:value".
    SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    Invoke();
}
