#pragma once
// BTextControl: a label and one line of editable text. The label takes the space left of
// the divider and the entry field the rest. Enter in the field sends the control's message;
// every change the user makes to the text sends the modification message, if one is set.

#include "platform/interface/Control.h"

#include <memory>

class TextInput;

class BTextControl : public BControl
{
public:
    BTextControl(BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizing_mode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BTextControl() override;

    void SetText(const char* text);
    const char* Text() const;
    // Byte offsets into the text; see TextInput.
    void Select(int32 start, int32 end);
    void SelectAll();
    void GetSelection(int32* start, int32* end) const;
    // Owned; null sends none.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return modification_.get(); }
    // x of the entry field's left edge; by default just right of the label.
    void SetDivider(float x);
    float Divider() const { return divider_; }
    // The entry field, a child view named "_input_"; it takes the focus and the keys.
    BView* TextView() const;

    void SetLabel(const char* label) override;
    void SetEnabled(bool enabled) override;
    void MakeFocus(bool focus = true) override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void FrameResized(float new_width, float new_height) override;

private:
    void LayoutInput();

    TextInput* input_;
    float divider_;
    std::unique_ptr<BMessage> modification_;
};
