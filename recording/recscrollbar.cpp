#include "recording/recscrollbar.h"

#include "platform/interface/StringView.h"

#include <cstdio>

RecScrollBar::RecScrollBar(BRect frame, orientation direction, BStringView* text)
    : BScrollBar(frame, "", nullptr, 0, 59, direction), label(text)
{
}

void RecScrollBar::ValueChanged(float value)
{
    BScrollBar::ValueChanged(value);
    const float seconds = value + 1;
    // The size of that much 16-bit stereo at 44100 Hz, in megabytes of 1048576 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d second%s (%1.2f Mb)", int(seconds),
                  int(seconds) == 1 ? "" : "s", seconds * 44100 * 4 / 1048576);
    if (label != nullptr)
        label->SetText(text);
}
