#pragma once
// The lane of one track: the track's clips along the document timeline, the mapping between
// timeline seconds and pixel columns for the lane's view window, the range highlight, two
// inverted cursor lines, the mouse (range sweep with the secondary button, clip drag with the
// primary one), and the playback fan-out to every clip. A child of the track view, which
// receives the lane's reports.
//
// The clip list and the playback thread: `dolmets` is changed only on a thread that holds
// the window lock, and then also under `dolmets_lock`, which is held for nothing longer than
// the change itself (an append, a removal, a sort of pointers). Threads holding the window
// lock read the list without `dolmets_lock`. The playback thread never takes the window
// lock: in real-time mode FillDACBuffer only tries `dolmets_lock` and, when a change is under
// way, delivers nothing this time (0: silence for one buffer, the track goes on); the
// grandmix (not real-time) and StopPlaying wait for the short change to end.

#include "clip/dolmetlane.h"
#include "clip/sampleinfo.h"
#include "clip/streamfeed.h"
#include "platform/interface/View.h"

#include <atomic>
#include <mutex>
#include <vector>

class BEntry;
class Dolmet;
struct ClipSource;

// Whether the lane's clips read from files get their peak pictures. Without them a large
// file is never read ahead (it plays straight from the file), for a window nobody sees.
enum class PeakPictures { kBuilt, kSkipped };

class SampleView : public BView, public DolmetLane
{
public:
    explicit SampleView(BRect frame);
    // Deletes every clip (each stops its threads first).
    ~SampleView() override;

    void MessageReceived(BMessage* message) override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message) override;
    void FrameResized(float new_width, float new_height) override;
    // Keep the window at hand for the loader and playback threads (see LaneLooper).
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    // --- Clips ---------------------------------------------------------------------------
    // time -1 places the clip 1 s after the end of the clip that starts latest (0 when none).
    Dolmet* AddDolmet(float time, BEntry* entry);
    // x -1 places the clip as time -1 does; otherwise at the time of lane column x.
    Dolmet* AddDolmetAtPos(float x, BEntry* entry);
    // A clip of sound data in memory, which it takes over (allocated with new int8[]).
    Dolmet* AddDolmetAtPos(float x, int8* data, long bytes, long frame_count,
                           unsigned char bytes_per_sample, unsigned char channel_count,
                           long frame_rate);
    Dolmet* NewDolmet(float time, BEntry* entry);
    // A clip of source's sound at time (as AddDolmet's) playing frame_count frames of it from
    // first_frame; the sound is shared, never copied. A file's samples and picture load as an
    // opened file's do.
    Dolmet* AddClip(const ClipSource& source, float time, int64 first_frame, int64 frame_count);
    // For the clips added from now on.
    void SetPeakPictures(PeakPictures mode) { pictures = mode; }
    bool RemoveDolmet(long index);
    bool RemoveDolmet(Dolmet* clip);
    // The lane's clips put in this order (the same clips); the active clip stays active.
    void ArrangeDolmets(const std::vector<Dolmet*>& order);
    int32 CountDolmets() const { return int32(dolmets.size()); }
    Dolmet* DolmetAt(int32 index) const;
    Dolmet* ActiveDolmet() const;
    int32 FindDolmetID(float time) const;
    Dolmet* FindDolmet(float time) const;
    void ActivateDolmet(long index);
    // Ascending start time; the order of equal start times is unspecified.
    static int CompareDolmets(const Dolmet* a, const Dolmet* b);

    // --- Timeline ------------------------------------------------------------------------
    void SetRange(float start, float end);
    // Live range update while a range is dragged: inverts only the strips that change.
    void AdjustRange(float start, float end);
    void AdjustSampleStart(float delta);
    void AdjustSampleStart(long index, float delta);
    void SetPixelsPerSec(float pps);
    void SetStartAndVisible(float start, float visible);
    float GetSampleStart() const; // the earliest clip start, never above 0
    float GetSampleEnd() const;   // the latest clip end, never below 0
    float TimeToCoord(float t) const;
    float CoordToTime(float x) const;
    float CoordsToTime(float dx) const;

    float StartTime() const { return start_time; }
    float VisibleTime() const { return visible_time; }
    float RangeStart() const { return range_start; }
    float RangeEnd() const { return range_end; }
    float LaneWidth() const { return width; }
    float PlayX() const { return play_x; }
    float CursorX() const { return cursor_x; }
    rgb_color BackColor() const { return back_color; }

    // --- Cursor lines --------------------------------------------------------------------
    void ShowPlayTime(float t);
    void ShowPlayCoord(float x); // -1 hides the play cursor line
    void ShowCursorPos(float x); // -1 hides the mouse cursor line

    // --- Playback (Init… on the window thread; FillDACBuffer, StopPlaying also on the
    // sound player's thread) ------------------------------------------------------------
    void StopPlaying();
    void InitPlayAll();
    void InitPlayDisplay();
    void InitPlayRange();
    void InitPlayFrom(float time);
    // Plays the stretch of the timeline from `from` to `to` over and over (Dolmet::InitPlayLoop)
    // until stopped: FillDACBuffer never ends it, and the play position wraps with it.
    void InitPlayLoop(float from, float to);
    // Prepares the clips to be played into output at out_rate.
    int32 InitPlayBuffers(uint32 out_rate = kDefaultOutRate,
                          StreamFeed feed = StreamFeed::kThread);
    // Mixes every clip into buffer; the largest frame count any clip covered, or -1 when none
    // delivered anything (the track has ended). Reports the play position in real-time mode.
    int32 FillDACBuffer(float* buffer, unsigned long frames, unsigned long rate, bool real_time);
    int32 SetFilter(filter_init_func init, filter_process_func process);
    // Applies the filter set with SetFilter to every clip (each on its own thread); the number
    // of clips whose run started (each reports MSG_FILTER_DONE to the window when it ends).
    int32 StartApplyFilter();
    // A clip of a file that has changed reads it again: the samples it holds in memory, or
    // (streamed) its picture. The window's clips are not playing.
    void ReloadClip(Dolmet* clip);

    // --- DolmetLane ----------------------------------------------------------------------
    // The window the lane is attached to; any thread. Cleared before the window lets go of
    // the lane, so that a loader finishing during the window's destruction finds no window.
    BLooper* LaneLooper() const override { return looper.load(std::memory_order_acquire); }
    BHandler* LaneTarget() const override;
    BRect LaneBounds() const override { return Bounds(); }
    float LaneRangeStart() const override { return range_start; }
    void InvalidateStrip(int32 left, int32 right) override;
    void LoadProgressed(Dolmet* clip) override;
    void FileLoaded(Dolmet* clip, BMessage* info) override;

