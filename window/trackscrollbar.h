#pragma once
// The document window's vertical scroll bar over its tracks: the value is how many pixels of
// the tracks lie above the track area; every change goes to the function it was made with.

#include "platform/interface/ScrollBar.h"

#include <functional>

class TrackScrollBar : public BScrollBar
{
public:
    TrackScrollBar(BRect frame, std::function<void(float)> moved);

    void ValueChanged(float value) override;

private:
    std::function<void(float)> moved;
};
