/*
 * Shows the master output's two peak levels as falling bars with hold marks, beside a lamp that
 * stays lit after clipping. Each window pulse runs Update(), which takes the peaks from the
 * source, moves levels and holds on by the time passed, and invalidates the view only if something
 * visible changed. Draw() then paints from that stored state alone. The lamp compares the source's
 * clip count with the count last acknowledged.
 */
#include "window/mastermeter.h"

#include "platform/interface/Window.h"
#include "platform/kernel/OS.h"
#include "playback/mixpeaks.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr rgb_color kFrameColor = {112, 112, 112, 255};

float to_db(float peak)
{
    // The logarithm of 0 is minus infinity, so silence goes straight to the floor. A peak of 0.5
    // gives about -6 dB.
    return peak > 0 ? std::max(20 * std::log10(peak), MasterMeter::kFloorDb)
                    : MasterMeter::kFloorDb;
}

} // namespace

MasterMeter::MasterMeter(BRect frame)
    : BView(frame, "master meter", B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_PULSE_NEEDED)
{
    // Nothing is erased before Draw(), which avoids flicker but obliges Draw() to paint every
    // pixel, the gap beside the lamp included.
    SetViewColor(B_TRANSPARENT_COLOR);
    SetToolTip("Master level (a click on the lamp puts it out)");
}

void MasterMeter::SetSource(MasterPeaks* peaks)
{
    source = peaks;
    // Clips counted before this point must not light the lamp.
    clips_seen = source != nullptr ? source->Clipped() : 0;
    lit = false;
    if (source != nullptr)
        source->Take(); // what came before is not this meter's
    Invalidate();
}

void MasterMeter::AttachedToWindow()
{
    BWindow* window = Window();
    // Only ever quickens the window's pulse, as other views may depend on a faster one; 0 means
    // that pulses are off.
    if (window->PulseRate() == 0 || window->PulseRate() > kPulseRate)
        window->SetPulseRate(kPulseRate);
    last_update = system_time();
}

BRect MasterMeter::LampFrame() const
{
    const BRect b = Bounds();
    return BRect(b.right - kLampWidth + 1, b.top, b.right, b.bottom);
}

BRect MasterMeter::BarFrame(int channel) const
{
    // Inside the frame: two bars of equal height with a row of groove between them.
    const BRect b = Bounds();
    const float left = b.left + 1, right = b.right - kLampWidth - 3;
    // With a Height() of 12, each bar gets 5 rows: 1 to 5 and 7 to 11, with the groove at 6 and
    // the frame at 0 and 12.
    const float rows = (b.Height() - 2) / 2; // rows of one bar
    const float top = channel == 0 ? b.top + 1 : b.top + 1 + rows + 1;
    return BRect(left, top, right, top + rows - 1);
}

float MasterMeter::LevelX(float db) const
{
    const BRect bar = BarFrame(0);
    const float fraction = std::clamp((db - kFloorDb) / -kFloorDb, 0.0f, 1.0f);
    // The last pixel column to fill. Width() + 1 is the number of columns, so 0 dB gives bar.right
    // and the floor gives bar.left - 1, which Draw() takes as nothing to paint.
    return bar.left + std::round(fraction * (bar.Width() + 1)) - 1;
}

void MasterMeter::Draw(BRect update)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    const BRect b = Bounds();
    const BRect box(b.left, b.top, b.right - kLampWidth - 2, b.bottom);
    SetHighColor(kFrameColor);
    StrokeRect(box);
    SetHighColor(kGrooveColor);
    FillRect(box.InsetByCopy(1, 1));
    const float warn_x = LevelX(kWarnDb);
    for (int c = 0; c < 2; c++) {
        const BRect bar = BarFrame(c);
        const float edge = LevelX(channels[c].level);
        if (edge >= bar.left) {
            SetHighColor(kLowColor);
            FillRect(BRect(bar.left, bar.top, std::min(edge, warn_x), bar.bottom));
            if (edge > warn_x) {
                SetHighColor(kHighColor);
                FillRect(BRect(warn_x + 1, bar.top, edge, bar.bottom));
            }
        }
        // Drawn after the bar so that the mark stays visible on top of it.
        const float hold_x = LevelX(channels[c].hold);
        if (hold_x >= bar.left) {
            SetHighColor(kHoldColor);
            StrokeLine(BPoint(hold_x, bar.top), BPoint(hold_x, bar.bottom));
        }
    }
    // The gap between the box and the lamp shows the panel behind.
    SetHighColor(Parent() != nullptr ? Parent()->LowColor() : ui_color(B_PANEL_BACKGROUND_COLOR));
    FillRect(BRect(box.right + 1, b.top, b.right - kLampWidth, b.bottom));
    const BRect lamp = LampFrame();
    SetHighColor(kFrameColor);
    StrokeRect(lamp);
    SetHighColor(lit ? kLampLitColor : kLampDarkColor);
    FillRect(lamp.InsetByCopy(1, 1));
}

void MasterMeter::Pulse() { Update(system_time()); }

// A louder peak shows at once, while a quieter one lets the level sink at a fixed rate. The hold
// mark waits until hold_until, then sinks too, but not below the level.
void MasterMeter::Move(Channel& channel, float peak_db, bigtime_t now)
{
    const auto fall = [&](bigtime_t since) {
        return kFallDbPerSecond * float(std::max<bigtime_t>(now - since, 0)) / 1e6f;
    };
    channel.level = std::max({peak_db, channel.level - fall(last_update), kFloorDb});
    if (peak_db >= channel.hold) {
        channel.hold = peak_db;
        channel.hold_until = now + kHoldTime;
    } else if (now > channel.hold_until) {
        // Falls only for the time past its hold.
        channel.hold = std::max(channel.level,
                                channel.hold - fall(std::max(channel.hold_until, last_update)));
    }
}

void MasterMeter::Update(bigtime_t now)
{
    const StereoPeak peak = source != nullptr ? source->Take() : StereoPeak{};
    float before[4];
    for (int c = 0; c < 2; c++) {
        before[2 * c] = LevelX(channels[c].level);
        before[2 * c + 1] = LevelX(channels[c].hold);
    }
    Move(channels[0], to_db(peak.left), now);
    Move(channels[1], to_db(peak.right), now);
    // Set after both calls of Move(), which measure their fall from the previous update.
    last_update = now;
    const bool was_lit = lit;
    lit = source != nullptr && source->Clipped() > clips_seen;
    bool changed = lit != was_lit;
    // Compares pixel columns, not decibels, so a change too small to see causes no redraw.
    for (int c = 0; c < 2; c++)
        changed = changed || before[2 * c] != LevelX(channels[c].level) ||
                  before[2 * c + 1] != LevelX(channels[c].hold);
    if (changed)
        Invalidate();
}

void MasterMeter::ResetClip()
{
    // Moves the baseline even while the lamp is dark, so clips counted since the last update don't
    // light it afterwards.
    clips_seen = source != nullptr ? source->Clipped() : 0;
    if (lit) {
        lit = false;
        Invalidate();
    }
}

void MasterMeter::MouseDown(BPoint where)
{
    if (LampFrame().Contains(where))
        ResetClip();
}
