/*
 * Lays out the recording controls once the strip is attached to a window, because their target and
 * their positions come from there. The controls send their messages to that window, which reads
 * the settings back through the getters and reports progress through the Show methods. Apart from
 * the file name pair, the methods that read or set a control must therefore run after the attach.
 * The ring squares are not views: they are painted straight onto the strip, and a redraw wipes
 * them.
 */
#include "recording/recview.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/Button.h"
#include "platform/interface/CheckBox.h"
#include "platform/interface/Picture.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/StringView.h"
#include "platform/interface/Window.h"
#include "recording/recscrollbar.h"
#include "window/icons.h"
#include "window/picbutton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kButtonSize = 22;
constexpr float kFontSize = 10;
constexpr rgb_color kFillColor = {250, 150, 50, 255};
constexpr rgb_color kFullColor = {255, 0, 0, 255};
constexpr rgb_color kFreeColor = {0, 255, 0, 255};

BStringView* make_label(BRect frame, const char* text, uint32 resizing = B_FOLLOW_LEFT | B_FOLLOW_TOP)
{
    auto* label = new BStringView(frame, "", text, resizing);
    label->SetViewColor(RecView::kViewColor);
    label->SetLowColor(RecView::kViewColor);
    label->SetFontSize(kFontSize);
    return label;
}

} // namespace

