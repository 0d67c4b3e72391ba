#pragma once
// The settings window of a plugin, made from its control ports: a slider for a range (on a
// log scale where the port says so), a check box for a toggle, a menu for named values, each
// with its value and unit; "Preview" and "Apply" ask the document window as the add-ons'
// windows do. A change reaches the filter at once (the preview hears it from its next buffer);
// the settings are kept in the user's settings file on Preview, Apply and when the window
// closes. It sends MSG_FILTER_CANCEL once as it goes away.

#include "platform/app/Messenger.h"
#include "platform/interface/Window.h"

#include <vector>

class BStringView;
class ControlSlider;
class PluginFilter;

class PluginWindow : public BWindow {
public:
    static constexpr uint32 kMsgPreview = DOLMETS_FOURCC('p', 'P', 'r', 'v');
    static constexpr uint32 kMsgApply = DOLMETS_FOURCC('p', 'A', 'p', 'l');
    static constexpr uint32 kMsgCancel = DOLMETS_FOURCC('p', 'C', 'n', 'l');
    static constexpr uint32 kMsgToggle = DOLMETS_FOURCC('p', 'T', 'o', 'g');
    static constexpr uint32 kMsgPoint = DOLMETS_FOURCC('p', 'P', 'n', 't');

    // The filter outlives the window (the host closes its windows before it frees filters).
    PluginWindow(int32 id, PluginFilter* filter, BMessenger target);
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    // A slider's control was moved to value (on the window's thread).
    void SliderMoved(size_t control, float value);

private:
    void ShowValue(size_t control);
    void SendToTarget(uint32 what);

    const int32 id_;
    PluginFilter* const filter_;
    const BMessenger target_;
    std::vector<BStringView*> values_; // per control: its value and unit
};

// Where a slider stands for a value, and back: kSliderSteps steps over the range, spaced
// evenly or, for a log scale, by equal ratios.
inline constexpr float kSliderSteps = 1000;
float slider_position(float value, float minimum, float maximum, bool logarithmic);
float slider_value(float position, float minimum, float maximum, bool logarithmic);
