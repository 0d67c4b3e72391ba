#pragma once
// BPictureButton: a button drawn entirely by pictures. A one-state button shows its "on"
// picture while it is held down and sends its message when released over itself; a two-state
// button toggles its value on each click and sends its message. A disabled button shows its
// disabled picture for its value (the enabled one when none was set) and ignores the mouse.

#include "platform/interface/Control.h"
#include "platform/interface/Picture.h"

#include <memory>

enum : uint32
{
    B_ONE_STATE_BUTTON = 0,
    B_TWO_STATE_BUTTON = 1,
};

class BPictureButton : public BControl
{
public:
    // The pictures are copied; null pictures draw nothing.
    BPictureButton(BRect frame, const char* name, const BPicture* off, const BPicture* on,
                   BMessage* message, uint32 behavior = B_ONE_STATE_BUTTON,
                   uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                   uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BPictureButton() override;

    void SetEnabledOn(const BPicture* picture);
    void SetEnabledOff(const BPicture* picture);
    void SetDisabledOn(const BPicture* picture);
    void SetDisabledOff(const BPicture* picture);
    const BPicture* EnabledOn() const { return enabled_on_.get(); }
    const BPicture* EnabledOff() const { return enabled_off_.get(); }
    const BPicture* DisabledOn() const { return disabled_on_.get(); }
    const BPicture* DisabledOff() const { return disabled_off_.get(); }

    void SetBehavior(uint32 behavior) { behavior_ = behavior; }
    uint32 Behavior() const { return behavior_; }

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;

private:
    void SetPicture(std::unique_ptr<BPicture>& slot, const BPicture* picture);
    // The value shown: the stored one, or its opposite while a press is held inside.
    bool ShowsOn() const;
    void Click();

    std::unique_ptr<BPicture> enabled_off_, enabled_on_, disabled_off_, disabled_on_;
    uint32 behavior_;
    bool tracking_ = false;
    bool inside_ = false;
};
