#pragma once
// BControl: a view with a value, a label and a message it sends when the user operates it.

#include "platform/interface/Invoker.h"
#include "platform/interface/View.h"

#include <string>

// Values of two-state controls.
enum : int32
{
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1,
};

class BControl : public BView, public BInvoker
{
public:
    // Takes ownership of message. The view and low colour start as the panel background.
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizing_mode, uint32 flags);
    ~BControl() override;

    // Redraws when the value changes; never sends the message.
    virtual void SetValue(int32 value);
    int32 Value() const { return value_; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled_; }
    virtual void SetLabel(const char* label);
    const char* Label() const { return label_.c_str(); }

    // Sends a copy of message (or of Message()) with "when" (int64 system_time), "source"
    // (this control) and "be:value" (int32) to the target; without a target to the window.
    status_t Invoke(BMessage* message = nullptr) override;

    void MakeFocus(bool focus = true) override;

private:
    std::string label_;
    int32 value_ = 0;
    bool enabled_ = true;
};
