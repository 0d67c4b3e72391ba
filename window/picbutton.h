#pragma once
// Picture buttons made from the 16 x 16 icons: the icon framed in a 22 x 22 bevelled square,
// with the pressed and disabled looks derived from the icon's own pixels.

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/Rect.h"
#include "window/icons.h"

class BPicture;
class BPictureButton;
class BView;

// The three looks of a picture button's image.
enum class ButtonLook { normal, pressed, disabled };

// Records into picture the 22 x 22 image of icon in the given look, drawn on surface (a view
// in a window, used only for recording).
void record_button_picture(BView* surface, BPicture* picture, ButtonLook look, const Icon16& icon);

// A button of the given behaviour (B_ONE_STATE_BUTTON) at frame (22 x 22) in parent, sending
// a message of code command (no fields) to parent. The caller adds it to parent.
BPictureButton* create_pic_button(BView* parent, uint32 behavior, BRect frame, const Icon16& icon,
                                  uint32 command);

// An icon pixel of the pressed image: every component c becomes 2c / 3.
rgb_color pressed_icon_color(rgb_color color);
// An icon pixel of the disabled image: the grey (r + g + b) / 3, paled to g / 2 + 128.
rgb_color disabled_icon_color(rgb_color color);
