#pragma once
// The document window's horizontal timeline scroll bar: every value change goes to the
// window's ScrollBarMoved. The window sets range, proportion and steps as the timeline changes.

#include "platform/interface/ScrollBar.h"

// What the scroll bar needs of the window it sits in; the document window implements it.
class TimelineScroller
{
public:
    virtual void ScrollBarMoved(float value) = 0;

protected:
    ~TimelineScroller() = default;
};

class SampleScrollBar : public BScrollBar
{
public:
    // An unnamed bar without target, range 0 to 0, proportion 1.
    SampleScrollBar(BRect frame, orientation direction);

    // Calls the window's ScrollBarMoved(value) and nothing else.
    void ValueChanged(float value) override;
};
