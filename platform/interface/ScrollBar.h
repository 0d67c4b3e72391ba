#pragma once
// BScrollBar: a horizontal or vertical bar with an arrow button at each end and a thumb in
// the trough between them. The value runs from the minimum to the maximum of the range; an
// arrow click moves it by the small step, a click in the trough beside the thumb by the large
// step, and dragging the thumb sets it continuously. The thumb's length is the proportion
// (0 … 1) of the trough. ValueChanged is called once for every change of the value, however
// it came about; a value that does not change calls nothing. The wheel over the bar moves it
// by the small step a notch.

#include "platform/interface/View.h"

inline constexpr float B_H_SCROLL_BAR_HEIGHT = 14;
inline constexpr float B_V_SCROLL_BAR_WIDTH = 14;

class BScrollBar : public BView
{
public:
    // target: the view this bar belongs to (may be null); kept for Target() only. The bar
    // follows its parent's left and top edges until SetResizingMode says otherwise.
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
               orientation direction);
    ~BScrollBar() override;

    // Clamps into the range; on a change redraws and calls ValueChanged.
    void SetValue(float value);
    float Value() const { return value_; }
    // A max below min is taken as min; the value is clamped into the new range.
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    void SetProportion(float proportion); // clamped to 0 … 1
    float Proportion() const { return proportion_; }
    void SetSteps(float small_step, float large_step);
    void GetSteps(float* small_step, float* large_step) const;
    void SetTarget(BView* target) { target_ = target; }
    BView* Target() const { return target_; }
    orientation Orientation() const { return orientation_; }

    virtual void ValueChanged(float new_value);

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    // The wheel moves the value by the small step a notch.
    void MessageReceived(BMessage* message) override;

    // Parts of the bar in view coordinates, for drawing and hit testing.
    BRect DecrementArrowFrame() const;
    BRect IncrementArrowFrame() const;
    BRect TroughFrame() const;
    BRect ThumbFrame() const;

private:
    enum class Press
    {
        kNone,
        kDecrement,
        kIncrement,
        kThumb,
        kTrough
    };

    float Along(BPoint point) const; // the coordinate along the bar
    float ThumbLength() const;
    void DrawArrow(BRect frame, bool decrement, bool pressed);

    BView* target_;
    float min_, max_;
    float value_;
    float proportion_ = 0;
    float small_step_ = 1, large_step_ = 10;
    const orientation orientation_;
    Press press_ = Press::kNone;
    float drag_offset_ = 0; // pointer position minus thumb start when the drag began
};
