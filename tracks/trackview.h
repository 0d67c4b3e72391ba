#pragma once
// One track of a document window: three picture buttons (play all, play, stop), a two-bar
// level meter, the time ruler and the lane with the track's clips. It owns the track's range
// and insert point and keeps ruler and lane in step with them, reports to the window by
// posted messages carrying its "id", and is what the playback engine pulls audio through.
//
// The sound-file header writers (write_aiff_header, write_wav_header, SetFileType) belong to
// this module; they live in tracks/soundwriters.h so that writers need not pull in the view.

#include "clip/dolmetlane.h"
#include "clip/sampleinfo.h"
#include "clip/streamfeed.h"
#include "platform/interface/View.h"
#include "tracks/gainramp.h"
#include "tracks/soundexport.h"
#include "tracks/soundwriters.h"
#include "tracks/trackmix.h"

#include <atomic>
#include <optional>

class BEntry;
class BFile;
class BPictureButton;
class Dolmet;
class MixStrip;
class RangeView;
class SampleView;
struct entry_ref;

class TrackView : public BView
{
public:
    TrackView(BRect frame, int32 id);
    // Stops playback before the children (lane, clips) go.
    ~TrackView() override;

    void MessageReceived(BMessage* message) override;
    // Makes the buttons, the ruler and the lane, and sets the window's pulse to 0.1 s.
    void AttachedToWindow() override;
    void Draw(BRect update) override;
    // A press on the bottom edge (kResizeEdge rows) drags the track's height: every move
    // asks the window for the new height (MSG_TRACK_HEIGHT).
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 num_bytes) override;
    void Pulse() override;
    void FrameResized(float new_width, float new_height) override;
    void MakeFocus(bool focus = true) override;

    // The height the window gives the track, in pixels.
    void SetNominalHeight(float new_height) { nominal_height = new_height; }
    float NominalHeight() const { return nominal_height; }

    void SetID(int32 new_id) { id = new_id; }
    int32 ID() const { return id; }
    void SetActive(bool new_active);
    bool GetActive() const { return active; }
    // Asks the window to make this the active track (posts nothing when it already is).
    void Activate();

    // start = end ≥ 0 sets the insert point and clears the range.
    void SetRange(float start, float end);
    void RangeAll();
    void AdjustRange(float start, float end);
    void AdjustInsertPoint(float time);
    void SetStartAndVisible(float start, float visible);
    void AdjustSampleStart(float delta);
    float GetSampleStart() const;
    float GetSampleEnd() const;

    Dolmet* AddDolmet(float time, BEntry* entry);
    Dolmet* AddDolmetAtPos(float x, BEntry* entry);
    Dolmet* AddDolmetAtPos(float x, int8* data, long bytes, long frame_count,
                           unsigned char bytes_per_sample, unsigned char channel_count,
                           long frame_rate);
    void SetSampleInfo(long frame_count, unsigned char bytes_per_sample,
                       unsigned char channel_count, bool from_file);
    Dolmet* ActiveDolmet() const;
    void ShowPlayTime(float time);
    void PrintCursorPos(float time);

    // Playback: Init… on the window thread; StopPlaying and FillDACBuffer also on the sound
    // player's thread.
    void StopPlaying();
    void InitPlayAll();
    void InitPlayDisplay();
    void InitPlayRange();
    // Plays the track's part of the timeline from time on.
    void InitPlayFrom(float time);
    // Plays the stretch of the timeline from `from` to `to` over and over until stopped.
    void InitPlayLoop(float from, float to);
    // Prepares the clips to be played into output at out_rate.
    int32 InitPlayBuffers(uint32 out_rate = kDefaultOutRate,
                          StreamFeed feed = StreamFeed::kThread);
    int32 FillDACBuffer(float* buffer, unsigned long frames, unsigned long rate, bool real_time);
    // FillDACBuffer through the track's gain: adds the track's next frames into out at its
    // sounding gain, ramping to a gain that changed since the last call. A track at unity adds
    // straight into out, so its samples are exactly what FillDACBuffer gives; otherwise
    // scratch (room for 2 × frames floats) holds the track's own sum first. On the thread that
    // mixes the track.
    int32 MixInto(float* out, float* scratch, unsigned long frames, unsigned long rate,
                  bool real_time);
    // The gain starts at its target without a ramp; called before the track is mixed, by
    // the thread that mixes it or with that thread kept out.
    void ResetMixRamp() { ramp.Set(sounding.load()); }
    int32 SetFilter(filter_init_func init, filter_process_func process);
    int32 StartApplyFilter();

    // The range save panel's answer: writes the range into directory/name in format, or without
    // one as WAV or FLAC when the name ends in .wav or .flac and as AIFF (typed "audio/x-aiff")
    // otherwise; on failure a warning alert offers "Retry" (MSG_SAVE_RANGE to the window).
    // master_gain scales the saved sum as the master gain scales the mix.
    void SaveRangeRequested(const entry_ref* directory, const char* name, float master_gain = 1,
                            std::optional<ExportFormat> format = std::nullopt);
    // Writes the range as range playback renders it: every clip's part of the range summed,
    // stereo at 44100 Hz (16-bit AIFF unless format says otherwise), exactly as long as the
    // range, at the track's own gain and pan (its mute and the solos do not silence a range
    // the user asked for) times master_gain. False when there is no range, the track is
    // playing or a write fails. why (may be null) gets B_OK or the reason of the failure.
    bool SaveRange(BFile* file, status_t* why = nullptr, ExportFormat format = {},
                   float master_gain = 1);

    // The mixer settings. The window works out every track's sounding gain from them (solo
    // concerns them all) and hands it to SetSoundingGain. ChangeMix is the user's change: it
    // also posts MSG_MIX_CHANGED to the window.
    void SetMix(const TrackMix& new_mix);
    void ChangeMix(const TrackMix& new_mix);
    const TrackMix& Mix() const { return mix; }
    // The gain the track is mixed with from the next buffer on; any thread.
    void SetSoundingGain(StereoGain gain) { sounding.store(gain); }
    StereoGain SoundingGain() const { return sounding.load(); }

    // Draws the level meter: the held values decay by 0.1, then rise to left and right.
    void DrawVu(float left, float right);

    SampleView* Lane() const { return lane; }
    RangeView* Ruler() const { return ruler; }
    BPictureButton* PlayAllButton() const { return play_all_button; }
    BPictureButton* PlayButton() const { return play_button; }
    BPictureButton* StopButton() const { return stop_button; }
    MixStrip* Strip() const { return strip; }
    float RangeStart() const { return range_start; }
    float RangeEnd() const { return range_end; }
    float InsertTime() const { return insert_time; }
    float VuLeft() const { return vu_left; }
    float VuRight() const { return vu_right; }
    bool IsPlaying() const { return playing.load(); }
    rgb_color BackColor() const { return back_color; }

    static constexpr rgb_color kLeftMeterColor = {0, 0, 200, 255};
    static constexpr rgb_color kRightMeterColor = {200, 0, 0, 255};
    static constexpr float kLeftMeterX = 83;
    static constexpr float kRightMeterX = 86;
    static constexpr float kMeterTop = 28;
    // The mixer strip: under the buttons, left of the meter; hidden in a track too low for it.
    static constexpr float kStripTop = 30;
    static constexpr float kStripMinHeight = 18;
    static constexpr bigtime_t kPulseRate = 100000;
    static constexpr float kResizeEdge = 4;

private:
    void PostToWindow(BMessage* message);
    void PostToSelf(uint32 what);
    void HandleDrop(BMessage* message);
    void ShowSaveRangeAlert(const char* name, status_t reason);

    int32 id;
    float width;
    float height;
    float nominal_height;
    bool resizing = false; // the bottom edge is being dragged
    bool active = false;
    std::atomic<bool> playing{false};
    SampleView* lane = nullptr;
    RangeView* ruler = nullptr;
    BPictureButton* play_all_button = nullptr;
    BPictureButton* play_button = nullptr;
    BPictureButton* stop_button = nullptr;
    MixStrip* strip = nullptr;
    bool strip_shown = true;
    float range_start = -1;
    float range_end = -1;
    float insert_time = -1;
    float start_time = 0;
    float visible_time = 0;
    float vu_left = 0;
    float vu_right = 0;
    rgb_color back_color = {216, 216, 216, 255};
    TrackMix mix;
    // Read by the thread that mixes without a lock; the ramp is that thread's alone.
    std::atomic<StereoGain> sounding{StereoGain{}};
    static_assert(std::atomic<StereoGain>::is_always_lock_free);
    GainRamp ramp;
};
