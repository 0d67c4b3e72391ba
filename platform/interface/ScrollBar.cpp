/*
 * Keeps a value within a range and shows it as a thumb between two arrow buttons. The geometry is
 * computed afresh from the bounds at each use: arrows first, then the trough between them, then
 * the thumb inside it, and drawing and hit testing share these frames. Clicks, drags, the wheel
 * and range changes all end in SetValue, the one place that clamps, redraws and reports a new
 * value. The press state links MouseDown to the moves and the release that follow it.
 */
#include "platform/interface/ScrollBar.h"

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/interface/ControlLook.h"

#include <algorithm>
#include <cmath>

using namespace control_look;

namespace {

constexpr float kMinThumbLength = 12;
constexpr rgb_color kTrough = {200, 200, 200, 255};

} // namespace

// The value starts at min without a ValueChanged call. A max below min is raised to min, which
// keeps the bounds in the order std::clamp requires.
BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
                       orientation direction)
    : BView(frame, name, B_FOLLOW_NONE, B_WILL_DRAW), target_(target), min_(min),
      max_(std::max(min, max)), value_(min), orientation_(direction)
{
    SetViewColor(kTrough);
    SetLowColor(kTrough);
}

BScrollBar::~BScrollBar() = default;

void BScrollBar::SetValue(float value)
{
    // NaN would pass through the clamp and never equal the old value, so it would be stored.
    if (std::isnan(value))
        return;
    value = std::clamp(value, min_, max_);
    if (value == value_)
        return;
    // The value is stored before the hook runs, so an override that reads Value() sees the new
    // one. If the hook leads back here with the same value, the test above ends it, and two bars
    // that set each other do not loop.
    value_ = value;
    Invalidate();
    ValueChanged(value_);
}

void BScrollBar::SetRange(float min, float max)
{
    if (std::isnan(min) || std::isnan(max))
        return;
    min_ = min;
    max_ = std::max(min, max);
    Invalidate();
    // Clamps the old value into the new range and reports it only if it moved: 80 in 0 to 100
    // becomes 50 when the range shrinks to 0 to 50.
    SetValue(value_);
}

void BScrollBar::GetRange(float* min, float* max) const
{
    if (min != nullptr)
        *min = min_;
    if (max != nullptr)
        *max = max_;
}

void BScrollBar::SetProportion(float proportion)
{
    proportion = std::clamp(proportion, 0.0f, 1.0f);
    if (proportion == proportion_)
        return;
    proportion_ = proportion;
    Invalidate();
}

void BScrollBar::SetSteps(float small_step, float large_step)
{
    small_step_ = small_step;
    large_step_ = large_step;
}

void BScrollBar::GetSteps(float* small_step, float* large_step) const
{
    if (small_step != nullptr)
        *small_step = small_step_;
    if (large_step != nullptr)
        *large_step = large_step_;
}

// An empty hook for subclasses; SetValue calls it after the change.
void BScrollBar::ValueChanged(float new_value) {}

void BScrollBar::MessageReceived(BMessage* message)
{
    float dx = 0, dy = 0;
    if (message->what != B_MOUSE_WHEEL_CHANGED) {
        BView::MessageReceived(message);
        return;
    }
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    // The wheel a bar lies along moves it; a plain wheel moves a horizontal bar too.
    const float turn = orientation_ == B_VERTICAL ? dy : (dx != 0 ? dx : dy);
    // The turn may be fractional or negative: -2 with a small step of 1 lowers the value by 2.
    if (turn != 0)
        SetValue(value_ + turn * small_step_);
}

float BScrollBar::Along(BPoint point) const
{
    return orientation_ == B_HORIZONTAL ? point.x : point.y;
}

BRect BScrollBar::DecrementArrowFrame() const
{
    const BRect b = Bounds();
    // Height() is one less than the number of pixels, so this makes a square button: on a bar 14
    // pixels high it covers 0 to 13. The min keeps it inside a bar shorter than that.
    if (orientation_ == B_HORIZONTAL)
        return BRect(0, 0, std::min(b.Height(), b.right), b.bottom);
    return BRect(0, 0, b.right, std::min(b.Width(), b.bottom));
}

BRect BScrollBar::IncrementArrowFrame() const
{
    const BRect b = Bounds();
    if (orientation_ == B_HORIZONTAL)
        return BRect(std::max(b.right - b.Height(), 0.0f), 0, b.right, b.bottom);
    return BRect(0, std::max(b.bottom - b.Width(), 0.0f), b.right, b.bottom);
}

// With 14-pixel arrows on a bar 100 long, the trough is 14 to 85, or 72 pixels. When the arrows
// meet or overlap, its start passes its end and the rectangle is invalid, which callers must
// expect.
BRect BScrollBar::TroughFrame() const
{
    const BRect dec = DecrementArrowFrame();
    const BRect inc = IncrementArrowFrame();
    if (orientation_ == B_HORIZONTAL)
        return BRect(dec.right + 1, 0, inc.left - 1, Bounds().bottom);
    return BRect(0, dec.bottom + 1, Bounds().right, inc.top - 1);
}

float BScrollBar::ThumbLength() const
{
    const BRect trough = TroughFrame();
    const float length = orientation_ == B_HORIZONTAL ? trough.Width() + 1 : trough.Height() + 1;
    if (length <= 0)
        return 0;
    // In a trough of 72, a proportion of 0.25 gives 18 and 0.1 gives 7, raised to 12 so that the
    // thumb can still be grabbed. The outer min wins last, so the thumb never outgrows a tiny
    // trough.
    return std::min(length, std::max(std::floor(length * proportion_), kMinThumbLength));
}

