/*
 * Draws a one-value control and turns pointer and wheel input into new values. User input ends in
 * Change, which stores and repaints through SetValue and then calls the callback; an owner calls
 * SetValue directly, which reports nothing. Drags and wheel turns are first expressed as steps,
 * and Moved turns steps into the new value for either kind. A drag is held in dragging, drag_x and
 * drag_value from MouseDown to MouseUp.
 */
#include "tracks/mixslider.h"

#include "platform/app/AppDefs.h"
#include "platform/app/Message.h"
#include "platform/interface/Font.h"
#include "platform/interface/Window.h"
#include "tracks/trackmix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr rgb_color kFrameColor = {112, 112, 112, 255};
constexpr rgb_color kLightBevel = {255, 255, 255, 255};
constexpr rgb_color kDarkBevel = {152, 152, 152, 255};
constexpr rgb_color kTextColor = {0, 0, 0, 255};
constexpr rgb_color kCentreColor = {112, 112, 112, 255};
// Moved counts in these units: one step is one pixel of a drag without Shift.
constexpr float kGainPerPixel = 0.5f;
constexpr float kPanPerPixel = 0.02f;
constexpr float kFineDrag = 0.2f;
constexpr float kGainPerNotch = 1;
constexpr float kPanPerNotch = 0.05f;
constexpr float kFineWheel = 0.1f;

// Reads the keys from the message the window is handling, so the result is 0 without a window or a
// current message.
uint32 current_modifiers(const BView* view)
{
    int32 modifiers = 0;
    if (const BWindow* window = view->Window(); window != nullptr && window->CurrentMessage())
        window->CurrentMessage()->FindInt32("modifiers", &modifiers);
    return uint32(modifiers);
}

} // namespace

// Both kinds start at 0, which is 0 dB or the centre. label is copied into a std::string and must
// not be null.
MixSlider::MixSlider(BRect frame, MixSliderKind kind, std::function<void(float)> changed,
                     const char* label, uint32 resizing_mode)
    : BView(frame, "", resizing_mode, B_WILL_DRAW), kind(kind), changed(std::move(changed)),
      label(label), value(0)
{
    SetViewColor(B_TRANSPARENT_COLOR);
    SetFont(be_plain_font);
    SetFontSize(10);
}

std::string MixSlider::ValueText() const
{
    char text[48];
    if (kind == MixSliderKind::kGain) {
        if (value == kMinusInfinityDb)
            std::snprintf(text, sizeof text, "%s\xE2\x88\x92\xE2\x88\x9E dB", label.c_str());
        else if (value < 0)
            std::snprintf(text, sizeof text, "%s\xE2\x88\x92%.1f dB", label.c_str(), -value);
        else
            std::snprintf(text, sizeof text, "%s%s%.1f dB", label.c_str(), value > 0 ? "+" : "",
                          value);
    } else {
        // Rounding comes before the choice of text: −0.004 is 0 percent and reads "C", −0.5 reads
        // "L 50".
        const int percent = int(std::lround(std::fabs(value) * 100));
        if (percent == 0)
            std::snprintf(text, sizeof text, "%sC", label.c_str());
        else
            std::snprintf(text, sizeof text, "%s%c %d", label.c_str(), value < 0 ? 'L' : 'R',
                          percent);
    }
    return text;
}

float MixSlider::FillEdge() const
{
    const BRect inner = Bounds().InsetByCopy(2, 2);
    float fraction;
    if (kind == MixSliderKind::kGain)
        fraction = value == kMinusInfinityDb
                       ? 0
                       : (value - kGainDbFloor) / (kGainDbMax - kGainDbFloor);
    else
        fraction = (value + 1) / 2;
    // BRect edges are inclusive, so the groove has Width() + 1 columns and the fill ends one
    // column before the rounded point. With inner from 2 to 71, a fraction of 0.5 gives 36, 1
    // gives 71, and 0 gives 1, left of the groove, which Draw takes as no gain fill.
    return std::round(inner.left + std::clamp(fraction, 0.0f, 1.0f) * (inner.Width() + 1)) - 1;
}

