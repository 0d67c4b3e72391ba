/*
 * Builds one row per control from the plugin's description and keeps the row's text in step with
 * the filter. Sliders call SliderMoved() directly, while check boxes and menus go through
 * MessageReceived(). Both routes set the filter first and then call ShowValue(), which reads the
 * value back from it. A control's index in the description also selects its value in the filter
 * and its text view in values_, so the three must keep the same order.
 */
#include "app/pluginwindow.h"

#include "app/codes.h"
#include "app/pluginsettings.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuBar.h"
#include "platform/interface/MenuItem.h"
#include "platform/interface/ScrollBar.h"
#include "platform/interface/StringView.h"
#include "platform/interface/View.h"
#include "plugins/pluginfilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kWidth = 440;
constexpr float kRow = 28;
constexpr float kLabelRight = 150;
constexpr float kControlRight = 330;

constexpr char kFieldControl[] = "control";
constexpr char kFieldValue[] = "value";

} // namespace

// On a log scale from 20 to 20000 the value 200 gives ln(10)/ln(1000), a third, so position 333.
// On a linear scale from 0 to 10, 2.5 gives 250. A log scale needs a minimum above zero and falls
// back to linear without one. Values outside the range land on the nearer end.
float slider_position(float value, float minimum, float maximum, bool logarithmic)
{
    float fraction = 0;
    if (logarithmic && minimum > 0 && value > 0)
        fraction = std::log(value / minimum) / std::log(maximum / minimum);
    else if (maximum > minimum)
        fraction = (value - minimum) / (maximum - minimum);
    return std::round(std::clamp(fraction, 0.0f, 1.0f) * kSliderSteps);
}

// Position 500 on a log scale from 20 to 20000 gives 20 * 1000^0.5, about 632. Positions are whole
// steps, so a round trip is not exact: 200 goes to 333 and comes back as about 199.5.
float slider_value(float position, float minimum, float maximum, bool logarithmic)
{
    const float fraction = std::clamp(position / kSliderSteps, 0.0f, 1.0f);
    if (logarithmic && minimum > 0)
        return minimum * std::pow(maximum / minimum, fraction);
    return minimum + (maximum - minimum) * fraction;
}

// A range control as a horizontal bar whose thumb is the value.
class ControlSlider : public BScrollBar {
public:
    ControlSlider(BRect frame, const PluginControl& control, size_t index, float value)
        : BScrollBar(frame, control.symbol.c_str(), nullptr, 0, kSliderSteps, B_HORIZONTAL),
          control_(control), index_(index)
    {
        SetProportion(0.08f);
        // For a linear whole-number control one small step moves by one: a range of 0 to 10 gives
        // 100 positions. Above 1000 values a step would be less than one position, so it is raised
        // to 1.
        SetSteps(control.integer ? std::max(1.0f, kSliderSteps / (control.maximum - control.minimum))
                                 : 1,
                 kSliderSteps / 10);
        SetValue(slider_position(value, control.minimum, control.maximum, control.logarithmic));
        ready_ = true;
    }
    void ValueChanged(float position) override
    {
        BScrollBar::ValueChanged(position);
        if (!ready_)
            return;
        if (auto* window = dynamic_cast<PluginWindow*>(Window()))
            window->SliderMoved(index_, slider_value(position, control_.minimum, control_.maximum,
                                                     control_.logarithmic));
    }

private:
    // Points into the filter's own control list, so the filter has to outlive this view and the
    // list must not be rebuilt meanwhile.
    const PluginControl& control_;
    const size_t index_;
    bool ready_ = false; // the first SetValue shows the value; it changes nothing
};

