#pragma once
// The shared look of the controls: a few colours and a bevelled box, so that buttons, check
// boxes, text fields, scroll bars and menus draw alike.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"

class BView;

namespace control_look {

inline constexpr rgb_color kText = {0, 0, 0, 255};
inline constexpr rgb_color kDisabledText = {150, 150, 150, 255};
inline constexpr rgb_color kOutline = {96, 96, 96, 255};
inline constexpr rgb_color kDisabledOutline = {168, 168, 168, 255};
inline constexpr rgb_color kShine = {255, 255, 255, 255};
inline constexpr rgb_color kShadow = {152, 152, 152, 255};
inline constexpr rgb_color kFace = {232, 232, 232, 255};
inline constexpr rgb_color kPressedFace = {176, 176, 176, 255};
inline constexpr rgb_color kField = {255, 255, 255, 255};
inline constexpr rgb_color kSelection = {170, 200, 240, 255};

// A raised (or, pressed, sunken) box filling rect: outline, face and a one-pixel bevel.
void draw_bevel_box(BView* view, BRect rect, bool pressed, bool enabled);
// A sunken white field (text entry, check box) filling rect.
void draw_field(BView* view, BRect rect, bool enabled);
// The baseline that centres the view's current font vertically in rect.
float centred_baseline(const BView* view, BRect rect);

} // namespace control_look
