/*
 * Edits one line of UTF-8 text. The state is the bytes in text_, two byte offsets, anchor_ and
 * caret_, that must lie on character boundaries, and scroll_. Keys and pointer events become
 * offsets, which go through MoveCaret, Select or ReplaceSelection; these scroll the caret into
 * view and invalidate the field. Draw and OffsetAt both take their positions from XOf, so what is
 * painted and what is clicked agree.
 */
#include "platform/interface/TextInput.h"

#include "platform/app/Message.h"
#include "platform/interface/ControlLook.h"
#include "platform/interface/Window.h"

#include <algorithm>
#include <cctype>
#include <cmath>

using namespace control_look;

namespace {

constexpr float kInset = 3; // pixels between the field's edge and the text

bool is_continuation(char c)
{
    return (uint8(c) & 0xc0) == 0x80;
}

// The cast matters, as std::isalnum is undefined for negative values. Bytes from 0x80 up count as
// part of a word, so a double click cannot split a multi-byte character.
bool is_word_char(char c)
{
    return std::isalnum(uint8(c)) || uint8(c) >= 0x80 || c == '_';
}

} // namespace

TextInput::TextInput(BRect frame)
    : BView(frame, "_input_", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
            B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS)
{
    SetViewColor(kField);
    SetLowColor(kField);
}

TextInput::~TextInput() = default;

void TextInput::SetText(const char* text)
{
    text_ = text != nullptr ? text : "";
    caret_ = anchor_ = TextLength();
    scroll_ = 0;
    ScrollToCaret();
    Invalidate();
}

// Steps back over continuation bytes: in aé (61 c3 a9) offset 3 goes to 2, then to 1, where c3
// starts the character.
int32 TextInput::PreviousBoundary(int32 offset) const
{
    if (offset <= 0)
        return 0;
    offset--;
    while (offset > 0 && is_continuation(text_[offset]))
        offset--;
    return offset;
}

int32 TextInput::NextBoundary(int32 offset) const
{
    const int32 length = TextLength();
    if (offset >= length)
        return length;
    offset++;
    while (offset < length && is_continuation(text_[offset]))
        offset++;
    return offset;
}

int32 TextInput::Snap(int32 offset) const
{
    offset = std::clamp(offset, int32(0), TextLength());
    while (offset > 0 && offset < TextLength() && is_continuation(text_[offset]))
        offset--;
    return offset;
}

void TextInput::Select(int32 start, int32 end)
{
    anchor_ = Snap(start);
    caret_ = Snap(end);
    ScrollToCaret();
    Invalidate();
}

void TextInput::GetSelection(int32* start, int32* end) const
{
    if (start != nullptr)
        *start = std::min(anchor_, caret_);
    if (end != nullptr)
        *end = std::max(anchor_, caret_);
}

float TextInput::XOf(int32 offset) const
{
    return kInset - scroll_ + StringWidth(text_.c_str(), offset);
}

// Picks the boundary nearest to x by comparing it with the middle of each character. With 8 pixel
// characters and no scrolling the boundaries lie at 3, 11 and 19, so x = 10 is past the middle 7
// but before 15 and gives offset 1.
int32 TextInput::OffsetAt(float x) const
{
    int32 offset = 0;
    while (offset < TextLength()) {
        const int32 next = NextBoundary(offset);
        if (x < (XOf(offset) + XOf(next)) / 2)
            break;
        offset = next;
    }
    return offset;
}

void TextInput::ScrollToCaret()
{
    // Edges are inclusive, so a width of 99 is 100 pixels and leaves 94 for text. A caret at 120
    // then scrolls the text by 26.
    const float visible = Bounds().Width() + 1 - 2 * kInset;
    const float caret = StringWidth(text_.c_str(), caret_);
    if (caret - scroll_ > visible)
        scroll_ = caret - visible;
    if (caret < scroll_)
        scroll_ = caret;
    // Never leave empty space at the right while text is hidden at the left.
    const float total = StringWidth(text_.c_str());
    scroll_ = std::max(0.0f, std::min(scroll_, total - visible));
}

// Takes offset as it is, so callers must pass a character boundary. Leaving anchor_ in place is
// what extends a selection.
void TextInput::MoveCaret(int32 offset, bool extend)
{
    caret_ = offset;
    if (!extend)
        anchor_ = offset;
    ScrollToCaret();
    Invalidate();
}

// Typing, Backspace and Delete all end here. Without a selection the bytes are inserted at the
// caret; with length 0 the selection is just removed. The hook runs last, when text, caret and
// scroll agree.
void TextInput::ReplaceSelection(const char* bytes, int32 length)
{
    int32 start, end;
    GetSelection(&start, &end);
    text_.replace(size_t(start), size_t(end - start), bytes, size_t(length));
    caret_ = anchor_ = start + length;
    ScrollToCaret();
    Invalidate();
    if (change_hook_)
        change_hook_();
}

// Prefers the modifiers stored in the message being handled, as the live keys may have changed
// since the event.
uint32 TextInput::CurrentModifiers() const
{
    int32 mods = 0;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr &&
        Window()->CurrentMessage()->FindInt32("modifiers", &mods) == B_OK)
        return uint32(mods);
    return modifiers();
}

