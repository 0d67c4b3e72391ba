#pragma once
// The master meter of the control panel: the peak level of the mix being played, left channel
// above right, on a scale from kFloorDb to full scale, each with a hold mark at its recent
// highest peak; beside them the clip lamp, lit once the mix went beyond full scale and dark
// again after a click on it.
//
// The levels come from the player's MasterPeaks, taken on every pulse of the window; the shown
// level falls at kFallDbPerSecond, a hold mark stays kHoldTime and then falls as well.

#include "platform/interface/View.h"

class MasterPeaks;

class MasterMeter : public BView {
public:
    static constexpr float kFloorDb = -48;
    static constexpr float kWarnDb = -6; // the bar turns from green to yellow here
    static constexpr float kFallDbPerSecond = 24;
    static constexpr bigtime_t kHoldTime = 1500000;
    static constexpr bigtime_t kPulseRate = 100000;
    static constexpr float kLampWidth = 10;

    static constexpr rgb_color kGrooveColor = {56, 56, 56, 255};
    static constexpr rgb_color kLowColor = {0, 200, 0, 255};
    static constexpr rgb_color kHighColor = {232, 200, 0, 255};
    static constexpr rgb_color kHoldColor = {255, 255, 255, 255};
    static constexpr rgb_color kLampLitColor = {240, 32, 32, 255};
    static constexpr rgb_color kLampDarkColor = {96, 48, 48, 255};

    explicit MasterMeter(BRect frame);

    // The peaks to show (null: none); window thread.
    void SetSource(MasterPeaks* peaks);

    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void Pulse() override;
    void MouseDown(BPoint where) override;

    // Takes the peaks noted since the last look and moves the levels, holds and lamp on to
    // now (µs); redraws what changed.
    void Update(bigtime_t now);
    // Puts the clip lamp out until the mix clips again.
    void ResetClip();

    // In dB of full scale, kFloorDb at the least; channel 0 is the left.
    float LevelDb(int channel) const { return channels[channel & 1].level; }
    float HoldDb(int channel) const { return channels[channel & 1].hold; }
    bool ClipLit() const { return lit; }
    // In view coordinates.
    BRect LampFrame() const;
    BRect BarFrame(int channel) const;
    // The right edge of a bar filled to db (below the bar's left edge when nothing shows).
    float LevelX(float db) const;

private:
    struct Channel {
        float level = kFloorDb;
        float hold = kFloorDb;
        bigtime_t hold_until = 0;
    };
    // One channel moved on from last_update to now.
    void Move(Channel& channel, float peak_db, bigtime_t now);

    MasterPeaks* source = nullptr;
    Channel channels[2];
    bigtime_t last_update = 0;
    uint64 clips_seen = 0; // the source's clip count when the lamp was last put out
    bool lit = false;
};
