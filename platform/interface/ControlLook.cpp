/*
 * Draws the frames and places the text that controls share. Both boxes are built from the outside
 * in and stop early when the rect is too small to leave an inside. They change the view's high
 * colour and don't restore it, so a caller has to set its own afterwards.
 */
#include "platform/interface/ControlLook.h"

#include "platform/interface/View.h"

#include <cmath>

namespace control_look {

void draw_bevel_box(BView* view, BRect rect, bool pressed, bool enabled)
{
    view->SetHighColor(enabled ? kOutline : kDisabledOutline);
    view->StrokeRect(rect);
    BRect inner = rect.InsetByCopy(1, 1);
    if (!inner.IsValid())
        return;
    view->SetHighColor(pressed ? kPressedFace : kFace);
    // Filled before the bevel, whose lines run along the edge of the same rect and would be
    // painted over.
    view->FillRect(inner);
    // Pressed, the dark edge moves to the top left, so the box looks sunken.
    const rgb_color light = pressed ? kShadow : kShine;
    const rgb_color dark = pressed ? kFace : kShadow;
    view->BeginLineArray(4);
    view->AddLine(inner.LeftBottom(), inner.LeftTop(), light);
    view->AddLine(inner.LeftTop(), inner.RightTop(), light);
    view->AddLine(inner.RightTop(), inner.RightBottom(), dark);
    view->AddLine(inner.RightBottom(), inner.LeftBottom(), dark);
    view->EndLineArray();
}

void draw_field(BView* view, BRect rect, bool enabled)
{
    view->BeginLineArray(4);
    view->AddLine(rect.LeftBottom(), rect.LeftTop(), kShadow);
    view->AddLine(rect.LeftTop(), rect.RightTop(), kShadow);
    view->AddLine(rect.RightTop(), rect.RightBottom(), kShine);
    view->AddLine(rect.RightBottom(), rect.LeftBottom(), kShine);
    view->EndLineArray();
    BRect inner = rect.InsetByCopy(1, 1);
    if (!inner.IsValid())
        return;
    view->SetHighColor(enabled ? kOutline : kDisabledOutline);
    view->StrokeRect(inner);
    inner.InsetBy(1, 1);
    if (!inner.IsValid())
        return;
    view->SetHighColor(enabled ? kField : kFace);
    view->FillRect(inner);
}

float centred_baseline(const BView* view, BRect rect)
{
    font_height height;
    view->GetFontHeight(&height);
    const float text = std::ceil(height.ascent) + std::ceil(height.descent);
    // A rect from 0 to 23 with ascent 12 and descent 3 gives 4.5 + 12 = 16.5, so the baseline is
    // 16.
    return std::floor(rect.top + (rect.Height() + 1 - text) / 2 + std::ceil(height.ascent));
}

} // namespace control_look