void TextInput::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    SetViewColor(enabled ? kField : kFace);
    SetLowColor(enabled ? kField : kFace);
    // MakeFocus refuses only to take the focus while disabled, so giving it up works although
    // enabled_ is already false.
    if (!enabled && IsFocus())
        MakeFocus(false);
    Invalidate();
}

void TextInput::KeyDown(const char* bytes, int32 num_bytes)
{
    if (num_bytes <= 0 || !enabled_)
        return;
    const bool shift = (CurrentModifiers() & B_SHIFT_KEY) != 0;
    int32 start, end;
    GetSelection(&start, &end);
    switch (uint8(bytes[0])) {
    case B_LEFT_ARROW:
        if (start != end && !shift)
            MoveCaret(start, false);
        else
            MoveCaret(PreviousBoundary(caret_), shift);
        return;
    case B_RIGHT_ARROW:
        if (start != end && !shift)
            MoveCaret(end, false);
        else
            MoveCaret(NextBoundary(caret_), shift);
        return;
    case B_HOME:
    case B_UP_ARROW:
        MoveCaret(0, shift);
        return;
    case B_END:
    case B_DOWN_ARROW:
        MoveCaret(TextLength(), shift);
        return;
    case B_BACKSPACE:
        // With nothing selected, the anchor moves one character back, which makes that character
        // the selection to remove.
        if (start == end)
            anchor_ = PreviousBoundary(caret_);
        ReplaceSelection("", 0);
        return;
    case B_DELETE:
        if (start == end)
            anchor_ = NextBoundary(caret_);
        ReplaceSelection("", 0);
        return;
    default:
        break;
    }
    const bool command = (CurrentModifiers() & B_COMMAND_KEY) != 0;
    if (command && num_bytes == 1 && (bytes[0] == 'a' || bytes[0] == 'A')) {
        Select(0, TextLength());
        return;
    }
    // Any other character with Ctrl is an unhandled shortcut, not text.
    if (uint8(bytes[0]) >= 0x20 && !command) {
        ReplaceSelection(bytes, num_bytes);
        return;
    }
    // Tab goes to the base class with this view as the starting point; passed to the parent, it
    // would navigate from there.
    if (bytes[0] == B_TAB || Parent() == nullptr)
        BView::KeyDown(bytes, num_bytes); // moves the focus on
    else
        Parent()->KeyDown(bytes, num_bytes); // Enter, Escape ... are the owner's
}

void TextInput::MouseDown(BPoint where)
{
    if (!enabled_)
        return;
    MakeFocus(true);
    int32 clicks = 1;
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("clicks", &clicks);
    const int32 offset = OffsetAt(where.x);
    if (clicks == 2) {
        // In foo bar a click at offset 5 walks back to 4 and forward to 7.
        int32 start = offset, end = offset;
        while (start > 0 && is_word_char(text_[start - 1]))
            start--;
        while (end < TextLength() && is_word_char(text_[end]))
            end++;
        Select(start, end);
        return;
    }
    MoveCaret(offset, (CurrentModifiers() & B_SHIFT_KEY) != 0);
    dragging_ = true;
    // Capturing the pointer keeps the drag going outside the field, where OffsetAt can reach
    // hidden characters and MoveCaret scrolls to them.
    SetMouseEventMask(B_POINTER_EVENTS, B_NO_POINTER_HISTORY);
}

void TextInput::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (dragging_ && OffsetAt(where.x) != caret_)
        MoveCaret(OffsetAt(where.x), true);
}

void TextInput::MouseUp(BPoint where)
{
    dragging_ = false;
}

void TextInput::MakeFocus(bool focus)
{
    if (focus == IsFocus() || (focus && !enabled_))
        return;
    BView::MakeFocus(focus);
    Invalidate();
    if (Parent() != nullptr)
        Parent()->Invalidate(); // the owner draws the focus frame
}

void TextInput::FrameResized(float new_width, float new_height)
{
    ScrollToCaret();
    Invalidate();
}

void TextInput::Draw(BRect update)
{
    const BRect bounds = Bounds();
    const float baseline = centred_baseline(this, bounds);
    font_height fh;
    GetFontHeight(&fh);
    const float top = baseline - std::ceil(fh.ascent);
    const float bottom = baseline + std::ceil(fh.descent) - 1;
    int32 start, end;
    GetSelection(&start, &end);
    if (start != end) {
        SetHighColor(IsFocus() ? kSelection : kFace);
        // Edges are inclusive, hence the - 1: from 10.4 to 30.2 the pixels 10 to 30 are filled.
        FillRect(BRect(std::floor(XOf(start)), top, std::ceil(XOf(end)) - 1, bottom));
    }
    SetHighColor(kText);
    SetDrawingMode(B_OP_OVER);
    DrawString(text_.c_str(), BPoint(XOf(0), baseline));
    SetDrawingMode(B_OP_COPY);
    if (IsFocus() && start == end) {
        const float x = std::floor(XOf(caret_));
        StrokeLine(BPoint(x, top), BPoint(x, bottom));
    }
}
