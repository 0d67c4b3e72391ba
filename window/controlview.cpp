/*
 * Builds the strip's controls when the view joins a window, and then passes the window's state to
 * them and the user's actions back. The buttons come from one table and carry their commands
 * themselves, while the gain slider posts its message through a callback. The pointers to the
 * controls are null until AttachedToWindow has run; the enabling calls and SetZoomPercentage use
 * them unchecked and so must come after it. Drawing and colour drops share back_color.
 */
#include "window/controlview.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/StringView.h"
#include "platform/interface/Window.h"
#include "tracks/mixslider.h"
#include "window/mastermeter.h"
#include "window/picbutton.h"

#include <cstdio>

namespace {

constexpr float kButtonTop = 4;
constexpr float kButtonSize = 22;

BRect button_frame(float left)
{
    // A BRect includes its right and bottom edges, hence the −1: left 4 gives 4 to 25, which is 22
    // pixels.
    return BRect(left, kButtonTop, left + kButtonSize - 1, kButtonTop + kButtonSize - 1);
}

} // namespace

ControlView::ControlView(BRect frame)
    : BView(frame, "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW)
{
    SetViewColor(back_color);
    SetLowColor(back_color);
    SetDrawingMode(B_OP_COPY);
}

void ControlView::AttachedToWindow()
{
    struct Button {
        // Address of the member that receives the button, so one loop can fill them all.
        BPictureButton** slot;
        float left;
        const Icon16& icon;
        uint32 command;
        bool enabled;
        const char* tool_tip;
    };
    // Play all, stop and show range start disabled, until EnablePlayBox and EnableShowRange turn
    // them on.
    const Button buttons[] = {
        {&play_all_button, 4, icon_playall, MSG_PLAY_ALL, false, "Play all"},
        {&stop_button, 30, icon_stop, MSG_STOP, false, "Stop"},
        {&zoom_out_button, 70, icon_zoomout, MSG_ZOOM_OUT, true, "Zoom out"},
        {&zoom_in_button, 96, icon_zoomin, MSG_ZOOM_IN, true, "Zoom in"},
        {&show_all_button, 122, icon_showall, MSG_SHOW_ALL, true, "Show all"},
        {&show_range_button, 148, icon_showrange, MSG_SHOW_RANGE, false, "Show range"},
        {&record_button, 178, icon_rec, MSG_RECORD_HERE, true, "Record here"},
    };
    for (const Button& b : buttons) {
        BPictureButton* button =
            create_pic_button(this, B_ONE_STATE_BUTTON, button_frame(b.left), b.icon, b.command);
        button->SetEnabled(b.enabled);
        button->SetToolTip(b.tool_tip);
        AddChild(button);
        *b.slot = button;
    }
    // Makes this button a stop for the keyboard's jump between groups of controls.
    play_all_button->SetFlags(play_all_button->Flags() | B_NAVIGABLE_JUMP);

    zoom_label = new BStringView(BRect(70, 26, 174, 44), "", "100%",
                                 B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
    zoom_label->SetAlignment(B_ALIGN_CENTER);
    zoom_label->SetViewColor(200, 200, 200);
    zoom_label->SetLowColor(200, 200, 200);
    AddChild(zoom_label);

    master_gain = new MixSlider(BRect(206, 8, 297, 21), MixSliderKind::kGain,
                                [this](float db) {
                                    BMessage changed(MSG_MASTER_GAIN);
                                    changed.AddFloat(kFieldGain, db);
                                    // The view may have no window when the slider reports, and
                                    // then the change is dropped.
                                    if (BWindow* window = Window())
                                        window->PostMessage(&changed);
                                },
                                "Master ");
    AddChild(master_gain);

    master_meter = new MasterMeter(BRect(206, 27, 297, 39));
    AddChild(master_meter);
}

void ControlView::SetMasterGain(float db)
{
    // Does nothing before the slider exists, so a gain set before attaching is not remembered.
    if (master_gain != nullptr)
        master_gain->SetValue(db);
}

void ControlView::Draw(BRect update)
{
    SetHighColor(back_color);
    FillRect(update);
    const BRect bounds = Bounds();
    // Half of each channel gives a darker shade of the same colour for the bottom edge: 216
    // becomes 108.
    SetHighColor(make_color(back_color.red / 2, back_color.green / 2, back_color.blue / 2));
    StrokeLine(BPoint(bounds.left, bounds.bottom), BPoint(bounds.right, bounds.bottom));
}

void ControlView::MessageReceived(BMessage* message)
{
    // A dropped colour arrives as B_PASTE. It becomes the background, and Invalidate is needed to
    // make it show. A paste without a colour is swallowed here and does not reach BView.
    if (message->what == B_PASTE) {
        rgb_color color;
        if (message->FindColor(kFieldRgbColor, &color) == B_OK) {
            back_color = color;
            SetViewColor(color);
            SetLowColor(color);
            Invalidate();
        }
        return;
    }
    BView::MessageReceived(message);
}

void ControlView::EnablePlayBox(bool enabled)
{
    play_all_button->SetEnabled(enabled);
    stop_button->SetEnabled(enabled);
}

void ControlView::EnableShowBox(bool enabled)
{
    // Overrides an earlier EnableZoomOut, so a caller that needs zoom-out in another state must
    // set it after this call.
    zoom_out_button->SetEnabled(enabled);
    zoom_in_button->SetEnabled(enabled);
    show_all_button->SetEnabled(enabled);
}

void ControlView::EnableZoomOut(bool enabled) { zoom_out_button->SetEnabled(enabled); }

void ControlView::EnableShowRange(bool enabled) { show_range_button->SetEnabled(enabled); }

void ControlView::SetZoomPercentage(int32 percentage)
{
    // Room enough for any int32: the longest text, "-2147483648%", takes 13 bytes with its
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%d%%", int(percentage));
    zoom_label->SetText(text);
}

// The text belongs to the label, so the pointer must not be kept across a SetZoomPercentage.
const char* ControlView::ZoomText() const { return zoom_label != nullptr ? zoom_label->Text() : ""; }