// Records the button's pictures on a throwaway view, which joins the parent for that time because
// a BView can draw only while attached to a window. It is hidden so that it does not flash up, and
// leaves the parent before it is deleted.
BPictureButton* create_rec_button(BView* parent, BRect frame, uint32 command)
{
    auto* surface = new BView(BRect(0, 0, kButtonSize - 1, kButtonSize - 1), "", B_FOLLOW_NONE,
                              B_WILL_DRAW);
    surface->Hide();
    if (parent != nullptr)
        parent->AddChild(surface);
    BPicture off, on, disabled;
    record_button_picture(surface, &off, ButtonLook::normal, icon_rec);
    record_button_picture(surface, &on, ButtonLook::normal, icon_stop);
    record_button_picture(surface, &disabled, ButtonLook::disabled, icon_rec);
    if (parent != nullptr)
        parent->RemoveChild(surface);
    delete surface;

    auto* button = new BPictureButton(frame, "", &off, &on, new BMessage(command),
                                      B_TWO_STATE_BUTTON, B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
    // Both values share one disabled picture, so a disabled button shows the record icon even if
    // its value is on.
    button->SetDisabledOff(&disabled);
    button->SetDisabledOn(&disabled);
    return button;
}

RecView::RecView(BRect frame)
    : BView(frame, "RecView", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW)
{
    SetViewColor(kViewColor);
}

void RecView::AttachedToWindow()
{
    // Bounds are inclusive: a strip 400 pixels wide has right = 399, so w is 400.
    const float w = Bounds().right + 1;
    BWindow* window = Window();

    file_rec_button = create_rec_button(this, BRect(4, 9, 25, 30), MSG_RECORD_TO_FILE);
    file_rec_button->SetToolTip("Record to a file");
    file_rec_button->SetTarget(window);
    // There is no path to record to yet; the window enables the button once a usable one is
    // chosen.
    file_rec_button->SetEnabled(false);
    AddChild(file_rec_button);

    auto* file_button = new BButton(BRect(30, 6, 60, 24), "", "File",
                                    new BMessage(MSG_CHOOSE_RECORD_FILE));
    file_button->SetFontSize(kFontSize);
    file_button->SetTarget(window);
    AddChild(file_button);

    file_name = make_label(BRect(65, 10, w - 4, 25), "");
    AddChild(file_name);

    ram_rec_button = create_rec_button(this, BRect(4, 34, 25, 55), MSG_RECORD_TO_RAM);
    ram_rec_button->SetToolTip("Record into memory");
    ram_rec_button->SetTarget(window);
    AddChild(ram_rec_button);

    AddChild(make_label(BRect(30, 37, 54, 52), "Ram"));
    ram_label = make_label(BRect(w - 110, 37, w - 1, 52), "1 second (0.16 Mb)",
                           B_FOLLOW_RIGHT | B_FOLLOW_TOP);
    // Wide enough for the longest text the bar gives it, the bar beside it.
    const float label_width =
        std::max(110.0f, std::ceil(ram_label->StringWidth("60 seconds (10.09 Mb)")) + 4);
    // The label keeps to the right edge and the bar takes what is left. If the longest text is
    // 120.3 wide, label_width is 121 + 4 = 125, the label starts at w - 125 and the bar ends at w
    // - 130.
    ram_label->MoveTo(w - label_width, 37);
    ram_label->ResizeTo(label_width - 1, 15);
    AddChild(ram_label);
    ram_length = new RecScrollBar(BRect(55, 38, w - label_width - 5, 51), B_HORIZONTAL, ram_label);
    ram_length->SetResizingMode(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    AddChild(ram_length);

    trigger_box = new BCheckBox(BRect(5, 60, 100, 80), "", "Edge trigger",
                                new BMessage(MSG_TRIGGER_TOGGLED));
    trigger_box->SetViewColor(kViewColor);
    trigger_box->SetLowColor(kViewColor);
    trigger_box->SetTarget(window);
    AddChild(trigger_box);

    size_label = make_label(BRect(200, 60, w - 1, 74), "");
    AddChild(size_label);
    dropped_label = make_label(BRect(100, 75, w - 1, 89), "");
    AddChild(dropped_label);
}

// Painting only the background is what erases the ring squares; ClearRing() relies on it.
void RecView::Draw(BRect update)
{
    SetHighColor(kViewColor);
    FillRect(update);
}

const char* RecView::GetFileName() const { return file_name ? file_name->Text() : ""; }

void RecView::SetFilename(const char* text)
{
    if (file_name != nullptr)
        file_name->SetText(text);
}

// The same value + 1 as in RecScrollBar::ValueChanged(), so the length recorded agrees with the
// label: a bar at 29 means 30 seconds.
int32 RecView::GetRamSize() const { return int32(ram_length->Value() + 1.0f); }

bool RecView::GetTrigger() const { return trigger_box->Value() != 0; }

void RecView::ReleaseRecordButton()
{
    file_rec_button->SetValue(0);
    ram_rec_button->SetValue(0);
}

void RecView::EnableHDRecordButton(bool enabled) { file_rec_button->SetEnabled(enabled); }

void RecView::ShowSize(int32 bytes)
{
    if (bytes < 0) {
        size_label->SetText("");
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Size: %d kb", int(bytes / 1024));
    size_label->SetText(text);
}

void RecView::ShowDroppedBuffers(int32 count)
{
    char text[64];
    std::snprintf(text, sizeof text, "Buffers dropped: %d", int(count));
    dropped_label->SetText(text);
}

// Squares 8 pixels wide, 10 apart: square 0 spans 100 to 107, square 7 spans 170 to 177. That ends
// left of the size text at 200 and just above the dropped count at 75.
BRect RecView::SquareFrame(int32 i) { return BRect(100 + 10 * i, 66, 107 + 10 * i, 74); }

// Runs outside Draw(), so Flush() is needed to send the drawing out at once instead of leaving it
// in the buffer.
void RecView::FillSquare(int32 i, rgb_color color)
{
    const rgb_color old = HighColor();
    SetHighColor(color);
    FillRect(SquareFrame(i));
    SetHighColor(old);
    Flush();
}

void RecView::ShowFill(int32 i) { FillSquare(i, kFillColor); }

void RecView::ShowFull(int32 i) { FillSquare(i, kFullColor); }

void RecView::ShowFree(int32 i) { FillSquare(i, kFreeColor); }

void RecView::ClearRing()
{
    // One rectangle from square 0 to square 7, gaps included; a ring with more squares would need
    // a wider one.
    Invalidate(BRect(SquareFrame(0).LeftTop(), SquareFrame(7).RightBottom()));
}
