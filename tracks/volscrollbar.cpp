/*
 * Turns each new value of the bar into a whole number, shows it in the label and, for the rate
 * kind, posts it to the label's window.
 */
#include "tracks/volscrollbar.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/StringView.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

VolScrollBar::VolScrollBar(BRect frame, orientation direction, BStringView* label, float min,
                           float max, float initial, int32 kind)
    : BScrollBar(frame, "", nullptr, min, max, direction), label(label), initial_value(initial),
      kind(kind)
{
}

void VolScrollBar::AttachedToWindow()
{
    BScrollBar::AttachedToWindow();
    SetValue(initial_value);
}

void VolScrollBar::ValueChanged(float value)
{
    // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2. Clamping comes before
    // the cast because converting a double outside the int32 range is undefined.
    const int32 n =
        int32(std::clamp(std::trunc(double(value)), double(INT32_MIN), double(INT32_MAX)));
    if (label == nullptr)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", int(n));
    label->SetText(text);
    if (kind == kRateKind && label->Window() != nullptr) {
        BMessage changed(MSG_RATE_CHANGED);
        changed.AddInt32(kFieldRate, n);
        label->Window()->PostMessage(&changed);
    }
}
