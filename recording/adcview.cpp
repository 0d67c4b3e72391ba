/*
 * Draws 16-bit stereo sample buffers as waveforms, as a scrolling-free timeline of peaks or as
 * level meters. DrawBuffer takes each buffer, lets the held peaks fall a little and calls the
 * drawing method for the current type. These share counter, where 0 means that the background must
 * be cleared first; the timeline also uses it as its next column, the other two to count skipped
 * buffers. The timeline's peaks are stored as well, so that Draw can repaint them after the view
 * was covered.
 */
#include "recording/adcview.h"

#include "app/codes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr rgb_color kBlack = {0, 0, 0, 255};
constexpr rgb_color kLeftColor = {30, 30, 250, 255};
constexpr rgb_color kRightColor = {250, 30, 30, 255};
constexpr rgb_color kBarColor = {250, 250, 250, 255};
constexpr rgb_color kGreen = {20, 240, 20, 255};
constexpr rgb_color kYellow = {240, 240, 20, 255};
constexpr rgb_color kRed = {240, 20, 20, 255};
constexpr rgb_color kDark = {20, 20, 20, 255};
constexpr rgb_color kScaleColor = {20, 200, 20, 255};
constexpr pattern kStripes = {{0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc, 0xcc}};
constexpr float kYellowFrom = 0.794f; // about -2 dB
constexpr float kRedFrom = 0.944f;    // about -0.5 dB
constexpr int kScale[] = {0, 1, 2, 3, 4, 5, 6, 8, 10, 15, 25};

// The largest sample of one channel over all frames, from 0 (never negative).
int16 channel_max(const int16* frames, int32 count, int32 channel)
{
    int16 best = 0;
    for (int32 f = 0; f < count; ++f)
        best = std::max(best, frames[2 * f + channel]);
    return best;
}

// Takes a twentieth off, so 10000 becomes 9500. The integer division yields 0 for peaks under 20,
// which therefore stay as they are.
int16 decayed(int16 peak)
{
    return peak > 0 ? int16(std::max(peak - peak / 20, 0)) : peak;
}

} // namespace

