/*
 * Hands value changes to the window through a dynamic_cast, so a bar outside a TimelineScroller
 * window scrolls nothing.
 */
#include "tracks/samplescrollbar.h"

#include "platform/interface/Window.h"

SampleScrollBar::SampleScrollBar(BRect frame, orientation direction)
    : BScrollBar(frame, "", nullptr, 0, 0, direction)
{
    SetProportion(1.0f);
}

void SampleScrollBar::ValueChanged(float value)
{
    if (auto* scroller = dynamic_cast<TimelineScroller*>(Window()))
        scroller->ScrollBarMoved(value);
}
