/*
 * Keeps its own copies of up to four pictures and draws the one that fits the enabled state, the
 * value and any press in progress. MouseDown starts a press, MouseMoved follows whether the
 * pointer is inside, and MouseUp ends it and clicks if released inside. Space and Enter reach the
 * same Click without a press.
 */
#include "platform/interface/PictureButton.h"

BPictureButton::BPictureButton(BRect frame, const char* name, const BPicture* off,
                               const BPicture* on, BMessage* message, uint32 behavior,
                               uint32 resizing_mode, uint32 flags)
    : BControl(frame, name, "", message, resizing_mode, flags), behavior_(behavior)
{
    SetPicture(enabled_off_, off);
    SetPicture(enabled_on_, on);
}

BPictureButton::~BPictureButton() = default;

void BPictureButton::SetPicture(std::unique_ptr<BPicture>& slot, const BPicture* picture)
{
    // The copy leaves the caller's picture free to change or go away; null empties the slot.
    slot = picture != nullptr ? std::make_unique<BPicture>(*picture) : nullptr;
    Invalidate();
}

void BPictureButton::SetEnabledOn(const BPicture* picture)
{
    SetPicture(enabled_on_, picture);
}
void BPictureButton::SetEnabledOff(const BPicture* picture)
{
    SetPicture(enabled_off_, picture);
}
void BPictureButton::SetDisabledOn(const BPicture* picture)
{
    SetPicture(disabled_on_, picture);
}
void BPictureButton::SetDisabledOff(const BPicture* picture)
{
    SetPicture(disabled_off_, picture);
}

bool BPictureButton::ShowsOn() const
{
    const bool on = Value() != B_CONTROL_OFF;
    // A held two-state button previews its next value: if it is on, it shows off until the pointer
    // leaves or the press ends.
    return tracking_ && inside_ ? !on : on;
}

void BPictureButton::Draw(BRect update)
{
    const bool on = ShowsOn();
    const BPicture* picture = nullptr;
    if (!IsEnabled())
        picture = on ? disabled_on_.get() : disabled_off_.get();
    // Reached for an enabled button and for a disabled one lacking a picture for this value.
    if (picture == nullptr)
        picture = on ? enabled_on_.get() : enabled_off_.get();
    if (picture != nullptr)
        DrawPicture(picture, B_ORIGIN);
}

void BPictureButton::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    tracking_ = true;
    inside_ = true;
    // Pointer events are requested beyond the view's bounds too, so that a release outside still
    // ends the press.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    Invalidate();
}

void BPictureButton::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (!tracking_)
        return;
    const bool inside = Bounds().Contains(where);
    // Redraws only when the pointer crosses the edge, not on each move.
    if (inside != inside_) {
        inside_ = inside;
        Invalidate();
    }
}

void BPictureButton::MouseUp(BPoint where)
{
    if (!tracking_)
        return;
    // The press ends before Click changes the value; otherwise ShowsOn would still show the
    // opposite of the new value.
    tracking_ = false;
    inside_ = false;
    Invalidate();
    // Tested again because the button may have been disabled while held.
    if (IsEnabled() && Bounds().Contains(where))
        Click();
}

void BPictureButton::KeyDown(const char* bytes, int32 num_bytes)
{
    if (IsEnabled() && num_bytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER))
        Click();
    else
        BControl::KeyDown(bytes, num_bytes);
}

void BPictureButton::Click()
{
    // The value changes before the message goes out, so Value() is already the new one when Invoke
    // runs.
    if (behavior_ == B_TWO_STATE_BUTTON)
        SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
    Invoke();
}
