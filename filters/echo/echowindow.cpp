/*
 * Shows the echo's delay and feedback in two text fields and turns the buttons into writes of
 * echo_settings and messages to the target. Preview and Apply store the fields before they send,
 * so the new values are in place when the target reacts. Cancel posts a quit request, so the
 * button and closing the window share the path through QuitRequested.
 */
#include "filters/echo/echowindow.h"

#include "filters/echo/echosettings.h"
#include "platform/app/AppDefs.h"
#include "platform/interface/Button.h"
#include "platform/interface/TextControl.h"
#include "platform/interface/View.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr float kWidth = 260;
constexpr float kHeight = 110;

// The number in text, or fallback when it is no number; clamped to lo … hi.
int32 parse_clamped(const char* text, int32 fallback, int32 lo, int32 hi)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Without digits strtol leaves end at text, so "abc" or an empty field gives the fallback,
    // while "12x" gives 12.
    if (end == text)
        return fallback;
    // Clamped while still a long, so a huge number is cut to hi before it is narrowed: a delay of
    // 5000 becomes 1000.
    return int32(std::clamp<long>(value, lo, hi));
}

} // namespace

EchoWindow::EchoWindow(filter_image_id image, BMessenger target)
    : BWindow(BRect(120, 120, 120 + kWidth - 1, 120 + kHeight - 1), "Echo", B_TITLED_WINDOW,
              B_NOT_RESIZABLE | B_ASYNCHRONOUS_CONTROLS),
      image_(image), target_(target)
{
    BView* panel = new BView(Bounds(), "panel", B_FOLLOW_ALL, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(panel);

    char text[16];
    std::snprintf(text, sizeof text, "%d", int(echo_settings.delay_ms.load()));
    delay_ = new BTextControl(BRect(10, 10, kWidth - 11, 29), "delay", "Delay (ms)", text, nullptr);
    std::snprintf(text, sizeof text, "%d", int(echo_settings.feedback_percent.load()));
    feedback_ = new BTextControl(BRect(10, 38, kWidth - 11, 57), "feedback", "Feedback (%)", text,
                                 nullptr);
    delay_->SetDivider(100);
    feedback_->SetDivider(100);
    panel->AddChild(delay_);
    panel->AddChild(feedback_);

    // 110 - 36 = 74, so the 25-high buttons end at 99, ten above the panel's bottom edge at 109.
    const float top = kHeight - 36;
    panel->AddChild(new BButton(BRect(10, top, 80, top + 25), "preview", "Preview",
                                new BMessage(kMsgPreview)));
    panel->AddChild(new BButton(BRect(95, top, 165, top + 25), "cancel", "Cancel",
                                new BMessage(kMsgCancel)));
    BButton* apply = new BButton(BRect(180, top, 250, top + 25), "apply", "Apply",
                                 new BMessage(kMsgApply));
    panel->AddChild(apply);
    apply->MakeDefault(true);
}

void EchoWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kMsgPreview:
        TakeSettings();
        SendToTarget(SOUND_FILTER_PREVIEW);
        break;
    case kMsgApply:
        TakeSettings();
        SendToTarget(SOUND_FILTER_APPLY);
        break;
    case kMsgCancel:
        PostMessage(B_QUIT_REQUESTED);
        break;
    default:
        BWindow::MessageReceived(message);
    }
}

// Never refuses, so this window cannot hold up the application's quitting. The cancel goes out
// whatever was pressed before, even after an Apply.
bool EchoWindow::QuitRequested()
{
    SendToTarget(SOUND_FILTER_CANCEL);
    return true;
}

void EchoWindow::TakeSettings()
{
    // The current setting is the fallback, so a field without a number changes nothing. The
    // feedback reaches a running echo with its next piece; the delay is read only when a run
    // begins.
    echo_settings.delay_ms = parse_clamped(delay_->Text(), echo_settings.delay_ms,
                                           EchoSettings::kMinDelayMs, EchoSettings::kMaxDelayMs);
    echo_settings.feedback_percent =
        parse_clamped(feedback_->Text(), echo_settings.feedback_percent, 0,
                      EchoSettings::kMaxFeedbackPercent);
}

void EchoWindow::SendToTarget(uint32 what)
{
    BMessage message(what);
    message.AddInt32(SOUND_FILTER_ID_FIELD, image_);
    target_.SendMessage(&message);
}
