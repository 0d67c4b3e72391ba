#pragma once
// BButton: a push button with a label. It sends its message when released over itself, or
// on Enter / Space while it has the focus. The window's default button (MakeDefault) has a
// heavier frame and is pressed by Enter wherever the focus is.

#include "platform/interface/Control.h"

class BButton : public BControl
{
public:
    BButton(BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BButton() override;

    // Makes this the window's default button (or stops being it).
    virtual void MakeDefault(bool flag);
    bool IsDefault() const { return is_default_; }

    // The width and height that fit the label in the current font.
    void GetPreferredSize(float* width, float* height) const;
    void ResizeToPreferred();

    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;

private:
    bool is_default_ = false;
    bool tracking_ = false;
};
