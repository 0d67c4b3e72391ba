/*
 * Hands each new value of a vertical scroll bar to a stored function; an empty function is
 * skipped.
 */
#include "window/trackscrollbar.h"

#include <utility>

TrackScrollBar::TrackScrollBar(BRect frame, std::function<void(float)> moved_to)
    : BScrollBar(frame, "track_scroll", nullptr, 0, 0, B_VERTICAL), moved(std::move(moved_to))
{
    SetResizingMode(B_FOLLOW_NONE);
}

void TrackScrollBar::ValueChanged(float value)
{
    if (moved)
        moved(value);
}
