/*
 * Holds the state that controls share and redraws the view when it changes; subclasses draw from
 * it and call Invoke to report an action. Setting a value sends nothing by itself.
 */
#include "platform/interface/Control.h"

#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizing_mode, uint32 flags)
    : BView(frame, name, resizing_mode, flags), BInvoker(message, nullptr),
      label_(label != nullptr ? label : "")
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BControl::~BControl() = default;

void BControl::SetValue(int32 value)
{
    if (value == value_)
        return;
    value_ = value;
    Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    Invalidate();
}

void BControl::SetLabel(const char* label)
{
    // A null label becomes an empty one, since std::string can't be made from a null pointer.
    label_ = label != nullptr ? label : "";
    Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
    const BMessage* source = message != nullptr ? message : Message();
    if (source == nullptr)
        return B_BAD_VALUE;
    // The fields go into a copy so that the stored message doesn't gather another set at each
    // call.
    BMessage copy(*source);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("be:value", value_);
    return SendTo(&copy, BMessenger(Window()));
}

void BControl::MakeFocus(bool focus)
{
    if (focus == IsFocus())
        return;
    BView::MakeFocus(focus);
    Invalidate();
}
