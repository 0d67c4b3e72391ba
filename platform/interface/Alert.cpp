/*
 * Builds a modal window sized to its text and buttons, and carries the chosen button's index back
 * to the caller. Button messages, shortcut keys, Enter and the close box can all lead to Choose,
 * which accepts one choice. A waiting Go() blocks on a semaphore in a Waiter it shares with the
 * alert, because the alert runs on its own thread and may be deleted first; the other Go() leaves
 * an invoker behind, through which Choose sends the answer. The destructor releases a waiter that
 * got no choice.
 */
#include "platform/interface/Alert.h"

#include "platform/app/Application.h"
#include "platform/backend/display_driver.h"
#include "platform/interface/Button.h"
#include "platform/interface/Invoker.h"
#include "platform/interface/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr float kUsualButtonWidth = 75;
constexpr float kButtonGap = 9;
constexpr float kWrapWidth = 320;
constexpr float kMinWidth = 280;
constexpr uint32 kAlertFlags = B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE;

// The window manager shows an alert's title: the program's name (the last part of the
// application's signature), followed by the alert's own title where it has one.
std::string alert_title(const char* title)
{
    std::string name;
    if (be_app != nullptr) {
        name = be_app->Signature();
        // "application/x-vnd.Foo" becomes "Foo"; with no dot or slash, npos + 1 is 0 and nothing
        // is erased.
        name.erase(0, name.find_last_of("./") + 1);
    }
    if (title == nullptr || *title == '\0')
        return name;
    return name.empty() ? std::string(title) : name + ": " + title;
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(BRect(0, 0, 99, 99), alert_title(title).c_str(), B_MODAL_WINDOW_LOOK,
              B_MODAL_APP_WINDOW_FEEL, kAlertFlags),
      view_(new AlertView(BRect(0, 0, 99, 99), text, type, kWrapWidth))
{
    // An alert always has a way out: without labels it gets one "OK" button.
    const char* labels[kMaxButtons] = {button0 != nullptr ? button0 : "OK", button1, button2};
    float widths[kMaxButtons] = {};
    float heights[kMaxButtons] = {};
    float widest = 0;
    // Stops at the first null label, so a button2 given without button1 is not made. The first
    // label is never null, so there is at least one button, which the uses of button_count_ - 1
    // below rely on.
    for (int32 i = 0; i < kMaxButtons && labels[i] != nullptr; i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "button%d", int(i));
        BMessage* message = new BMessage(kMsgButton);
        message->AddInt32("index", i);
        buttons_[i] = new BButton(BRect(0, 0, 9, 9), name, labels[i], message,
                                  B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        buttons_[i]->GetPreferredSize(&widths[i], &heights[i]);
        widest = std::max(widest, widths[i]);
        button_count_ = i + 1;
    }
    // The rightmost button is the default one; its frame is 4 pixels larger all round.
    float total = 0;
    // With three short labels at the usual width the total is 75 + 9 + 75 + 9 + 79 = 247; both
    // margins make it 271, so under a short text kMinWidth sets the window to 280.
    for (int32 i = 0; i < button_count_; i++) {
        if (width == B_WIDTH_AS_USUAL)
            widths[i] = std::max(widths[i], kUsualButtonWidth);
        else if (width == B_WIDTH_FROM_WIDEST)
            widths[i] = widest;
        if (i == button_count_ - 1) {
            widths[i] += 4;
            heights[i] += 4;
        }
        total += widths[i] + (i > 0 ? kButtonGap : 0);
    }
    const float margin = AlertView::kMargin;
    const float window_width =
        std::max({view_->TextLeft() + view_->TextWidth() + margin, total + 2 * margin, kMinWidth});
    const float default_height = heights[button_count_ - 1];
    const float buttons_top = margin + view_->ContentHeight() + 16;
    const float window_height = buttons_top + default_height + margin;

    // A frame includes its right and bottom pixels, so a width of 280 reaches from 0 to 279.
    ResizeTo(window_width - 1, window_height - 1);
    view_->ResizeTo(window_width - 1, window_height - 1);
    AddChild(view_);
    // Placed from the right: in that 280 wide window the default button starts at 268 - 79 = 189,
    // the next at 180 - 75 = 105 and the first at 96 - 75 = 21.
    float right = window_width - margin;
    for (int32 i = button_count_ - 1; i >= 0; i--) {
        // Centres a lower button on the taller default one.
        const float top = buttons_top + (default_height - heights[i]) / 2;
        buttons_[i]->ResizeTo(widths[i] - 1, heights[i] - 1);
        buttons_[i]->MoveTo(right - widths[i], top);
        view_->AddChild(buttons_[i]);
        right -= widths[i] + kButtonGap;
    }
    buttons_[button_count_ - 1]->MakeDefault(true);

    const BRect screen = BScreen().Frame();
    if (screen.IsValid())
        MoveTo(std::max(0.0f, std::floor(screen.left + (screen.Width() - window_width) / 2)),
               std::max(0.0f, std::floor(screen.top + (screen.Height() - window_height) / 3)));
}

BAlert::~BAlert()
{
    if (waiter_ != nullptr && !chosen_)
        release_sem(waiter_->done); // Go() answers -1
    delete invoker_;
}

void BAlert::SetShortcut(int32 index, char key)
{
    if (index >= 0 && index < button_count_)
        shortcuts_[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
    return index >= 0 && index < button_count_ ? shortcuts_[index] : 0;
}

BButton* BAlert::ButtonAt(int32 index) const
{
    return index >= 0 && index < button_count_ ? buttons_[index] : nullptr;
}

int32 BAlert::Go()
{
    // Waiting on the alert's own thread would block the very loop that handles its buttons, and a
    // second Go() would replace the waiter the first one sleeps on.
    if (find_thread(nullptr) == Thread() || waiter_ != nullptr)
        return -1;
    auto waiter = std::make_shared<Waiter>();
    waiter->done = create_sem(0, "alert done");
    // Made while the alert still exists. Its LockTarget fails once the alert is gone, which guards
    // the Quit at the end.
    const BMessenger self(this);
    if (waiter->done < 0) {
        if (Lock())
            Quit();
        return -1;
    }
    // Set before Show, as Choose takes a missing waiter to mean that nobody waits, and then quits
    // the alert itself.
    waiter_ = waiter;
    Lock();
    TieToFrontWindow();
    Show();
    Unlock();
    // From here on the alert may be gone at any time (the application may quit it): only
    // the waiter and the messenger are used.
    const DisplayDriver* driver = display_driver();
    const bool serve_display =
        be_app != nullptr && find_thread(nullptr) == be_app->Thread() && driver->pump != nullptr;
    status_t status;
    if (serve_display) {
        // The application's thread pumps the display's events, the alert's included.
        while ((status = acquire_sem_etc(waiter->done, 1, B_RELATIVE_TIMEOUT, 0)) == B_WOULD_BLOCK)
            driver->pump(20000);
    } else {
        while ((status = acquire_sem(waiter->done)) == B_INTERRUPTED) {
        }
    }
    delete_sem(waiter->done);
    if (self.LockTarget())
        Quit();
    // The result is still -1 when it was the destructor that released the semaphore.
    return status == B_OK ? waiter->result : -1;
}

status_t BAlert::Go(BInvoker* invoker)
{
    Lock();
    asynchronous_ = true;
    invoker_ = invoker;
    TieToFrontWindow();
    Show();
    Unlock();
    return B_OK;
}

void BAlert::Choose(int32 index)
{
    if (chosen_ || index < 0 || index >= button_count_)
        return;
    chosen_ = true;
    if (asynchronous_ || waiter_ == nullptr) {
        if (invoker_ != nullptr && invoker_->Message() != nullptr) {
            // The copy keeps "which" out of the invoker's own message.
            BMessage copy(*invoker_->Message());
            copy.AddInt32("which", index);
            invoker_->Invoke(&copy);
        }
        Quit();
        return;
    }
    Hide();
    // The result has to be in place before the release, since Go() reads it as soon as it wakes.
    waiter_->result = index;
    release_sem(waiter_->done);
    // On the application's thread Go() looks at the semaphore only between pump calls, so the
    // driver is woken where it offers that.
    if (display_driver()->wake != nullptr)
        display_driver()->wake();
}

// Keys are examined here, before BWindow passes them on. Shortcuts come before Enter, so a button
// with B_ENTER as its shortcut wins over the default one. Keys with the command modifier and keys
// that match nothing go on to BWindow; a quit request for the window itself does not.
void BAlert::DispatchMessage(BMessage* message, BHandler* target)
{
    if (message->what == B_QUIT_REQUESTED && (target == nullptr || target == this)) {
        for (int32 i = 0; i < button_count_; i++) {
            if (shortcuts_[i] == B_ESCAPE)
                Choose(i);
        }
        return;
    }
    if (message->what == B_KEY_DOWN) {
        const char* bytes = nullptr;
        int32 mods = 0;
        message->FindInt32("modifiers", &mods);
        if (message->FindString("bytes", &bytes) == B_OK && bytes[0] != '\0' &&
            (uint32(mods) & B_COMMAND_KEY) == 0) {
            for (int32 i = 0; i < button_count_; i++) {
                // Only the first byte is compared, case included; a shortcut of 0 means the button
                // has none.
                if (shortcuts_[i] != 0 && shortcuts_[i] == bytes[0]) {
                    Choose(i);
                    return;
                }
            }
            if (bytes[0] == B_ENTER) {
                Choose(button_count_ - 1);
                return;
            }
        }
    }
    BWindow::DispatchMessage(message, target);
}

void BAlert::MessageReceived(BMessage* message)
{
    int32 index = -1;
    if (message->what == kMsgButton && message->FindInt32("index", &index) == B_OK)
        Choose(index);
    else
        BWindow::MessageReceived(message);
}