adcView::adcView(BRect frame)
    : BView(frame, "adcView", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      draw_type(MSG_DRAW_TIMELINE), width(frame.right - frame.left),
      height(frame.bottom - frame.top)
{
    // Keeps the system from erasing the view before Draw, which paints the background itself; this
    // avoids flicker.
    SetViewColor(B_TRANSPARENT_COLOR);
    SetDrawingMode(B_OP_COPY);
}

void adcView::SetDrawType(int32 code)
{
    draw_type = code;
    // Makes the next drawn buffer clear away what the previous type left behind.
    counter = 0;
}

// Needs the delay codes to be consecutive from MSG_DELAY_0; the difference is the number of
// buffers skipped for each one drawn.
void adcView::SetDelay(int32 code) { delay = code - MSG_DELAY_0; }

void adcView::DrawBuffer(const void* samples, int32 bytes)
{
    // The size is read anew for each buffer, so drawing follows a resized view. Nothing here locks
    // the window, so the caller must hold its lock.
    width = Bounds().right + 1;
    height = Bounds().bottom + 1;
    // A frame is two 16-bit samples, 4 bytes; leftover bytes are ignored. The peaks below fall
    // even when the buffer turns out to be empty.
    const int32 count = std::max(bytes, 0) / 4;
    peak_left = decayed(peak_left);
    peak_right = decayed(peak_right);
    const auto* frames = static_cast<const int16*>(samples);
    if (frames == nullptr || count == 0)
        return;
    switch (draw_type) {
    case MSG_DRAW_REALTIME:
        DrawRealTime(frames, count);
        break;
    case MSG_DRAW_TIMELINE:
        DrawTimeline(frames, count);
        break;
    case MSG_DRAW_VU:
        DrawMeters(frames, count);
        break;
    default:
        break;
    }
}

void adcView::DrawRealTime(const int16* frames, int32 count)
{
    if (counter == 0) {
        SetHighColor(kBlack);
        FillRect(Bounds());
        counter = 1;
    }
    // With a delay of 2, counter goes from 1 to 2 to 3 over two skipped buffers; the third is
    // drawn and sets it back to 1.
    if (counter <= delay) {
        ++counter;
        return;
    }
    counter = 1;
    const rgb_color old = HighColor();
    const float mid = float(int(height / 2));
    SetPenSize(1);
    SetHighColor(kBlack);
    // Clears only the two waveform areas. The strip between them belongs to the peak bars, which
    // paint over their own background below.
    FillRect(BRect(0, 0, width / 2 - 9, height));
    FillRect(BRect(width / 2 + 9, 0, width, height));

    // Each channel gets at most 256 columns, with frames picked at even steps: 1024 frames over
    // 256 columns give a step of 4, so column 10 shows frame 40. In a view too narrow for any
    // column, sw is not positive and the loops do not run.
    const int32 sw = std::min(int32(width / 2 - 10), int32(256));
    const float step = sw > 0 ? float(count) / float(sw) : 0;
    const float scale = height / 65536;
    int16 max_left = 0, max_right = 0;

    SetHighColor(kLeftColor);
    float prev = frames[0] * scale + mid;
    for (int32 x = 0; x < sw; ++x) {
        const int16 s = frames[2 * int32(x * step)];
        max_left = std::max(max_left, s);
        const float y = s * scale + mid;
        StrokeLine(BPoint(x, prev), BPoint(x, y));
        prev = y;
    }
    SetHighColor(kRightColor);
    prev = frames[1] * scale + mid;
    float x2 = float(int(width / 2) + 11);
    for (int32 x = 1; x < sw; ++x) {
        const int16 s = frames[2 * int32(x * step) + 1];
        max_right = std::max(max_right, s);
        const float y = s * scale + mid;
        StrokeLine(BPoint(x2, prev), BPoint(x2, y));
        prev = y;
        x2 += 1;
    }
    // The held peaks, already lowered by DrawBuffer, rise at once to a louder buffer and otherwise
    // fall slowly. Only the frames picked for a column count here.
    peak_right = std::max(peak_right, max_right);
    peak_left = std::max(peak_left, max_left);

    // Bars four pixels wide, centred on their column: black above the peak, light below.
    const float bars[2] = {float(int(width / 2) - 4), float(int(width / 2) + 4)};
    const int16 peaks[2] = {peak_left, peak_right};
    for (int32 c = 0; c < 2; ++c) {
        // A peak of 16384 in a view 200 high gives y = 100: rows 0 to 99 are black and 100 to 199
        // light.
        const float y = float(int(height - peaks[c] * height / 32768));
        SetHighColor(kBlack);
        FillRect(BRect(bars[c] - 2, 0, bars[c] + 1, y - 1));
        SetHighColor(kBarColor);
        FillRect(BRect(bars[c] - 2, y, bars[c] + 1, height - 1));
    }
    SetHighColor(old);
    Flush();
}

void adcView::DrawTimeline(const int16* frames, int32 count)
{
    // Skipped buffers have their own count here, because counter holds the column.
    if (skip < delay) {
        ++skip;
        return;
    }
    skip = 0;
    const rgb_color old = HighColor();
    SetPenSize(1);
    if (counter == 0) {
        SetHighColor(kBlack);
        FillRect(Bounds());
    }
    const float half = height / 2;
    const int16 up = channel_max(frames, count, 0);
    const int16 down = channel_max(frames, count, 1);
    // Kept for Draw, the left channel in the first kColumns entries and the right one after them.
    columns[size_t(counter)] = up;
    columns[size_t(kColumns + counter)] = down;
    SetHighColor(kLeftColor);
    // Left grows up from the middle and right down from it: with half = 100, an up of 16384 draws
    // from 50 to 100.
    StrokeLine(BPoint(counter, half - (up / 32768.0f) * half), BPoint(counter, half));
    SetHighColor(kRightColor);
    StrokeLine(BPoint(counter, half + 1), BPoint(counter, half + 1 + (down / 32768.0f) * half));
    SetHighColor(old);
    Flush();
    ++counter;
    // At the right edge, or at the end of the stored columns, the sweep returns to column 0, and
    // the next drawn buffer clears the view.
    if (counter >= std::min(int32(width), kColumns))
        counter = 0;
}

void adcView::DrawMeters(const int16* frames, int32 count)
{
    if (counter == 0) {
        SetHighColor(kBlack);
        FillRect(Bounds());
        // The scale is drawn only once after a clear, since the meters above and below it do not
        // touch its rows.
        DrawVu();
        counter = 1;
    }
    if (counter <= delay) {
        ++counter;
        return;
    }
    counter = 1;
    peak_right = std::max(peak_right, channel_max(frames, count, 1));
    peak_left = std::max(peak_left, channel_max(frames, count, 0));
    // The striped pattern fills its gaps with the low colour, so this has to be black before the
    // bars are drawn.
    SetLowColor(kBlack);
    DrawMeter(float(int(height / 2) - 13), peak_left / 32768.0f);
    DrawMeter(float(int(height / 2) + 14), peak_right / 32768.0f);
    Flush();
}

// One meter: a bar eight pixels high centred on row y, from x0 to x1.
void adcView::DrawMeterPart(float y, float x0, float x1, rgb_color color, const pattern& p)
{
    SetHighColor(color);
    FillRect(BRect(x0, y - 4, x1, y + 3), p);
}

// Draws level v, from 0 to 1, as adjoining coloured parts. With width 220 the length is 200, and v
// = 0.9 gives green from 9 to 167.8, yellow to 189 and dark from 190 to 210. The dark part also
// wipes out what remains of a longer earlier bar.
void adcView::DrawMeter(float y, float v)
{
    const float length = width - 20;
    DrawMeterPart(y, 9, std::min(v, kYellowFrom) * length + 9, kGreen, kStripes);
    if (v > kYellowFrom) {
        DrawMeterPart(y, kYellowFrom * length + 9, std::min(v, kRedFrom) * length + 9, kYellow,
                      kStripes);
        if (v > kRedFrom)
            DrawMeterPart(y, kRedFrom * length + 9, v * length + 9, kRed, B_SOLID_HIGH);
    }
    DrawMeterPart(y, v * length + 10, length + 10, kDark, kStripes);
}

void adcView::DrawVu()
{
    const float length = width - 20;
    SetDrawingMode(B_OP_COPY);
    SetHighColor(kScaleColor);
    SetLowColor(kBlack);
    BFont font;
    GetFont(&font);
    font.SetSize(10);
    SetFont(&font);
    const float mid = float(int(height / 2));
    DrawString("-", BPoint(10, mid + 4));
    SetPenSize(1);
    for (int d : kScale) {
        // Turns d decibels below full scale into a position on the meters' linear axis: with
        // length 200, 0 lies at 210 and 6 at about 110.
        const float x = length / std::pow(10.0f, d / 20.0f) + 10;
        StrokeLine(BPoint(x, mid - 8), BPoint(x, mid - 5));
        StrokeLine(BPoint(x, mid + 5), BPoint(x, mid + 8));
        char label[8];
        std::snprintf(label, sizeof label, "%d", d);
        DrawString(label, BPoint(x - StringWidth(label) / 2, mid + 4));
    }
}

void adcView::Draw(BRect update)
{
    // The real-time display gets only this black background; its waveforms return with the next
    // drawn buffer.
    SetHighColor(kBlack);
    FillRect(update);
    if (draw_type == MSG_DRAW_VU) {
        width = Bounds().right + 1;
        height = Bounds().bottom + 1;
        DrawVu();
    } else if (draw_type == MSG_DRAW_TIMELINE) {
        if (counter < int32(update.left))
            return;
        const float h = Bounds().bottom + 1;
        // Columns from counter on are not part of the current sweep. With counter at 50, an update
        // from 30 to 80 repaints 30 to 49.
        const int32 last = std::min({int32(update.right), counter - 1, kColumns - 1});
        for (int32 x = std::max(int32(update.left), 0); x <= last; ++x) {
            SetHighColor(kLeftColor);
            StrokeLine(BPoint(x, h / 2 - h * (columns[size_t(x)] / 32768.0f) / 2),
                       BPoint(x, h / 2));
            SetHighColor(kRightColor);
            StrokeLine(BPoint(x, h / 2 + 1),
                       BPoint(x, h / 2 + 1 + h * (columns[size_t(kColumns + x)] / 32768.0f) / 2));
        }
    }
}

// Called because of B_FRAME_EVENTS. The whole view is redrawn, since positions depend on its width
// and height.
void adcView::FrameResized(float, float) { Invalidate(); }