void MixSlider::Draw(BRect update)
{
    const BRect b = Bounds();
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    SetHighColor(kFrameColor);
    StrokeRect(b);
    SetHighColor(kDarkBevel);
    StrokeLine(BPoint(b.left + 1, b.top + 1), BPoint(b.right - 1, b.top + 1));
    StrokeLine(BPoint(b.left + 1, b.top + 1), BPoint(b.left + 1, b.bottom - 1));
    SetHighColor(kLightBevel);
    StrokeLine(BPoint(b.right - 1, b.top + 2), BPoint(b.right - 1, b.bottom - 1));
    StrokeLine(BPoint(b.left + 2, b.bottom - 1), BPoint(b.right - 1, b.bottom - 1));

    const BRect inner(b.left + 2, b.top + 2, b.right - 2, b.bottom - 2);
    SetHighColor(kGrooveColor);
    FillRect(inner);
    const float edge = FillEdge();
    SetHighColor(kFillColor);
    if (kind == MixSliderKind::kGain) {
        if (edge >= inner.left)
            FillRect(BRect(inner.left, inner.top, edge, inner.bottom));
    } else {
        const float centre = std::round((inner.left + inner.right) / 2);
        if (edge != centre)
            FillRect(BRect(std::min(edge, centre), inner.top, std::max(edge, centre), inner.bottom));
        // The centre marks go on after the fill, which would otherwise cover them.
        SetHighColor(kCentreColor);
        StrokeLine(BPoint(centre, inner.top), BPoint(centre, inner.top + 1));
        StrokeLine(BPoint(centre, inner.bottom - 1), BPoint(centre, inner.bottom));
    }

    const std::string text = ValueText();
    font_height height;
    GetFontHeight(&height);
    const float x = std::round((b.Width() + 1 - StringWidth(text.c_str())) / 2);
    const float y = std::round((b.Height() + 1 + height.ascent - height.descent) / 2);
    SetHighColor(kTextColor);
    DrawString(text.c_str(), BPoint(x, y)); // glyphs blend with the fill and the groove
}

void MixSlider::SetValue(float new_value)
{
    if (new_value == value)
        return;
    value = new_value;
    Invalidate();
}

// The value is stored before the callback runs, so a callback that hands the same value to
// SetValue stops at its equality test.
void MixSlider::Change(float new_value)
{
    if (new_value == value)
        return;
    SetValue(new_value);
    if (changed)
        changed(value);
}

float MixSlider::Moved(float from, float steps) const
{
    if (kind == MixSliderKind::kPan) {
        const float moved = std::clamp(from + steps * kPanPerPixel, kPanLeft, kPanRight);
        // Rounds to hundredths so that float error does not build up over repeated moves; adding
        // 0.0f turns −0 into +0.
        return float(std::round(double(moved) * 100) / 100) + 0.0f;
    }
    // Up from −∞ starts at the floor; below the floor is −∞.
    if (from == kMinusInfinityDb) {
        if (steps <= 0)
            return from;
        // Starts one step below the floor, so one whole step up lands on the floor itself and two
        // land 0.5 dB above it.
        from = kGainDbFloor - kGainPerPixel;
    }
    return snap_gain_db(from + steps * kGainPerPixel);
}

void MixSlider::MouseDown(BPoint where)
{
    int32 clicks = 1;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
    // Returns before a drag is started, so moving the pointer during the second press does not
    // undo the reset.
    if (clicks >= 2) {
        Change(0);
        return;
    }
    dragging = true;
    drag_x = where.x;
    drag_value = value;
    // Keeps pointer events coming when the pointer leaves the box; without it a release outside
    // could be missed and dragging stay set.
    SetMouseEventMask(B_POINTER_EVENTS);
}

void MixSlider::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (!dragging)
        return;
    const float scale = (current_modifiers(this) & B_SHIFT_KEY) != 0 ? kFineDrag : 1;
    // The distance is taken from the press, not the last event, so rounding does not add up. Ten
    // pixels right from −3 dB give +2 dB, or −2 dB with Shift; changing Shift during the drag
    // rescales the whole distance.
    Change(Moved(drag_value, std::round((where.x - drag_x)) * scale));
}

void MixSlider::MouseUp(BPoint where) { dragging = false; }

void MixSlider::MessageReceived(BMessage* message)
{
    if (message->what != B_MOUSE_WHEEL_CHANGED) {
        BView::MessageReceived(message);
        return;
    }
    float dx = 0, dy = 0;
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    // Up (or right) is more.
    const float turn = dy != 0 ? -dy : dx;
    if (turn == 0)
        return;
    const float fine = (uint32(modifiers) & B_SHIFT_KEY) != 0 ? kFineWheel : 1;
    // Moved takes pixel-sized steps, so a notch becomes 1 / 0.5 = 2 steps of gain or 0.05 / 0.02 =
    // 2.5 steps of pan.
    const float per_notch = kind == MixSliderKind::kGain ? kGainPerNotch / kGainPerPixel
                                                         : kPanPerNotch / kPanPerPixel;
    Change(Moved(value, turn * per_notch * fine));
}