// Each control takes 28 units of height, and 60 more hold the top margin and the buttons: three
// controls make a window 144 high.
PluginWindow::PluginWindow(int32 id, PluginFilter* filter, BMessenger target)
    : BWindow(BRect(140, 140, 140 + kWidth - 1,
                    140 + kRow * float(filter->Info().controls.size()) + 60 - 1),
              filter->Info().name.c_str(), B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS),
      id_(id), filter_(filter), target_(target)
{
    BView* panel = new BView(Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(panel);

    const std::vector<PluginControl>& controls = filter->Info().controls;
    for (size_t i = 0; i < controls.size(); i++) {
        const PluginControl& c = controls[i];
        const float top = 10 + kRow * float(i);
        panel->AddChild(new BStringView(BRect(10, top, kLabelRight - 5, top + 19),
                                        ("label " + c.symbol).c_str(), c.name.c_str()));
        const BRect frame(kLabelRight, top, kControlRight, top + 19);
        // The order of the tests matters: a toggle gets a check box even if it also has named
        // values. Named values make a menu only for a whole-number control, because a menu offers
        // nothing between them; any other control gets a slider.
        if (c.toggled) {
            auto* toggle = new BMessage(kMsgToggle);
            toggle->AddInt32(kFieldControl, int32(i));
            auto* box = new BCheckBox(frame, c.symbol.c_str(), "", toggle);
            // The middle of the range divides on from off, and the middle itself is off: for 0 to
            // 1, 0.5 shows as off.
            box->SetValue(filter->Value(i) > 0.5f * (c.minimum + c.maximum) ? B_CONTROL_ON
                                                                           : B_CONTROL_OFF);
            panel->AddChild(box);
        } else if (!c.points.empty() && c.integer) {
            auto* bar = new BMenuBar(frame, c.symbol.c_str(), B_FOLLOW_LEFT | B_FOLLOW_TOP,
                                     B_ITEMS_IN_ROW, false);
            auto* menu = new BMenu("", B_ITEMS_IN_COLUMN);
            menu->SetRadioMode(true);
            for (const auto& [value, label] : c.points) {
                auto* choice = new BMessage(kMsgPoint);
                choice->AddInt32(kFieldControl, int32(i));
                choice->AddFloat(kFieldValue, value);
                auto* item = new BMenuItem(label.c_str(), choice);
                // An exact comparison, so a value that lies between the named ones leaves no item
                // marked.
                item->SetMarked(value == filter->Value(i));
                menu->AddItem(item);
            }
            bar->AddItem(menu);
            panel->AddChild(bar);
        } else {
            panel->AddChild(new ControlSlider(frame, c, i, filter->Value(i)));
        }
        auto* value = new BStringView(BRect(kControlRight + 8, top, kWidth - 10, top + 19),
                                      ("value " + c.symbol).c_str(), "");
        panel->AddChild(value);
        values_.push_back(value);
        // Has to come last in the row: it writes to values_[i] and looks for the row's menu among
        // the panel's children, so both must be in place.
        ShowValue(i);
    }

    const float top = Bounds().Height() - 36;
    panel->AddChild(new BButton(BRect(kWidth - 250, top, kWidth - 180, top + 25), "preview",
                                "Preview", new BMessage(kMsgPreview)));
    panel->AddChild(new BButton(BRect(kWidth - 165, top, kWidth - 95, top + 25), "cancel",
                                "Cancel", new BMessage(kMsgCancel)));
    auto* apply = new BButton(BRect(kWidth - 80, top, kWidth - 10, top + 25), "apply", "Apply",
                              new BMessage(kMsgApply));
    panel->AddChild(apply);
    apply->MakeDefault(true);
}

void PluginWindow::ShowValue(size_t control)
{
    const PluginControl& c = filter_->Info().controls[control];
    const float value = filter_->Value(control);
    std::string text;
    for (const auto& [point, label] : c.points) {
        if (point == value)
            text = label;
    }
    // No named value matched, or its label is empty, so the value is written as on or off, as a
    // whole number, or with four significant digits (0.123456 becomes 0.1235).
    if (text.empty()) {
        char number[32];
        if (c.toggled)
            std::snprintf(number, sizeof number, "%s", value > 0.5f * (c.minimum + c.maximum) ? "on" : "off");
        else if (c.integer)
            std::snprintf(number, sizeof number, "%.0f", double(value));
        else
            std::snprintf(number, sizeof number, "%.4g", double(value));
        text = number;
    }
    if (!c.unit.empty() && !c.toggled)
        text += " " + c.unit;
    values_[control]->SetText(text.c_str());
    // A menu's title is its current choice.
    for (int32 i = 0; i < ChildAt(0)->CountChildren(); i++) {
        // Each row adds three views, so a child's index is not the control's index. The menu bar
        // is recognised by its type and by its name, which is the control's symbol.
        auto* bar = dynamic_cast<BMenuBar*>(ChildAt(0)->ChildAt(i));
        if (bar != nullptr && c.symbol == bar->Name() && bar->ItemAt(0) != nullptr)
            bar->ItemAt(0)->SetLabel(text.c_str());
    }
}

void PluginWindow::SliderMoved(size_t control, float value)
{
    filter_->SetValue(control, value);
    ShowValue(control);
}

void PluginWindow::MessageReceived(BMessage* message)
{
    int32 control = -1;
    switch (message->what) {
    case kMsgToggle:
        if (message->FindInt32(kFieldControl, &control) == B_OK && control >= 0) {
            const PluginControl& c = filter_->Info().controls.at(size_t(control));
            int32 on = B_CONTROL_OFF;
            // The message carries only the control's index, so the new state is read from the box
            // itself. The box bears the plain symbol as its name, while the texts beside it have
            // "label " or "value " in front.
            if (auto* box = dynamic_cast<BCheckBox*>(FindView(c.symbol.c_str())))
                on = box->Value();
            // A toggle takes the ends of its range, not 0 and 1: a control from 0 to 10 is set to
            // 10 or 0.
            filter_->SetValue(size_t(control), on == B_CONTROL_ON ? c.maximum : c.minimum);
            ShowValue(size_t(control));
        }
        break;
    case kMsgPoint: {
        float value = 0;
        if (message->FindInt32(kFieldControl, &control) == B_OK && control >= 0 &&
            message->FindFloat(kFieldValue, &value) == B_OK) {
            filter_->SetValue(size_t(control), value);
            ShowValue(size_t(control));
        }
        break;
    }
    case kMsgPreview:
        save_plugin_settings(*filter_);
        SendToTarget(MSG_FILTER_PREVIEW);
        break;
    case kMsgApply:
        // Saved before the message goes out. This branch does not close the window.
        save_plugin_settings(*filter_);
        SendToTarget(MSG_FILTER_APPLY);
        break;
    case kMsgCancel:
        // Takes the same way out as the title bar's close button, through QuitRequested(). The
        // values already set stay in the filter and are saved there.
        PostMessage(B_QUIT_REQUESTED);
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

// The one place that sends MSG_FILTER_CANCEL, so the target hears it however the window is closed
// by request, also after an earlier Preview or Apply.
bool PluginWindow::QuitRequested()
{
    save_plugin_settings(*filter_);
    SendToTarget(MSG_FILTER_CANCEL);
    return true;
}

// The id tells the target which window is speaking.
void PluginWindow::SendToTarget(uint32 what)
{
    BMessage message(what);
    message.AddInt32(kFieldId, id_);
    target_.SendMessage(&message);
}
