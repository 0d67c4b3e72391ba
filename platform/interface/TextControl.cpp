/*
 * Joins a drawn label to a child entry field that holds the text, selection and focus; the text
 * and selection calls pass straight through to it. The divider splits the width, and LayoutInput
 * must run after each change of divider or size to keep the child inside the frame that Draw
 * paints around it. Edits reach the owner through the change hook, Enter through KeyDown.
 */
#include "platform/interface/TextControl.h"

#include "platform/interface/ControlLook.h"
#include "platform/interface/TextInput.h"

#include <algorithm>
#include <cmath>

using namespace control_look;

namespace {

constexpr float kLabelGap = 5;

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizing_mode, uint32 flags)
    : BControl(frame, name, label, message, resizing_mode,
               (flags | B_FRAME_EVENTS) & ~B_NAVIGABLE), // the field takes the focus
      input_(new TextInput(BRect(0, 0, 10, 10)))
{
    // A label 40.2 wide puts the divider at 46: rounded up to 41, plus the gap of 5. Without a
    // label the field starts at 0.
    divider_ = Label()[0] != '\0' ? std::ceil(StringWidth(Label())) + kLabelGap : 0;
    AddChild(input_);
    LayoutInput();
    input_->SetText(text);
    // The hook looks at modification_ on each change, so a message set or replaced later takes
    // effect without installing the hook again.
    input_->SetChangeHook([this] {
        if (modification_ != nullptr)
            Invoke(modification_.get());
    });
}

BTextControl::~BTextControl() = default;

void BTextControl::LayoutInput()
{
    // The field's frame (two pixels of bevel and outline) lies around the input view.
    const BRect bounds = Bounds();
    input_->MoveTo(divider_ + 2, 2);
    // Sizes are one less than pixel counts. With a right edge of 199 and the divider at 46, the
    // input covers 48 to 197, leaving two frame pixels on each side. The max keeps a tiny control
    // from giving a negative size.
    input_->ResizeTo(std::max(bounds.right - divider_ - 4, 0.0f),
                     std::max(bounds.bottom - 4, 0.0f));
}

void BTextControl::SetText(const char* text)
{
    input_->SetText(text);
}

const char* BTextControl::Text() const
{
    return input_->Text();
}

void BTextControl::Select(int32 start, int32 end)
{
    input_->Select(start, end);
}

void BTextControl::SelectAll()
{
    input_->Select(0, input_->TextLength());
}

void BTextControl::GetSelection(int32* start, int32* end) const
{
    input_->GetSelection(start, end);
}

void BTextControl::SetModificationMessage(BMessage* message)
{
    // Deletes the previous message, so a pointer got earlier from ModificationMessage() must not
    // be used after this.
    modification_.reset(message);
}

BView* BTextControl::TextView() const
{
    return input_;
}

void BTextControl::SetDivider(float x)
{
    divider_ = std::max(0.0f, std::floor(x));
    LayoutInput();
    Invalidate();
}

void BTextControl::SetLabel(const char* label)
{
    // The divider stays where it is, whatever the new label's width.
    BControl::SetLabel(label);
    Invalidate();
}

void BTextControl::SetEnabled(bool enabled)
{
    BControl::SetEnabled(enabled);
    input_->SetEnabled(enabled);
}

void BTextControl::MakeFocus(bool focus)
{
    // Only gaining focus is refused while disabled; giving it up still reaches the input.
    if (focus && !IsEnabled())
        return;
    input_->MakeFocus(focus);
}

void BTextControl::Draw(BRect update)
{
    SetHighColor(IsEnabled() ? kText : kDisabledText);
    DrawString(Label(), BPoint(0, centred_baseline(this, Bounds())));
    BRect field = Bounds();
    field.left = divider_;
    // A divider beyond the right edge leaves no room for a field.
    if (!field.IsValid())
        return;
    // Only the two-pixel frame shows; the input view covers the inside.
    draw_field(this, field, IsEnabled());
    if (input_->IsFocus()) {
        SetHighColor(keyboard_navigation_color());
        // One pixel in is the inner ring of the frame, the last one the input view does not cover.
        StrokeRect(field.InsetByCopy(1, 1));
    }
}

// A click on the label or frame puts the focus in the field.
void BTextControl::MouseDown(BPoint where)
{
    MakeFocus(true);
}

void BTextControl::KeyDown(const char* bytes, int32 num_bytes)
{
    // Keys the entry field leaves to its owner arrive here.
    if (IsEnabled() && num_bytes == 1 && bytes[0] == B_ENTER)
        Invoke();
}

// The constructor adds B_FRAME_EVENTS so that this is called.
void BTextControl::FrameResized(float new_width, float new_height)
{
    LayoutInput();
    Invalidate();
}
