#pragma once
// A value scroll bar with a label that shows its whole value, used by the control panel's rate
// box. Of kind 3 it also tells the window of the new rate.

#include "platform/interface/ScrollBar.h"

class BStringView;

class VolScrollBar : public BScrollBar
{
public:
    // An unnamed bar without target; the label is not owned.
    VolScrollBar(BRect frame, orientation direction, BStringView* label, float min, float max,
                 float initial, int32 kind);

    void AttachedToWindow() override;
    // Shows the value truncated toward zero in the label; kind 3 also posts MSG_RATE_CHANGED
    // with "rate" to the label's window.
    void ValueChanged(float value) override;

    static constexpr int32 kRateKind = 3;

private:
    BStringView* label;
    float initial_value;
    int32 kind;
};
