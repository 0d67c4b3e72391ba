#pragma once
// BCheckBox: a small box with a label; each click (or Space while focused) toggles the value
// between B_CONTROL_OFF and B_CONTROL_ON and sends the message.

#include "platform/interface/Control.h"

class BCheckBox : public BControl
{
public:
    BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BCheckBox() override;

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;

    // The box in view coordinates: 12 x 12 pixels, vertically centred at the left.
    BRect BoxFrame() const;

private:
    void Toggle();

    bool tracking_ = false;
    bool pressed_ = false;
};
