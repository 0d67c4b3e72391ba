/*
 * Draws the images of a picture button and builds the button from them. create_pic_button puts a
 * hidden view into the parent, has record_button_picture draw each look on it, then removes the
 * view and hands the pictures to the button. For each look, load_icon recolours the icon's pixels
 * and record_image draws the frame, bevel and icon into the picture.
 */
#include "window/picbutton.h"

#include "platform/app/Message.h"
#include "platform/interface/Bitmap.h"
#include "platform/interface/Picture.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/Screen.h"
#include "platform/interface/View.h"

#include <array>

namespace {

constexpr float kButtonSize = 22;
constexpr rgb_color kFrameColor = {112, 112, 112, 255};
constexpr rgb_color kTemporaryViewColor = {200, 200, 200, 255};

struct Bevel
{
    rgb_color light;
    rgb_color dark;
};
// The other two bevels are this one passed through the icon transforms: pressed, 217 becomes 2 *
// 217 / 3 = 144; disabled, it becomes 217 / 2 + 128 = 236. A change here has to be carried over to
// them.
constexpr Bevel kNormalBevel = {{217, 217, 217, 255}, {152, 152, 152, 255}};
constexpr Bevel kPressedBevel = {{144, 144, 144, 255}, {101, 101, 101, 255}};
constexpr Bevel kDisabledBevel = {{236, 236, 236, 255}, {204, 204, 204, 255}};

// Records one 22 x 22 image: the frame, the two bevels and the icon at (3, 3).
void record_image(BView* surface, BPicture* picture, const Bevel& bevel, const BBitmap& icon)
{
    surface->BeginPicture(picture);
    // Mode, pen and colours are set while recording, so they become part of the picture and it
    // does not depend on the state of the view that plays it.
    surface->SetDrawingMode(B_OP_COPY);
    surface->SetPenSize(1);
    surface->SetHighColor(kFrameColor);
    surface->StrokeRect(BRect(0, 0, kButtonSize - 1, kButtonSize - 1));
    surface->SetHighColor(bevel.light);
    // Light runs along the left and top, dark along the right and bottom, each two pixels deep (1
    // and 2, 19 and 20). That leaves 3 to 18 for the 16 pixels of the icon.
    surface->StrokeLine(BPoint(1, 1), BPoint(1, 19));
    surface->StrokeLine(BPoint(1, 1), BPoint(19, 1));
    surface->StrokeLine(BPoint(2, 2), BPoint(2, 18));
    surface->StrokeLine(BPoint(2, 2), BPoint(18, 2));
    surface->SetHighColor(bevel.dark);
    surface->StrokeLine(BPoint(20, 20), BPoint(20, 1));
    surface->StrokeLine(BPoint(20, 20), BPoint(1, 20));
    surface->StrokeLine(BPoint(19, 19), BPoint(19, 2));
    surface->StrokeLine(BPoint(19, 19), BPoint(2, 19));
    surface->DrawBitmap(&icon, BPoint(3, 3));
    surface->EndPicture();
}

// Loads the icon into the bitmap with every pixel passed through transform.
void load_icon(BBitmap* bitmap, const Icon16& icon, rgb_color (*transform)(rgb_color))
{
    Icon16 work = icon;
    if (transform != nullptr) {
        // Each colour of the icon is looked up once (a search of the whole colour map).
        BScreen screen;
        std::array<int16, 256> mapped;
        // -1 marks an index not looked up yet; int16 is needed because all of 0 to 255 are valid
        // results.
        mapped.fill(-1);
        for (uint8& index : work) {
            if (mapped[index] < 0)
                mapped[index] = screen.IndexForColor(transform(screen.ColorForIndex(index)));
            index = uint8(mapped[index]);
        }
    }
    bitmap->SetBits(work.data(), int32(work.size()), 0, B_CMAP8);
}

} // namespace

rgb_color pressed_icon_color(rgb_color c)
{
    return {uint8(2 * c.red / 3), uint8(2 * c.green / 3), uint8(2 * c.blue / 3), c.alpha};
}

rgb_color disabled_icon_color(rgb_color c)
{
    const int grey = (c.red + c.green + c.blue) / 3;
    // Black gives 128 and white 127 + 128 = 255, so the result fits a uint8 and no pixel is darker
    // than mid grey.
    const uint8 v = uint8(grey / 2 + 128);
    return {v, v, v, c.alpha};
}

void record_button_picture(BView* surface, BPicture* picture, ButtonLook look, const Icon16& icon)
{
    BBitmap bitmap(BRect(0, 0, kIconSize - 1, kIconSize - 1), B_CMAP8);
    switch (look) {
    case ButtonLook::normal:
        load_icon(&bitmap, icon, nullptr);
        record_image(surface, picture, kNormalBevel, bitmap);
        break;
    case ButtonLook::pressed:
        load_icon(&bitmap, icon, pressed_icon_color);
        record_image(surface, picture, kPressedBevel, bitmap);
        break;
    case ButtonLook::disabled:
        load_icon(&bitmap, icon, disabled_icon_color);
        record_image(surface, picture, kDisabledBevel, bitmap);
        break;
    }
}

BPictureButton* create_pic_button(BView* parent, uint32 behavior, BRect frame, const Icon16& icon,
                                  uint32 command)
{

    // A temporary view in the parent serves as the surface the images are recorded on.
    auto* surface =
        new BView(BRect(0, 0, kButtonSize - 1, kButtonSize - 1), "", B_FOLLOW_NONE, B_WILL_DRAW);
    surface->SetViewColor(kTemporaryViewColor);
    // Hidden before it is added, so that it never shows up in the parent.
    surface->Hide();
    if (parent != nullptr)
        parent->AddChild(surface);

    BPicture normal, pressed, disabled;
    record_button_picture(surface, &normal, ButtonLook::normal, icon);
    record_button_picture(surface, &pressed, ButtonLook::pressed, icon);
    record_button_picture(surface, &disabled, ButtonLook::disabled, icon);

    // A view has to be out of its parent before it is deleted.
    if (parent != nullptr)
        parent->RemoveChild(surface);
    delete surface;

    auto* button = new BPictureButton(frame, "", &normal, &pressed, new BMessage(command), behavior,
                                      B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
    // One picture serves both values, so a disabled button looks the same on or off.
    button->SetDisabledOff(&disabled);
    button->SetDisabledOn(&disabled);
    // Without a target of its own a control sends its message to its window, not to the parent.
    if (parent != nullptr)
        button->SetTarget(parent);
    // The image covers the whole 22 x 22 frame, so clearing the background first would only cause
    // flicker.
    button->SetViewColor(B_TRANSPARENT_COLOR);
    return button;
}
