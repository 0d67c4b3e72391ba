#pragma once
// A compact mixer control: a bevelled box whose fill shows the value and whose text names it.
// A volume control runs from −∞ to +6 dB (in 0.1 dB steps; the left end is −∞), a pan control
// from left (−1) to right (+1) with the centre marked. Dragging sideways moves the value
// (0.5 dB or 0.02 a pixel, a fifth of that with Shift), so does the wheel (1 dB or 0.05 a
// notch, a tenth with Shift); a double-click puts it back to 0 dB or the centre. Every change
// made by the user goes to `changed`.

#include "platform/interface/View.h"

#include <functional>
#include <string>

enum class MixSliderKind { kGain, kPan };

class MixSlider : public BView {
public:
    // label (may be empty) goes before the value: "Master −3.0 dB".
    MixSlider(BRect frame, MixSliderKind kind, std::function<void(float)> changed,
              const char* label = "", uint32 resizing_mode = B_FOLLOW_NONE);

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void MessageReceived(BMessage* message) override;

    // Shows value without reporting it.
    void SetValue(float new_value);
    float Value() const { return value; }
    // What the box says: "−6.0 dB", "−∞ dB", "+2.5 dB"; "C", "L 50", "R 100" (percent).
    std::string ValueText() const;
    // The fill's right edge (gain) or its outer edge (pan) in view coordinates.
    float FillEdge() const;

    static constexpr rgb_color kFillColor = {152, 176, 216, 255};
    static constexpr rgb_color kGrooveColor = {236, 236, 236, 255};

private:
    // The value moved by steps of the control's unit (0.5 dB or 0.02 of the pan).
    float Moved(float from, float steps) const;
    void Change(float new_value);

    const MixSliderKind kind;
    const std::function<void(float)> changed;
    const std::string label;
    float value;
    bool dragging = false;
    float drag_x = 0;
    float drag_value = 0;
};