private:
    std::vector<Dolmet*> JoinSharedFileSpans();
    void PostToTrack(BMessage* message);
    void PostToSelf(BMessage* message);
    void PostToWindow(BMessage* message);
    // Redraws the strip of every loading clip that has been reduced so far.
    void DrawLoadProgress();
    // The area of the lane on the screen (within its ancestors, its window and the screen),
    // in lane coordinates; invalid when none of it shows.
    BRect ShownBounds() const;
    // Sets every clip's load_first: the clips on the screen load before the others.
    void MarkShownClips();
    // Inverts columns left … right over the lane's height; nothing when right < left.
    void InvertStrip(float left, float right);
    // Inverts the cursor line at column *column (when shown) and moves it to x.
    void MoveLine(float* column, float x);
    // The trimmed clip's edge follows the pointer, now at column x.
    void TrimTo(float x);

    std::vector<Dolmet*> dolmets;
    mutable std::mutex dolmets_lock; // see the file comment
    std::atomic<BLooper*> looper{nullptr};
    // A load-progress redraw is queued: loaders post one message for all of them.
    std::atomic<bool> progress_posted{false};
    PeakPictures pictures = PeakPictures::kBuilt;
    int32 active_index = -1;
    float width;
    float height;
    float start_time = 0;
    float visible_time = 1;
    float end_time = 1;
    float range_start = -1;
    float range_end = -1;
    float range_start_x = -1;
    float range_end_x = -1;
    // Written by the playback thread and by the Init… operations on the window thread.
    std::atomic<float> play_time{0};
    std::atomic<float> posted_time{0};
    // The loop being played (InitPlayLoop): its stretch of the timeline, its length in output
    // frames (0: no loop; StopPlaying clears it on any thread) and the playing thread's place
    // in it.
    bool looping = false;
    float loop_from = 0;
    float loop_to = 0;
    std::atomic<int64> loop_frames{0};
    int64 loop_at = 0;
    float play_x = -1;
    float cursor_x = -1;
    rgb_color back_color = {180, 180, 180, 0};

    // The mouse gesture under way.
    uint32 buttons = 0;
    int32 drag_index = -1;
    float drag_delta = 0;
    float sel_start = 0;
    float sel_end = 0;
    float down_x = 0;
    float last_x = 0;
    float mouse_x = 0;
    bool moved = false;
    // A primary press on a clip's outer kTrimEdge columns trims that edge instead of moving
    // the clip; the clip's region and start as they were at the press.
    enum class TrimEdge { kNone, kLeft, kRight };
    static constexpr int32 kTrimEdge = 4;
    TrimEdge trim = TrimEdge::kNone;
    int64 trim_first = 0;
    int64 trim_frames = 0;
    float trim_start = 0;
};
