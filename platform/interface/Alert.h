#pragma once
// BAlert: a small window with an icon, a text and up to three buttons, the rightmost being
// the default one (Enter). It is titled with the program's name, has a fixed size and is a
// dialog of the document window in front when it is shown. It runs on its own thread like every window. Go() shows it and
// waits for a button; Go(invoker) shows it and returns at once. Either way the alert quits
// (and deletes itself) once a button is chosen.
//
// The buttons are views named "button0", "button1", "button2" (in the order given), so
// that tests and scripts can find and press them.

#include "platform/interface/AlertView.h"
#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"

#include <memory>

class BButton;
class BInvoker;

enum button_width : uint32
{
    B_WIDTH_AS_USUAL,    // at least the usual width, wider for a long label
    B_WIDTH_FROM_WIDEST, // every button as wide as the widest label needs
    B_WIDTH_FROM_LABEL,  // each button as wide as its own label needs
};

class BAlert : public BWindow
{
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // A key (B_ESCAPE, or a character) that chooses the button at index.
    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    BButton* ButtonAt(int32 index) const; // nullptr out of range
    // The text as given (never null); it does not change, so any thread may read it while
    // the alert exists.
    const char* Text() const { return view_->Text(); }
    int32 CountButtons() const { return button_count_; }

    // Shows the alert and waits until a button is chosen; the button's index, or -1 when
    // called on the alert's own thread or when the alert cannot be run. The alert is gone
    // when Go returns. On the application's thread the display keeps being served.
    int32 Go();
    // Shows the alert and returns B_OK at once. When a button is chosen, a copy of the
    // invoker's message with "which" (int32, the index) is sent through it; the alert owns
    // the invoker and deletes it. invoker may be null.
    status_t Go(BInvoker* invoker);

    // The close box counts as the Escape key when a button has that shortcut and is
    // ignored otherwise. When the application quits, the alert goes and Go() answers -1.
    void DispatchMessage(BMessage* message, BHandler* target) override;
    void MessageReceived(BMessage* message) override;

private:
    static constexpr uint32 kMsgButton = DOLMETS_FOURCC('_', 'a', 'b', 't');
    static constexpr int32 kMaxButtons = 3;

    void Choose(int32 index);

    AlertView* view_;
    BButton* buttons_[kMaxButtons] = {};
    char shortcuts_[kMaxButtons] = {};
    int32 button_count_ = 0;
    // What a waiting Go() shares with the alert; it outlives an alert that quits early.
    struct Waiter
    {
        sem_id done = -1; // released once result is set
        int32 result = -1;
    };

    std::shared_ptr<Waiter> waiter_;
    BInvoker* invoker_ = nullptr;
    bool asynchronous_ = false;
    bool chosen_ = false;
};
