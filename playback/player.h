#pragma once
// The playback engine of one document window: the tracks that are playing, mixed on the sound
// player's real-time thread into one stereo float buffer per callback.
//
// The list of playing tracks and the sound thread: the window thread changes `views` only
// under `views_lock` and holds it for nothing longer than the change (an append, a removal,
// emptying the list). The sound thread only tries the lock: when a change is under way it
// writes one buffer of silence and leaves every track where it was, so the tracks stay in
// step with each other. Holding the lock for the whole walk means a track taken out with
// RemoveView is never touched by the sound thread again once RemoveView returns.

#include "platform/media/MediaDefs.h"
#include "platform/media/SoundPlayer.h"
#include "platform/support/SupportDefs.h"
#include "playback/mixpeaks.h"
#include "tracks/gainramp.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class BLooper;
class TrackView;

class DolmetsPlayer {
public:
    static constexpr float kFrameRate = 44100;

    // window receives MSG_STOP when the last playing track has ended.
    explicit DolmetsPlayer(BLooper* window);
    ~DolmetsPlayer();
    DolmetsPlayer(const DolmetsPlayer&) = delete;
    DolmetsPlayer& operator=(const DolmetsPlayer&) = delete;

    void AddView(TrackView* track);
    // Takes the track out of the playing set without stopping the sound player; after this
    // the sound thread no longer uses the track.
    void RemoveView(TrackView* track);
    void PlayAll(TrackView* track);
    void PlayDisplay(TrackView* track);
    void PlayRange(TrackView* track);
    // Plays the track's part of the timeline from time (seconds) on.
    void PlayFrom(TrackView* track, float time);
    // Plays what the track holds from `from` to `to` (seconds) over and over, until
    // stopped.
    void PlayLoop(TrackView* track, float from, float to);
    void StartPlaying();
    // Starts playing for a take: kLeadFrames of silence (so that the time of the tracks'
    // first frame is known before it is heard) and count_in frames of metronome clicks (one
    // bar at 120 bpm is kCountInFrames) come first, then the tracks, whose first frame's
    // time goes to TakeSync (told with every buffer of the take, as the sound driver's
    // estimate improves). The playback goes on, in silence once every track has ended, until
    // it is stopped.
    void StartTake(int64 count_in);
    static constexpr int64 kCountInFrames = 88200;
    static constexpr int64 kLeadFrames = 4410;
    // Frame at of the count-in's bar of clicks (either channel).
    static float CountInSample(int64 at, int32 rate);
    // Stops the sound player (waiting for a running callback) and empties the playing set; the
    // tracks themselves are stopped by the window.
    void StopPlayingAll();

    // The linear gain of the mix before the clamp, from the next buffer on (ramped); any
    // thread.
    void SetMasterGain(float gain) { master_gain.store(gain, std::memory_order_relaxed); }
    float MasterGain() const { return master_gain.load(std::memory_order_relaxed); }

    // The sound player's callback.
    static void BufferProc(void* cookie, void* buffer, size_t size,
                           const media_raw_audio_format& format);

    bool IsPlaying() const { return playing; }
    // False while the sound output has no device (playback goes on silently).
    bool IsOutputConnected() const { return sound_player != nullptr && sound_player->IsConnected(); }
    int32 CountViews() const;
    bool HasView(const TrackView* track) const;
    int32 OutRate() const { return out_rate.load(std::memory_order_relaxed); }
    // Output buffers since playing started that could not be filled in time: a streamed clip
    // whose next buffer was not ready, a change of the playing set, a callback that took
    // longer than its buffer lasts.
    uint32 Dropouts() const { return dropouts.load(std::memory_order_relaxed); }
    // The level of what is played, for the master meter (see MasterPeaks).
    MasterPeaks& Peaks() { return peaks; }

private:
    static void OutputNotice(void* cookie, BSoundPlayer::sound_player_notification what, ...);
    enum class Mode { kAll, kDisplay, kRange, kFrom, kLoop };
    void Play(TrackView* track, Mode mode, float from = 0, float to = 0);
    void Mix(float* buffer, size_t size, const media_raw_audio_format& format);
    // The lead-in's and count-in's share of a buffer at its start; answers the frames it took.
    size_t CountIn(float* buffer, size_t frames, int32 rate);

    BLooper* const window;
    std::unique_ptr<BSoundPlayer> sound_player;
    std::atomic<int32> out_rate{44100};
    std::atomic<uint32> dropouts{0};
    MasterPeaks peaks;
    bool playing = false;
    // Set on the window thread while the sound player is stopped; then the sound thread's.
    bool take = false;
    int64 count_in_left = 0;
    int64 count_in_done = 0;
    int64 take_start = 0;  // the take's frame at which the tracks begin
    int64 take_played = 0; // the take's frames before this buffer
    std::vector<TrackView*> views; // see the file comment
    mutable std::mutex views_lock;
    std::atomic<float> master_gain{1};
    GainRamp master_ramp; // the sound thread's, or the window's while the player is stopped
    // A track's own sum when it is not at unity gain: a buffer is mixed in pieces of this size.
    static constexpr size_t kScratchFrames = 4096;
    std::unique_ptr<float[]> scratch;
};
