#pragma once
// A track's mixer strip, under its transport buttons: the volume control on top, the pan
// control and the "M" (mute) and "S" (solo) toggles below. It shows the track's settings and
// hands the user's changes to the track (TrackView::ChangeMix).

#include "platform/interface/View.h"
#include "tracks/trackmix.h"

class MixSlider;
class TrackView;

class MixStrip : public BView {
public:
    // 74 × 26 pixels at the defaults; the strip lays its parts out for any size.
    MixStrip(BRect frame, TrackView* track);

    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void FrameResized(float new_width, float new_height) override;

    // Shows the settings without reporting them.
    void SetMix(const TrackMix& mix);

    MixSlider* Volume() const { return volume; }
    MixSlider* Pan() const { return pan; }
    BRect MuteFrame() const;
    BRect SoloFrame() const;

    static constexpr rgb_color kMuteColor = {232, 112, 80, 255};
    static constexpr rgb_color kSoloColor = {240, 208, 72, 255};
    static constexpr rgb_color kOffColor = {216, 216, 216, 255};

private:
    void Layout();
    void DrawToggle(BRect frame, const char* letter, bool on, rgb_color lit);

    TrackView* const track;
    TrackMix shown;
    MixSlider* volume = nullptr;
    MixSlider* pan = nullptr;
};
