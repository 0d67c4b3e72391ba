/*
 * Draws a single string, working out its position from the bounds and the text width at each draw.
 * The setters therefore only store the new state and ask for a redraw.
 */
#include "platform/interface/StringView.h"

#include "platform/interface/ControlLook.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizing_mode,
                         uint32 flags)
    : BView(frame, name, resizing_mode, flags), text_(text != nullptr ? text : "")
{
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

BStringView::~BStringView() = default;

void BStringView::SetText(const char* text)
{
    // Null counts as the empty string, as in the constructor.
    const char* new_text = text != nullptr ? text : "";
    if (text_ == new_text)
        return;
    text_ = new_text;
    Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
    if (flag == alignment_)
        return;
    alignment_ = flag;
    Invalidate();
}

void BStringView::Draw(BRect update)
{
    const BRect bounds = Bounds();
    const float width = StringWidth(text_.c_str());
    float x = 0;
    // Width() + 1 is the pixel count. In a view 100 wide, text 40.5 wide starts at 29 when centred
    // and at 59 when aligned right. Centred text wider than the view gets a negative x and loses
    // both ends.
    if (alignment_ == B_ALIGN_CENTER)
        x = std::floor((bounds.Width() + 1 - width) / 2);
    else if (alignment_ == B_ALIGN_RIGHT)
        x = bounds.right + 1 - std::ceil(width);
    DrawString(text_.c_str(), BPoint(x, control_look::centred_baseline(this, bounds)));
}
