/*
 * Turns mouse and key input into a pressed look and a sent message, using the inherited value as
 * the pressed state. MouseDown starts tracking, MouseMoved follows the pointer, and MouseUp ends
 * it and calls Invoke. The default flag is kept here and passed to the window, so it can be set
 * before the button is attached.
 */
#include "platform/interface/Button.h"

#include "platform/interface/ControlLook.h"
#include "platform/interface/Window.h"

#include <cmath>

using namespace control_look;

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizing_mode, uint32 flags)
    : BControl(frame, name, label, message, resizing_mode, flags)
{
}

BButton::~BButton() = default;

void BButton::MakeDefault(bool flag)
{
    if (flag == is_default_)
        return;
    is_default_ = flag;
    if (BWindow* window = Window()) {
        // Giving up the role clears the window's default only while it is still this button, so
        // another button that has taken over keeps it.
        if (flag)
            window->SetDefaultButton(this);
        else if (window->DefaultButton() == this)
            window->SetDefaultButton(nullptr);
    }
    Invalidate();
}

void BButton::AttachedToWindow()
{
    BControl::AttachedToWindow();
    if (is_default_)
        Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
    // is_default_ stays set, so attaching the button again makes it the window's default once
    // more.
    if (Window()->DefaultButton() == this)
        Window()->SetDefaultButton(nullptr);
    BControl::DetachedFromWindow();
}

void BButton::GetPreferredSize(float* width, float* height) const
{
    font_height fh;
    GetFontHeight(&fh);
    // With ascent 11.2 and descent 2.9 the text takes 12 + 3 = 15, so the height is 24, or 28 with
    // two pixels of default ring on each side.
    const float text_height = std::ceil(fh.ascent) + std::ceil(fh.descent);
    if (width != nullptr)
        *width = std::ceil(StringWidth(Label())) + 20 + (is_default_ ? 4 : 0);
    if (height != nullptr)
        *height = text_height + 9 + (is_default_ ? 4 : 0);
}

void BButton::ResizeToPreferred()
{
    float width, height;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
}

void BButton::Draw(BRect update)
{
    BRect rect = Bounds();
    if (is_default_) {
        // The default button carries an extra dark ring two pixels outside its face.
        SetHighColor(IsEnabled() ? kOutline : kDisabledOutline);
        StrokeRect(rect);
        SetHighColor(ViewColor());
        StrokeRect(rect.InsetByCopy(1, 1));
        rect.InsetBy(2, 2);
    }
    const bool pressed = Value() != 0;
    draw_bevel_box(this, rect, pressed, IsEnabled());
    SetHighColor(IsEnabled() ? kText : kDisabledText);
    SetLowColor(pressed ? kPressedFace : kFace);
    const float width = StringWidth(Label());
    const float x = std::floor(rect.left + (rect.Width() + 1 - width) / 2);
    const float y = centred_baseline(this, rect);
    DrawString(Label(), BPoint(x, y));
    if (IsFocus()) {
        SetHighColor(keyboard_navigation_color());
        StrokeLine(BPoint(x, y + 2), BPoint(x + width, y + 2));
    }
}

void BButton::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    tracking_ = true;
    SetValue(1);
    // Keeps moves and the release coming when the pointer leaves the button; without it the button
    // could stay pressed.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
}

void BButton::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (tracking_)
        SetValue(Bounds().Contains(where) ? 1 : 0);
}

void BButton::MouseUp(BPoint where)
{
    if (!tracking_)
        return;
    tracking_ = false;
    // Reset before Invoke, which copies the value into the message, so "be:value" is 0.
    SetValue(0);
    if (IsEnabled() && Bounds().Contains(where))
        Invoke();
}

void BButton::KeyDown(const char* bytes, int32 num_bytes)
{
    if (IsEnabled() && num_bytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_SPACE))
        Invoke();
    else
        BControl::KeyDown(bytes, num_bytes);
}
