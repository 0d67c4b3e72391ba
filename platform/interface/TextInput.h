#pragma once
// The entry field of a BTextControl: one line of UTF-8 text with a caret and a selection,
// edited with the keyboard and the mouse. Left / Right (with Shift extending the selection),
// Home / End, Backspace, Delete; typing replaces the selection; Ctrl+A selects everything;
// a double click selects a word. Enter and Tab are left to the owner.

#include "platform/interface/View.h"

#include <functional>
#include <string>

class TextInput : public BView
{
public:
    explicit TextInput(BRect frame);
    ~TextInput() override;

    void SetText(const char* text); // the caret goes to the end, the selection is dropped
    const char* Text() const { return text_.c_str(); }
    int32 TextLength() const { return int32(text_.size()); }
    // Byte offsets, snapped to character boundaries and clamped into the text; the caret
    // ends at end.
    void Select(int32 start, int32 end);
    void GetSelection(int32* start, int32* end) const;
    // A disabled field shows its text but takes neither the focus nor any input.
    void SetEnabled(bool enabled);
    // Called after every change the user makes to the text (never for SetText).
    void SetChangeHook(std::function<void()> hook) { change_hook_ = std::move(hook); }

    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float new_width, float new_height) override;

private:
    int32 PreviousBoundary(int32 offset) const;
    int32 NextBoundary(int32 offset) const;
    int32 Snap(int32 offset) const;
    int32 OffsetAt(float x) const;
    float XOf(int32 offset) const;
    void MoveCaret(int32 offset, bool extend);
    void ReplaceSelection(const char* bytes, int32 length);
    void ScrollToCaret();
    uint32 CurrentModifiers() const;

    std::string text_;
    int32 caret_ = 0;
    int32 anchor_ = 0; // the other end of the selection; equal to caret_ when none
    float scroll_ = 0; // pixels of text hidden at the left
    bool dragging_ = false;
    bool enabled_ = true;
    std::function<void()> change_hook_;
};