BRect BScrollBar::ThumbFrame() const
{
    const BRect trough = TroughFrame();
    const float length = orientation_ == B_HORIZONTAL ? trough.Width() + 1 : trough.Height() + 1;
    const float thumb = ThumbLength();
    if (thumb <= 0)
        return BRect();
    // An empty range would divide by zero; the thumb then rests at the start.
    const float fraction = max_ > min_ ? (value_ - min_) / (max_ - min_) : 0;
    // The thumb's start moves over the trough length less its own. With a trough from 14, length
    // 72 and thumb 18, the middle value starts it at 41 and the maximum at 68, so it ends on 85,
    // the trough's last pixel.
    const float start = std::floor((orientation_ == B_HORIZONTAL ? trough.left : trough.top) +
                                   fraction * (length - thumb));
    if (orientation_ == B_HORIZONTAL)
        return BRect(start, trough.top, start + thumb - 1, trough.bottom);
    return BRect(trough.left, start, trough.right, start + thumb - 1);
}

void BScrollBar::DrawArrow(BRect frame, bool decrement, bool pressed)
{
    draw_bevel_box(this, frame, pressed, true);
    // A filled triangle pointing away from the trough, drawn as a stack of shrinking lines.
    const float cx = std::floor((frame.left + frame.right) / 2);
    const float cy = std::floor((frame.top + frame.bottom) / 2);
    SetHighColor(kText);
    for (int32 i = 0; i < 4; i++) {
        // The lines are 1, 3, 5 and 7 pixels long from the tip; for a decrement arrow they lie at
        // -2, -1, 0 and 1, mirrored for the other.
        const float d = decrement ? -2 + i : 2 - i; // the tip is two pixels from the centre
        if (orientation_ == B_HORIZONTAL)
            StrokeLine(BPoint(cx + d, cy - i), BPoint(cx + d, cy + i));
        else
            StrokeLine(BPoint(cx - i, cy + d), BPoint(cx + i, cy + d));
    }
}

void BScrollBar::Draw(BRect update)
{
    const BRect trough = TroughFrame();
    if (trough.IsValid()) {
        SetHighColor(kTrough);
        FillRect(trough);
        SetHighColor(kShadow);
        if (orientation_ == B_HORIZONTAL) {
            StrokeLine(trough.LeftTop(), trough.RightTop());
            StrokeLine(trough.LeftBottom(), trough.RightBottom());
        } else {
            StrokeLine(trough.LeftTop(), trough.LeftBottom());
            StrokeLine(trough.RightTop(), trough.RightBottom());
        }
        const BRect thumb = ThumbFrame();
        // With an empty range there is nothing to scroll, so the trough stays bare.
        if (thumb.IsValid() && max_ > min_)
            draw_bevel_box(this, thumb, press_ == Press::kThumb, true);
    }
    DrawArrow(DecrementArrowFrame(), true, press_ == Press::kDecrement);
    DrawArrow(IncrementArrowFrame(), false, press_ == Press::kIncrement);
}

void BScrollBar::MouseDown(BPoint where)
{
    const BRect thumb = ThumbFrame();
    // The arrows are tested first, and where they overlap on a very short bar the decrement arrow
    // wins.
    if (DecrementArrowFrame().Contains(where)) {
        press_ = Press::kDecrement;
        SetValue(value_ - small_step_);
    } else if (IncrementArrowFrame().Contains(where)) {
        press_ = Press::kIncrement;
        SetValue(value_ + small_step_);
    } else if (thumb.IsValid() && thumb.Contains(where) && max_ > min_) {
        press_ = Press::kThumb;
        // Remembers where the thumb was gripped: a press at 45 on a thumb starting at 41 stores 4,
        // so the thumb does not jump when the drag begins.
        drag_offset_ = Along(where) - Along(thumb.LeftTop());
    } else if (TroughFrame().Contains(where) && thumb.IsValid()) {
        press_ = Press::kTrough;
        SetValue(Along(where) < Along(thumb.LeftTop()) ? value_ - large_step_
                                                       : value_ + large_step_);
    } else {
        return;
    }
    // Asks for pointer events outside the view too while the button is held, so that a drag can
    // leave the bar and the release still resets press_.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
    // Needed even if the value stayed at its limit, because the pressed part looks different.
    Invalidate();
}

void BScrollBar::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (press_ != Press::kThumb)
        return;
    const BRect trough = TroughFrame();
    const float travel =
        (orientation_ == B_HORIZONTAL ? trough.Width() : trough.Height()) + 1 - ThumbLength();
    // A thumb that fills the trough has nowhere to go, and travel is the divisor below.
    if (travel <= 0)
        return;
    // Reverses ThumbFrame: with trough start 14, grip 4 and travel 54, a pointer at 45 gives 27,
    // half the range. Beyond the ends the result leaves the range and SetValue clamps it.
    const float start = Along(where) - drag_offset_ - Along(trough.LeftTop());
    SetValue(min_ + start / travel * (max_ - min_));
}

void BScrollBar::MouseUp(BPoint where)
{
    if (press_ == Press::kNone)
        return;
    press_ = Press::kNone;
    Invalidate();
}
