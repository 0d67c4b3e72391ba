#pragma once
// The strip under a document window's menu bar: play-all, stop, zoom-out, zoom-in, show-all
// and show-range buttons, the zoom percentage, the master gain and, under it, the master meter.
// Its buttons' commands go on to the window; the master gain goes to it as MSG_MASTER_GAIN.

#include "platform/interface/View.h"

class BPictureButton;
class BStringView;
class MasterMeter;
class MixSlider;

class ControlView : public BView {
public:
    static constexpr float kHeight = 46;

    explicit ControlView(BRect frame);

    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void MessageReceived(BMessage* message) override;

    void EnablePlayBox(bool enabled);
    void EnableShowBox(bool enabled);
    void EnableZoomOut(bool enabled);
    void EnableShowRange(bool enabled);
    void SetZoomPercentage(int32 percentage);
    // Shows the master gain in dB without reporting it.
    void SetMasterGain(float db);

    BPictureButton* PlayAllButton() const { return play_all_button; }
    BPictureButton* StopButton() const { return stop_button; }
    BPictureButton* ZoomOutButton() const { return zoom_out_button; }
    BPictureButton* ZoomInButton() const { return zoom_in_button; }
    BPictureButton* ShowAllButton() const { return show_all_button; }
    BPictureButton* ShowRangeButton() const { return show_range_button; }
    BPictureButton* RecordButton() const { return record_button; }
    MixSlider* MasterGain() const { return master_gain; }
    MasterMeter* MasterLevel() const { return master_meter; }
    const char* ZoomText() const;
    rgb_color BackColor() const { return back_color; }

private:
    rgb_color back_color = {216, 216, 216, 255};
    BPictureButton* play_all_button = nullptr;
    BPictureButton* stop_button = nullptr;
    BPictureButton* zoom_out_button = nullptr;
    BPictureButton* zoom_in_button = nullptr;
    BPictureButton* show_all_button = nullptr;
    BPictureButton* show_range_button = nullptr;
    BPictureButton* record_button = nullptr;
    BStringView* zoom_label = nullptr;
    MixSlider* master_gain = nullptr;
    MasterMeter* master_meter = nullptr;
};
