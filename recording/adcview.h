#pragma once
// The input monitor: the black area of the record window that draws every monitor buffer as
// it arrives, as a real-time oscilloscope with two peak bars, a timeline of per-buffer peaks,
// or two VU meters with a decibel scale. Buffers are read as interleaved 16-bit stereo frames
// whatever the source. Runs on the record window's thread.

#include "platform/interface/View.h"

#include <array>

class adcView : public BView {
public:
    static constexpr int32 kColumns = 1000; // timeline columns kept per channel

    explicit adcView(BRect frame);

    // code: MSG_DRAW_REALTIME, MSG_DRAW_TIMELINE or MSG_DRAW_VU; the next buffer starts on a
    // cleared view (or at column 0).
    void SetDrawType(int32 code);
    // code: MSG_DELAY_0 .. MSG_DELAY_3, the buffers skipped between two drawings.
    void SetDelay(int32 code);
    void DrawBuffer(const void* samples, int32 bytes);

    void Draw(BRect update) override;
    void FrameResized(float new_width, float new_height) override;

    int32 DrawType() const { return draw_type; }
    int32 Delay() const { return delay; }
    int16 PeakLeft() const { return peak_left; }
    int16 PeakRight() const { return peak_right; }

private:
    void DrawRealTime(const int16* frames, int32 count);
    void DrawTimeline(const int16* frames, int32 count);
    void DrawMeters(const int16* frames, int32 count);
    void DrawVu();
    void DrawMeter(float y, float v);
    void DrawMeterPart(float y, float x0, float x1, rgb_color color, const pattern& p);

    int32 draw_type;
    int32 delay = 0;
    int32 counter = 0; // real-time and VU: buffers since the last drawing; timeline: column
    int32 skip = 0;
    int16 peak_left = 0;
    int16 peak_right = 0;
    float width;
    float height;
    std::array<int16, 2 * kColumns> columns{};
};
