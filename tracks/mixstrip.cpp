/*
 * Lays out two sliders and draws two toggle boxes that edit one track's settings. A user change
 * reads the track's whole TrackMix, alters one field and gives it back through ChangeMix; what the
 * strip displays changes through SetMix, which keeps a copy in shown. The sliders are made on
 * first attachment, so until then SetMix only fills shown and Layout does nothing.
 */
#include "tracks/mixstrip.h"

#include "platform/interface/Font.h"
#include "tracks/mixslider.h"
#include "tracks/trackview.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr rgb_color kFrameColor = {112, 112, 112, 255};
constexpr rgb_color kLightBevel = {255, 255, 255, 255};
constexpr rgb_color kDarkBevel = {152, 152, 152, 255};
// Free pixels between the rows and between the parts of the lower row: a strip 20 pixels high has
// rows of (20 − 2) / 2 = 9.
constexpr float kGap = 2;

// Rows of 12 pixels, or what a lower strip has room for.
float row_height(BRect bounds) { return std::min(12.0f, std::floor((bounds.Height() + 1 - kGap) / 2)); }

} // namespace

// track is kept as a plain pointer and not owned, so it must outlive the strip's use of it.
MixStrip::MixStrip(BRect frame, TrackView* track)
    : BView(frame, "mix strip", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, B_WILL_DRAW | B_FRAME_EVENTS),
      track(track)
{
    SetViewColor(B_TRANSPARENT_COLOR);
    SetFont(be_plain_font);
    SetFontSize(10);
}

void MixStrip::AttachedToWindow()
{
    if (volume != nullptr)
        return;
    volume = new MixSlider(BRect(0, 0, 10, 10), MixSliderKind::kGain, [this](float db) {
        TrackMix mix = track->Mix();
        mix.gain_db = db;
        track->ChangeMix(mix);
    });
    pan = new MixSlider(BRect(0, 0, 10, 10), MixSliderKind::kPan, [this](float p) {
        TrackMix mix = track->Mix();
        mix.pan = p;
        track->ChangeMix(mix);
    });
    AddChild(volume);
    AddChild(pan);
    Layout();
    // Brings in settings that arrived before the sliders existed; SetValue does not call back to
    // the track.
    volume->SetValue(shown.gain_db);
    pan->SetValue(shown.pan);
}

BRect MixStrip::MuteFrame() const
{
    const BRect b = Bounds();
    const float h = row_height(b);
    const float top = h + kGap;
    // Both toggles are h columns wide, edges included, with two free columns between them: in a 74
    // × 26 strip this one spans columns 48 to 59 and solo 62 to 73.
    return BRect(b.right - 2 * h - 1, top, b.right - h - 2, top + h - 1);
}

BRect MixStrip::SoloFrame() const
{
    const BRect b = Bounds();
    const float h = row_height(b);
    const float top = h + kGap;
    return BRect(b.right - h + 1, top, b.right, top + h - 1);
}

void MixStrip::Layout()
{
    if (volume == nullptr)
        return;
    const BRect b = Bounds();
    const float h = row_height(b);
    volume->MoveTo(0, 0);
    // BView sizes are one less than the pixel count, hence h − 1 for h rows.
    volume->ResizeTo(b.Width(), h - 1);
    pan->MoveTo(0, h + kGap);
    pan->ResizeTo(std::max(MuteFrame().left - kGap - 1, 1.0f), h - 1);
}

void MixStrip::FrameResized(float new_width, float new_height)
{
    Layout();
    Invalidate();
}

void MixStrip::SetMix(const TrackMix& mix)
{
    // Compared before shown is overwritten. The sliders repaint themselves, so the strip repaints
    // only for a toggle.
    const bool toggles = mix.mute != shown.mute || mix.solo != shown.solo;
    shown = mix;
    if (volume != nullptr) {
        volume->SetValue(mix.gain_db);
        pan->SetValue(mix.pan);
    }
    if (toggles)
        Invalidate();
}

void MixStrip::DrawToggle(BRect frame, const char* letter, bool on, rgb_color lit)
{
    SetHighColor(kFrameColor);
    StrokeRect(frame);
    BRect inner = frame.InsetByCopy(1, 1);
    // Dark above and light below looks pressed in, the reverse raised.
    SetHighColor(on ? kDarkBevel : kLightBevel);
    StrokeLine(inner.LeftTop(), inner.RightTop());
    StrokeLine(inner.LeftTop(), inner.LeftBottom());
    SetHighColor(on ? kLightBevel : kDarkBevel);
    StrokeLine(inner.RightBottom(), inner.RightTop());
    StrokeLine(inner.RightBottom(), inner.LeftBottom());
    inner.InsetBy(1, 1);
    SetHighColor(on ? lit : kOffColor);
    FillRect(inner);
    font_height height;
    GetFontHeight(&height);
    SetHighColor(0, 0, 0);
    const float x = std::round(frame.left + (frame.Width() + 1 - StringWidth(letter)) / 2);
    const float y =
        std::round(frame.top + (frame.Height() + 1 + height.ascent - height.descent) / 2);
    DrawString(letter, BPoint(x, y));
}

void MixStrip::Draw(BRect update)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    SetHighColor(track->BackColor());
    FillRect(update);
    DrawToggle(MuteFrame(), "M", shown.mute, kMuteColor);
    DrawToggle(SoloFrame(), "S", shown.solo, kSoloColor);
}

// A click on the strip, as on the rest of the track's band, activates the track.
void MixStrip::MouseDown(BPoint where)
{
    TrackMix mix = track->Mix();
    if (MuteFrame().Contains(where))
        mix.mute = !mix.mute;
    else if (SoloFrame().Contains(where))
        mix.solo = !mix.solo;
    // Also reached when the click missed both toggles; the settings then go back unchanged.
    track->ChangeMix(mix);
    track->Activate();
}
