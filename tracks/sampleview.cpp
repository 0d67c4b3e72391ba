/*
 * Keeps the clips of one track lane in a list, draws them over the view window, turns mouse
 * gestures into edits and sums up playback progress for the track. The mouse handlers mostly do
 * not edit directly: they post clip moves and activation to the lane itself, range changes to the
 * parent track and finished edits to the window. Playback needs one of the InitPlay methods that
 * set a position, then InitPlayBuffers, then repeated FillDACBuffer calls. Since those calls may
 * come from another thread, the list is changed under dolmets_lock. The range, play line and
 * cursor line are drawn by inverting pixels, so the stored columns must match what is on screen.
 */
#include "tracks/sampleview.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/app/Message.h"
#include "platform/interface/Screen.h"
#include "platform/interface/Window.h"
#include "tracks/trackview.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr float kPositionReportPeriod = 0.03f; // seconds of played audio between reports
constexpr int kRealTimeLockAttempts = 64;      // spins on a busy list before giving up
constexpr long double kColumnNudge = 1e-3L;    // pixels
// Posted by the loaders to the lane itself: redraw what they have reduced so far.
constexpr uint32 kMsgLoadProgress = DOLMETS_FOURCC('l', 'p', 'r', 'g');

} // namespace

SampleView::SampleView(BRect frame)
    : BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS), width(frame.Width() + 1),
      height(frame.Height() + 1)
{
    dolmets.reserve(10);
    // A transparent view colour stops the system from erasing the update area first; Draw fills it
    // with back_color itself, which avoids flicker.
    SetViewColor(B_TRANSPARENT_COLOR);
    SetLowColor(back_color);
    SetFont(be_plain_font);
    SetFontSize(10);
}

SampleView::~SampleView()
{
    std::vector<Dolmet*> clips;
    {
        // The list is emptied under the lock and the clips are deleted after it is released, so a
        // thread walking the list finds it empty, and deletion does not hold a lock that
        // FileLoaded also takes.
        std::lock_guard<std::mutex> guard(dolmets_lock);
        clips.swap(dolmets);
    }
    for (Dolmet* clip : clips)
        delete clip;
}

void SampleView::AttachedToWindow()
{
    BView::AttachedToWindow();
    looper.store(Window(), std::memory_order_release);
}

void SampleView::DetachedFromWindow()
{
    // Cleared before the base class detaches, the reverse of the order in AttachedToWindow, so the
    // stored window is set only while the lane is attached.
    looper.store(nullptr, std::memory_order_release);
    BView::DetachedFromWindow();
}

// --- Posting (also from the loader and playback threads) -------------------------------------

void SampleView::PostToTrack(BMessage* message)
{
    // Without a window the message is dropped silently; callers get no error.
    if (BLooper* window = LaneLooper())
        window->PostMessage(message, Parent());
}

void SampleView::PostToSelf(BMessage* message)
{
    if (BLooper* window = LaneLooper())
        window->PostMessage(message, this);
}

void SampleView::PostToWindow(BMessage* message)
{
    if (BLooper* window = LaneLooper())
        window->PostMessage(message);
}

BHandler* SampleView::LaneTarget() const
{
    return Parent();
}

// --- Clips -----------------------------------------------------------------------------------

Dolmet* SampleView::AddDolmet(float time, BEntry* entry)
{
    return NewDolmet(time, entry);
}

Dolmet* SampleView::AddDolmetAtPos(float x, BEntry* entry)
{
    // An x of -1 is not a column but the request to append, so it is passed on unconverted for
    // NewDolmet to resolve.
    return NewDolmet(x == -1 ? -1 : CoordToTime(x), entry);
}

Dolmet* SampleView::AddDolmetAtPos(float x, int8* data, long bytes, long frame_count,
                                   unsigned char bytes_per_sample, unsigned char channel_count,
                                   long frame_rate)
{
    Dolmet* clip = NewDolmet(x == -1 ? -1 : CoordToTime(x), nullptr);
    clip->SetBuffer(data, bytes, frame_count);
    clip->SetSampleInfo(static_cast<signed char>(bytes_per_sample),
                        static_cast<signed char>(channel_count), frame_rate);
    // NewDolmet placed the clip in the view before it had a buffer or a sample format, so its
    // visible values are worked out again now that its length can be known.
    clip->CalcVisibleVars();
    // Nothing else redraws a clip that no loader reports.
    Invalidate(clip->GetRect());
    return clip;
}

Dolmet* SampleView::NewDolmet(float time, BEntry* entry)
{
    // A time of -1 appends: one second after the end of the last clip in the list, or at 0 in an
    // empty lane. With the last clip ending at 4.5 the new one starts at 5.5.
    if (time == -1)
        time = dolmets.empty() ? 0 : dolmets.back()->end + 1;
    auto* clip = new Dolmet(time, entry, this);
    {
        std::lock_guard<std::mutex> guard(dolmets_lock);
        dolmets.push_back(clip);
    }
    clip->SetStartAndVisible(start_time, visible_time, width / visible_time);
    if (entry != nullptr) {
        // The header is read before FileLoaded sorts the list and invalidates the clip's
        // rectangle. The samples themselves are fetched later by StartLoadFile, and only if
        // pictures are wanted or the clip stays in memory.
        clip->ReadFileHeader();
        FileLoaded(clip, nullptr);
        // Sets load_first before the loader is started, so the flag is already right when the
        // loader begins.
        MarkShownClips();
        if (pictures == PeakPictures::kBuilt || clip->StaysInMemory())
            clip->StartLoadFile();
    }
    return clip;
}

Dolmet* SampleView::AddClip(const ClipSource& source, float time, int64 first_frame, int64 frame_count)
{
    if (time == -1)
        time = dolmets.empty() ? 0 : dolmets.back()->end + 1;
    auto* clip = new Dolmet(time, source, this);
    // The region is set while the clip is not yet in the list, so a thread walking the list cannot
    // meet it without its region.
    clip->SetRegion(first_frame, frame_count);
    {
        std::lock_guard<std::mutex> guard(dolmets_lock);
        dolmets.push_back(clip);
    }
    clip->SetStartAndVisible(start_time, visible_time, width / visible_time);
    clip->CalcVisibleVars();
    FileLoaded(clip, nullptr);
    // A clip whose entry is not initialised has no file to read, so no loader is started for it.
    if (clip->entry.InitCheck() == B_OK && (pictures == PeakPictures::kBuilt || clip->StaysInMemory()))
        clip->StartLoadFile();
    return clip;
}

bool SampleView::RemoveDolmet(long index)
{
    if (index < 0 || index >= long(dolmets.size()))
        return false;
    Dolmet* clip;
    {
        std::lock_guard<std::mutex> guard(dolmets_lock);
        // FillDACBuffer holds this lock while it uses the clips. Once the clip is out of the list,
        // that method can no longer reach it, and it can be deleted after the lock is released.
        clip = dolmets[size_t(index)];
        dolmets.erase(dolmets.begin() + index);
    }
    // Keep the active index on the clip it named.
    if (active_index == index)
        active_index = -1;
    else if (active_index > index)
        --active_index;
    delete clip;
    Invalidate();
    return true;
}

bool SampleView::RemoveDolmet(Dolmet* clip)
{
    // The clip is looked up by address; one that is not in this lane gives false and is left
    // undeleted.
    const auto it = std::find(dolmets.begin(), dolmets.end(), clip);
    if (it == dolmets.end())
        return false;
    return RemoveDolmet(long(it - dolmets.begin()));
}

void SampleView::ArrangeDolmets(const std::vector<Dolmet*>& order)
{
    if (order == dolmets)
        return;
    // The active clip is remembered by pointer because its index may change with the new order. If
    // it is not in that order, the lane has no active clip afterwards. Nothing is deleted here:
    // clips left out of the order merely leave the list.
    const Dolmet* active = ActiveDolmet();
    {
        std::lock_guard<std::mutex> guard(dolmets_lock);
        dolmets = order;
    }
    const auto found = std::find(dolmets.begin(), dolmets.end(), active);
    active_index = active != nullptr && found != dolmets.end() ? int32(found - dolmets.begin()) : -1;
    Invalidate();
}

Dolmet* SampleView::DolmetAt(int32 index) const
{
    // An index of -1 means no clip and gives nullptr here, so ActiveDolmet and FindDolmet can pass
    // on an index without checking it.
    if (index < 0 || index >= int32(dolmets.size()))
        return nullptr;
    return dolmets[size_t(index)];
}

Dolmet* SampleView::ActiveDolmet() const
{
    return DolmetAt(active_index);
}

int32 SampleView::FindDolmetID(float time) const
{
    for (size_t i = 0; i < dolmets.size(); ++i) {
        const Dolmet* clip = dolmets[i];
        // Both ends count as inside, and the first match in the list wins. With clips from 0 to 2
        // and from 2 to 5, time 2 finds the first one.
        if (clip->start <= time && time <= clip->end)
            return int32(i);
    }
    return -1;
}

Dolmet* SampleView::FindDolmet(float time) const
{
    return DolmetAt(FindDolmetID(time));
}

int SampleView::CompareDolmets(const Dolmet* a, const Dolmet* b)
{
    if (a->start < b->start)
        return -1;
    if (a->start > b->start)
        return 1;
    return 0;
}

void SampleView::FileLoaded(Dolmet* clip, BMessage* info)
{
    const auto sort = [this] {
        std::lock_guard<std::mutex> guard(dolmets_lock);
        // The stable sort keeps clips with the same start in the order they had, so sorting again
        // does not swap them.
        std::stable_sort(dolmets.begin(), dolmets.end(),
                         [](const Dolmet* a, const Dolmet* b) { return CompareDolmets(a, b) < 0; });
    };
    BLooper* window = LaneLooper();
    if (window == nullptr) {
        sort(); // a lane outside any window: nothing to redraw, nobody to tell
        return;
    }
    // The loader thread gives up here while the window is deleting this clip.
    if (!clip->LockLane())
        return;
    // Sorting waits until the window is locked, because the window thread reads the list without
    // dolmets_lock; the mutex inside the sort covers the playback side.
    sort();
    Invalidate(clip->GetRect());
    // Posted under the window's lock: once it is let go, the window may take the track out
    // and delete it.
    BMessage loaded(MSG_DOLMET_LOADED);
    window->PostMessage(&loaded);
    if (info != nullptr)
        window->PostMessage(info, Parent());
    window->Unlock();
}

void SampleView::ActivateDolmet(long index)
{
    // For -1 a single message says that nothing is active, and the loop below then clears the flag
    // of each clip, since no index matches.
    if (index == -1) {
        BMessage none(MSG_DOLMET_ACTIVATED);
        none.AddBool(kFieldActive, false);
        PostToWindow(&none);
    }
    active_index = int32(index);
    for (size_t i = 0; i < dolmets.size(); ++i) {
        Dolmet* clip = dolmets[i];
        if (long(i) == index) {
            clip->active = true;
            BMessage activated(MSG_DOLMET_ACTIVATED);
            activated.AddFloat(kFieldTime, clip->duration);
            activated.AddBool(kFieldActive, true);
            // The field is true when the clip has no samples in memory.
            activated.AddBool(kFieldFromFile, clip->samples.load() == nullptr);
            PostToWindow(&activated);
        } else {
            clip->active = false;
        }
    }
    Invalidate();
}

// --- Timeline --------------------------------------------------------------------------------

float SampleView::TimeToCoord(float t) const
{
    // A column's own time, once stored as a float, can map a hair short of the column; the
    // nudge of a thousandth of a pixel away from zero keeps such times on their column.
    const long double column =
        (static_cast<long double>(t) - start_time) / visible_time * static_cast<long double>(width);
    // With 800 columns showing 10 seconds from 0, time 1.25 falls on column 100. A stored time
    // that works out as 99.9995 becomes 100.0005 with the nudge and is cut to 100 instead of 99.
    return float(std::trunc(column < 0 ? column - kColumnNudge : column + kColumnNudge));
}

float SampleView::CoordToTime(float x) const
{
    return x / width * visible_time + start_time;
}

float SampleView::CoordsToTime(float dx) const
{
    // Converts a distance, not a position, so start_time is left out: with 800 columns for 10
    // seconds, 80 columns are 1 second wherever the view begins.
    return dx / width * visible_time;
}

void SampleView::SetRange(float start, float end)
{
    range_start = start;
    range_end = end;
    for (Dolmet* clip : dolmets)
        clip->SetRange(start, end);
}

void SampleView::InvertStrip(float left, float right)
{
    // Written as a negated comparison so that NaN is rejected along with empty strips. An empty
    // range gives a right column one less than the left and so inverts nothing.
    if (!(right >= left))
        return;
    InvertRect(BRect(left, 0, right, Bounds().bottom));
}

void SampleView::AdjustRange(float start, float end)
{
    const float new_x1 = TimeToCoord(start);
    // The end time belongs to the first column after the range, so the last highlighted column is
    // one less: a range over columns 100 to 199 ends at the time of column 200.
    const float new_x2 = TimeToCoord(end) - 1;
    // A column of -1 means that nothing is highlighted, so the whole new strip is inverted instead
    // of the difference to an old one.
    if (range_start_x == -1 || range_end_x == -1) {
        InvertStrip(new_x1, new_x2);
    } else {
        // Inverting twice restores the pixels, so only the columns between the old and new edges
        // are touched. This also works for separate ranges: going from 10-20 to 30-40 inverts
        // 10-29 and then 21-40, which clears 10-20, leaves 21-29 as they were and highlights
        // 30-40.
        if (new_x1 < range_start_x)
            InvertStrip(new_x1, range_start_x - 1);
        else if (new_x1 > range_start_x)
            InvertStrip(range_start_x, new_x1 - 1);
        if (new_x2 < range_end_x)
            InvertStrip(new_x2 + 1, range_end_x);
        else if (new_x2 > range_end_x)
            InvertStrip(range_end_x + 1, new_x2);
    }
    // These columns record what is on screen now; the next call works out its difference from
    // them, so they must be updated together with the inversion.
    range_start_x = new_x1;
    range_end_x = new_x2;
    range_start = start;
    range_end = end;
}

void SampleView::AdjustSampleStart(float delta)
{
    for (Dolmet* clip : dolmets)
        clip->AdjustSampleStart(delta);
    Invalidate();
}

void SampleView::AdjustSampleStart(long index, float delta)
{
    // A press beside the clips posts a move with index -1, which ends here without effect.
    Dolmet* clip = index < 0 ? nullptr : DolmetAt(int32(index));
    if (clip == nullptr)
        return;
    BLooper* window = Window();
    if (window != nullptr && !window->Lock())
        return;
    // The old and new rectangles are redrawn together, so the place the clip has left is cleared
    // as well.
    const BRect before = clip->GetRect();
    clip->AdjustSampleStart(delta);
    Invalidate(before | clip->GetRect());
    if (window != nullptr)
        window->Unlock();
}

void SampleView::SetPixelsPerSec(float pps)
{
    for (Dolmet* clip : dolmets)
        clip->SetPixelsPerSec(pps);
}

void SampleView::SetStartAndVisible(float start, float visible)
{
    // An unchanged view returns at once, which spares the clips a recalculation and the lane a
    // full redraw.
    if (start == start_time && visible == visible_time)
        return;
    start_time = start;
    visible_time = visible;
    end_time = start + visible;
    for (Dolmet* clip : dolmets)
        clip->SetStartAndVisible(start, visible, width / visible_time);
    MarkShownClips();
    Invalidate();
}

float SampleView::GetSampleStart() const
{
    // Starting from 0 means the result is never positive: clips at -2 and 3 give -2, clips at 3
    // and 5 give 0. GetSampleEnd likewise gives at least 0.
    float earliest = 0;
    for (const Dolmet* clip : dolmets)
        earliest = std::min(earliest, clip->start);
    return earliest;
}

float SampleView::GetSampleEnd() const
{
    float latest = 0;
    for (const Dolmet* clip : dolmets)
        latest = std::max(latest, clip->end);
    return latest;
}

void SampleView::FrameResized(float new_width, float new_height)
{
    // The view reports its width as right minus left, one less than its number of columns: 799
    // stands for 800 columns. The same holds for the height.
    width = new_width + 1;
    height = new_height + 1;
    SetPixelsPerSec(width / visible_time);
    MarkShownClips();
    Invalidate();
}

void SampleView::InvalidateStrip(int32 left, int32 right)
{
    const BRect bounds = Bounds();
    Invalidate(BRect(float(left), bounds.top, float(right), bounds.bottom));
}

// The loader thread: one message stands for every progress report until the window thread
// has handled it, so a window redraws a lane's loading clips at most once per message round.
// Nothing is drawn in a window whose loop does not run (the message waits in its queue).
void SampleView::LoadProgressed(Dolmet*)
{
    BLooper* window = LaneLooper();
    if (window == nullptr || progress_posted.exchange(true))
        return;
    BMessage progress(kMsgLoadProgress);
    // If posting fails, no message will arrive to clear the flag, and leaving it set would
    // suppress the lane's later progress reports.
    if (window->PostMessage(&progress, this) != B_OK)
        progress_posted = false;
}

BRect SampleView::ShownBounds() const
{
    const BWindow* window = Window();
    // The default rectangle is invalid and intersects nothing, so in a lane without a window
    // MarkShownClips marks no clip as shown.
    if (window == nullptr)
        return BRect();
    // The lane's bounds are cut down by those of each ancestor view, then by the window and the
    // screen. Screen coordinates are the common ground for this; the result is converted back to
    // the lane's own.
    BRect part = ConvertToScreen(Bounds());
    for (const BView* view = Parent(); view != nullptr; view = view->Parent())
        part = part & view->ConvertToScreen(view->Bounds());
    return ConvertFromScreen(part & window->Frame() & BScreen().Frame());
}

void SampleView::MarkShownClips()
{
    const BRect shown = ShownBounds();
    for (Dolmet* clip : dolmets) {
        BRect rect = clip->GetRect();
        rect.right = std::max(rect.right, rect.left); // a clip narrower than a column
        clip->load_first.store(shown.Intersects(rect), std::memory_order_relaxed);
    }
}

void SampleView::DrawLoadProgress()
{
    // Cleared before the progress values are read, so a loader that advances during the loop can
    // post a new message and its progress is not lost.
    progress_posted = false;
    for (const Dolmet* clip : dolmets) {
        const float progress = clip->load_progress.load();
        // Redraws the part loaded so far: a clip at column 100, 200 columns wide, with progress
        // 0.25 gives columns 100 to 149.
        if (progress > 0)
            InvalidateStrip(clip->x, clip->x + int32(float(clip->width_px) * progress) - 1);
    }
}

// --- Playback --------------------------------------------------------------------------------

void SampleView::StopPlaying()
{
    loop_frames.store(0); // a stopped loop ends like any playback: the track has nothing left
    // FillDACBuffer holds this lock across its clips, so a buffer being filled is finished before
    // the clips are stopped.
    std::lock_guard<std::mutex> guard(dolmets_lock);
    for (Dolmet* clip : dolmets)
        clip->StopPlaying();
}

void SampleView::InitPlayAll()
{
    // Undoes an earlier InitPlayLoop; InitPlayBuffers reads this flag to decide whether the
    // playback repeats.
    looping = false;
    play_time.store(0);
    for (Dolmet* clip : dolmets)
        clip->InitPlayAll();
}

void SampleView::InitPlayDisplay()
{
    looping = false;
    play_time.store(start_time);
    for (Dolmet* clip : dolmets)
        clip->InitPlayDisplay();
}

void SampleView::InitPlayRange()
{
    looping = false;
    play_time.store(range_start);
    for (Dolmet* clip : dolmets)
        clip->InitPlayRange();
}

void SampleView::InitPlayFrom(float time)
{
    looping = false;
    play_time.store(time);
    for (Dolmet* clip : dolmets)
        clip->InitPlayFrom(time);
}

void SampleView::InitPlayLoop(float from, float to)
{
    // The stretch is kept in seconds here, because its length in frames depends on the output
    // rate, which arrives with InitPlayBuffers.
    looping = true;
    loop_from = from;
    loop_to = to;
    play_time.store(from);
    for (Dolmet* clip : dolmets)
        clip->InitPlayLoop(from, to);
}

int32 SampleView::InitPlayBuffers(uint32 out_rate, StreamFeed feed)
{
    loop_frames.store(looping ? loop_output_frames(loop_from, loop_to, out_rate) : 0);
    loop_at = 0;
    // Starting from the play position means the first report is sent once more than
    // kPositionReportPeriod has been played.
    posted_time.store(play_time.load());
    for (Dolmet* clip : dolmets)
        clip->InitPlayBuffers(out_rate, feed);
    return 0;
}

int32 SampleView::FillDACBuffer(float* buffer, unsigned long frames, unsigned long rate,
                                bool real_time)
{
    std::unique_lock<std::mutex> guard(dolmets_lock, std::defer_lock);
    // Real-time playback must not block behind a thread that is changing the list, so it tries a
    // limited number of times. Other callers can wait for the lock and miss no buffer.
    if (real_time) {
        for (int attempt = 0; attempt < kRealTimeLockAttempts && !guard.owns_lock(); ++attempt)
            guard.try_lock();
        if (!guard.owns_lock()) {
            count_late_delivery();
            // The answer is 0 and not -1, because -1 would tell the caller that playback has
            // ended.
            return 0; // the list is being changed: silence for this buffer
        }
    } else {
        guard.lock();
    }
    // Stays -1 if no clip delivers anything, which marks the end of playback; otherwise the
    // largest answer of the clips counts.
    int32 best = -1;
    for (Dolmet* clip : dolmets)
        best = std::max(best, clip->FillDACBuffer(buffer, frames, rate, real_time));
    guard.unlock();

    if (const int64 length = loop_frames.load(); length > 0 && rate > 0) {
        // A loop goes on until it is stopped, in silence where no clip has sound; the play
        // position runs through the stretch again and again.
        if (best < 0)
            best = int32(std::min<unsigned long>(frames, INT32_MAX));
        // The position wraps within the stretch: at frame 900 of 1000, another 256 frames lead to
        // frame 156.
        loop_at = (loop_at + best) % length;
        const float now = loop_from + float(double(loop_at) / rate);
        play_time.store(now);
        // The absolute difference is needed because the position jumps back when the loop wraps; a
        // signed difference would be negative then and hold back reports.
        if (real_time && std::fabs(now - posted_time.load()) > kPositionReportPeriod) {
            BMessage position(MSG_PLAY_POSITION);
            position.AddFloat(kFieldTime, now);
            PostToTrack(&position);
            posted_time.store(now);
        }
        return best;
    }
    if (best == -1) {
        BMessage ended(MSG_PLAY_POSITION);
        // A time of -1 in place of a position tells the track that playback has ended.
        ended.AddFloat(kFieldTime, -1);
        PostToTrack(&ended);
        return -1;
    }
    // Without a rate the frames cannot be turned into time, and the division below must not run
    // with 0.
    if (rate == 0)
        return best;
    const float now = play_time.load() + float(best) / float(rate);
    play_time.store(now);
    // Limits the message traffic: 512 frames at 48000 per second last about 0.0107 seconds, so a
    // report goes out with every third buffer.
    if (real_time && now - posted_time.load() > kPositionReportPeriod) {
        BMessage position(MSG_PLAY_POSITION);
        position.AddFloat(kFieldTime, now);
        PostToTrack(&position);
        posted_time.store(now);
    }
    return best;
}

int32 SampleView::SetFilter(filter_init_func init, filter_process_func process)
{
    for (Dolmet* clip : dolmets)
        clip->SetFilter(init, process);
    return 0;
}

int32 SampleView::StartApplyFilter()
{
    // Must come before the loop, as it widens the spans of the clips that stand for a run. The
    // spans have to be prepared beforehand by an InitPlay method, since play_left is read from the
    // clips.
    const std::vector<Dolmet*> joined = JoinSharedFileSpans();
    int32 started = 0;
    for (Dolmet* clip : dolmets) {
        if (std::find(joined.begin(), joined.end(), clip) != joined.end())
            clip->StopPlaying(); // its span is in another clip's run
        else if (clip->StartApplyFilter() == 0)
            started++;
    }
    return started;
}

void SampleView::ReloadClip(Dolmet* clip)
{
    if (clip->Loading())
        return; // the loader reads the file as it is now
    // Samples held in memory are refreshed in place and need just a redraw. A clip without them
    // has its pictures built anew by the loader, provided the lane shows pictures.
    if (clip->ReloadSamples()) {
        Invalidate(clip->GetRect());
    } else if (clip->samples.load() == nullptr && pictures == PeakPictures::kBuilt) {
        clip->peak_count = 0;
        clip->StartLoadFile();
    }
}

// Clips of one file whose prepared spans overlap or touch make one run over the spans
// together, given to the first of them: a frame filtered twice would be changed twice, and
// the halves of a split clip are filtered as the clip was. The clips left without a span of their own.
std::vector<Dolmet*> SampleView::JoinSharedFileSpans()
{
    struct Span {
        entry_ref file;
        int64 first, count;
        Dolmet* clip;
    };
    std::vector<Span> spans;
    for (Dolmet* clip : dolmets) {
        Span span{{}, clip->PlayFirstFrame(), clip->play_left, clip};
        // Clips with nothing prepared, or without a file reference, are not joined with others;
        // StartApplyFilter still handles them one by one.
        if (span.count > 0 && clip->entry.GetRef(&span.file) == B_OK)
            spans.push_back(span);
    }
    // Ordering by file and then by first frame puts spans that can be joined next to each other,
    // so one pass finds the runs.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.file != b.file ? a.file < b.file : a.first < b.first;
    });
    std::vector<Dolmet*> joined;
    for (size_t i = 0; i < spans.size();) {
        Span run = spans[i];
        size_t next = i + 1;
        for (; next < spans.size() && spans[next].file == run.file &&
               spans[next].first <= run.first + run.count;
             next++) {
            // The maximum covers a span lying inside the run: 0-99 joined with 20-49 keeps 100
            // frames, while 0-99 joined with 100-149 grows to 150. A span starting at 101 would
            // begin a new run.
            run.count = std::max(run.count, spans[next].first + spans[next].count - run.first);
            joined.push_back(spans[next].clip);
        }
        if (next > i + 1)
            run.clip->SetPlaySpan(run.first, run.count);
        i = next;
    }
    return joined;
}

// --- Drawing ---------------------------------------------------------------------------------

void SampleView::Draw(BRect update)
{
    // The conversions from time to column divide by visible_time, so nothing is drawn while it is
    // 0.
    if (visible_time == 0)
        return;
    // Scrolling and moving tracks change what shows; each change redraws the lane.
    MarkShownClips();
    SetDrawingMode(B_OP_COPY);
    SetHighColor(back_color);
    FillRect(update);
    for (Dolmet* clip : dolmets)
        clip->Draw(this, update);

    if (range_start == -1 || range_end == -1) {
        range_start_x = range_end_x = -1;
    } else {
        // The columns are set for the whole range even if the update area shows a part of it,
        // because AdjustRange later relies on them for the full lane.
        range_start_x = TimeToCoord(range_start);
        range_end_x = TimeToCoord(range_end) - 1;
        // A range of one column is highlighted here as AdjustRange highlights it.
        if (range_end_x >= range_start_x && update.left <= range_end_x &&
            update.right >= range_start_x)
            InvertRect(BRect(std::max(update.left, range_start_x), update.top,
                             std::min(update.right, range_end_x), update.bottom));
    }
    const float bottom = Bounds().bottom;
    // The background fill has wiped the lines in the update area, so they are inverted back in at
    // their stored columns. Without this, the next MoveLine would draw a line where it means to
    // erase one.
    if (update.left <= play_x && play_x <= update.right)
        InvertRect(BRect(play_x, 0, play_x, bottom));
    if (update.left <= cursor_x && cursor_x <= update.right)
        InvertRect(BRect(cursor_x, 0, cursor_x, bottom));
    SetDrawingMode(B_OP_COPY);
}

void SampleView::MoveLine(float* column, float x)
{
    if (x == *column)
        return;
    SetPenSize(1);
    if (*column >= 0) {
        // The second inversion at the same column removes the line. The column then stays at -1,
        // meaning hidden, unless the new x lies inside the lane.
        InvertRect(BRect(*column, 0, *column, height - 1));
        *column = -1;
    }
    if (x >= 0 && x < width) {
        *column = x;
        InvertRect(BRect(x, 0, x, height - 1));
    }
}

void SampleView::ShowPlayTime(float t)
{
    ShowPlayCoord(TimeToCoord(t));
}

void SampleView::ShowPlayCoord(float x)
{
    MoveLine(&play_x, x);
}

void SampleView::ShowCursorPos(float x)
{
    MoveLine(&cursor_x, x);
}

// --- Mouse and messages ----------------------------------------------------------------------

void SampleView::MouseDown(BPoint where)
{
    const float x = where.x;
    int32 pressed = 0;
    // The buttons are read from the message being handled; without one they count as 0 and neither
    // drag begins.
    if (Window() != nullptr && Window()->CurrentMessage() != nullptr)
        Window()->CurrentMessage()->FindInt32("buttons", &pressed);
    buttons = uint32(pressed);

    BMessage clicked(MSG_LANE_CLICKED);
    PostToTrack(&clicked);

    if (buttons & B_SECONDARY_MOUSE_BUTTON) {
        // Inverts the old highlight away before its columns are forgotten, so that the next
        // AdjustRange can start from an unmarked lane.
        if (range_end_x >= range_start_x && range_start_x <= width && range_end_x >= 0)
            InvertStrip(range_start_x, range_end_x);
        range_start = range_end = range_start_x = range_end_x = -1;

        drag_index = FindDolmetID(CoordToTime(x));
        BMessage activate(MSG_ACTIVATE_DOLMET);
        activate.AddInt32(kFieldId, drag_index);
        PostToSelf(&activate);

        down_x = last_x = x;
        sel_start = sel_end = CoordToTime(x);
        moved = false;
        BMessage adjust(MSG_ADJUST_RANGE);
        adjust.AddFloat(kFieldStart, sel_start);
        adjust.AddFloat(kFieldEnd, sel_end);
        PostToTrack(&adjust);
    } else if (buttons & B_PRIMARY_MOUSE_BUTTON) {
        down_x = last_x = x;
        drag_index = FindDolmetID(CoordToTime(x));
        BMessage activate(MSG_ACTIVATE_DOLMET);
        activate.AddInt32(kFieldId, drag_index);
        PostToSelf(&activate);

        trim = TrimEdge::kNone;
        // Trimming needs a clip at least three edge widths wide, which leaves a middle part of at
        // least one edge width for moving it. Narrower clips can only be moved.
        if (const Dolmet* clip = DolmetAt(drag_index); clip != nullptr && clip->width_px >= 3 * kTrimEdge) {
            if (x < float(clip->x + kTrimEdge))
                trim = TrimEdge::kLeft;
            else if (x >= float(clip->x + clip->width_px - kTrimEdge))
                trim = TrimEdge::kRight;
            // The region and start at the press are kept, and TrimTo works from them and not from
            // the last step, so rounding does not add up and dragging back restores the clip.
            trim_first = clip->RegionFirst();
            trim_frames = clip->RegionFrames();
            trim_start = clip->start;
        }
        drag_delta = 0;
        BMessage move(MSG_MOVE_DOLMET);
        move.AddFloat(kFieldDelta, 0);
        move.AddInt32(kFieldId, drag_index);
        PostToSelf(&move);
    }
    // Keeps pointer events coming to this view until the release, even outside it; MouseUp depends
    // on that to notice a clip dropped over another track.
    SetMouseEventMask(B_POINTER_EVENTS | B_KEYBOARD_EVENTS, B_NO_POINTER_HISTORY);
    ShowCursorPos(-1);
}

void SampleView::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    const float x = where.x;
    if (buttons == B_SECONDARY_MOUSE_BUTTON) {
        mouse_x = x;
        if (x != last_x) {
            moved = true;
            const float lo = std::min(down_x, x);
            const float hi = std::max(down_x, x);
            sel_start = CoordToTime(lo);
            // The column under the pointer belongs to the selection, so the end is the time of the
            // next one. Pressing at 120 and dragging left to 100 selects columns 100 to 120.
            sel_end = CoordToTime(hi + 1);
            BMessage adjust(MSG_ADJUST_RANGE);
            adjust.AddFloat(kFieldStart, sel_start);
            adjust.AddFloat(kFieldEnd, sel_end);
            PostToTrack(&adjust);
        }
        last_x = mouse_x;
    } else if (buttons == B_PRIMARY_MOUSE_BUTTON && trim != TrimEdge::kNone) {
        mouse_x = x;
        if (x != last_x)
            TrimTo(x);
        last_x = mouse_x;
    } else if (buttons == B_PRIMARY_MOUSE_BUTTON) {
        mouse_x = x;
        if (x != last_x) {
            // A move is sent as the step since the last event, and the steps add up on the clip;
            // trimming instead measures from the press.
            drag_delta = CoordsToTime(x - last_x);
            BMessage move(MSG_MOVE_DOLMET);
            move.AddFloat(kFieldDelta, drag_delta);
            move.AddInt32(kFieldId, drag_index);
            PostToSelf(&move);
        }
        last_x = mouse_x;
    } else {
        auto* track = dynamic_cast<TrackView*>(Parent());
        if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
            if (track != nullptr)
                track->PrintCursorPos(-1);
            ShowCursorPos(-1);
        } else {
            if (track != nullptr)
                track->PrintCursorPos(CoordToTime(x));
            ShowCursorPos(x);
        }
    }
}

void SampleView::MouseUp(BPoint where)
{
    if (buttons == B_SECONDARY_MOUSE_BUTTON) {
        if (down_x > last_x)
            std::swap(down_x, last_x);
        // A drag may end outside the lane, so the selection is cut to its first and last columns.
        down_x = std::max(down_x, 0.0f);
        last_x = std::min(last_x, width - 1);
        sel_start = CoordToTime(down_x);
        // A press without movement sets an empty range with equal start and end. Moving away and
        // back to the same column still selects that one column.
        sel_end = moved ? CoordToTime(last_x + 1) : sel_start;
        BMessage set(MSG_SET_RANGE);
        set.AddFloat(kFieldStart, sel_start);
        set.AddFloat(kFieldEnd, sel_end);
        PostToTrack(&set);
    } else if (buttons == B_PRIMARY_MOUSE_BUTTON) {
        const auto* track = dynamic_cast<TrackView*>(Parent());
        if (trim == TrimEdge::kNone && drag_index >= 0 && track != nullptr &&
            (where.y < 0 || where.y >= height)) {
            // Released over another track: the window moves the clip there.
            BMessage move(MSG_MOVE_TO_TRACK);
            move.AddInt32(kFieldTrack, track->ID());
            move.AddInt32(kFieldId, drag_index);
            // The position goes in screen coordinates, because the lane's own mean nothing to the
            // window looking for another track.
            move.AddPoint(kFieldWhere, ConvertToScreen(where));
            PostToWindow(&move);
        } else if (down_x != last_x && drag_index >= 0) { // a clip was moved or trimmed
            // The clip itself has been changed during the drag; this reports the finished edit
            // once, and not at all if the pointer ended on the column of the press.
            BMessage changed(MSG_ARRANGEMENT_CHANGED);
            changed.AddString(kFieldAction, trim == TrimEdge::kNone ? "move clip" : "trim clip");
            PostToWindow(&changed);
        }
        drag_index = -1;
        trim = TrimEdge::kNone;
    }
    buttons = 0;
    ShowCursorPos(where.x);
}

void SampleView::TrimTo(float x)
{
    Dolmet* clip = DolmetAt(drag_index);
    // Without a sample rate the drag distance cannot be converted to frames, so the clip stays as
    // it is.
    if (clip == nullptr || clip->rate <= 0)
        return;
    // At least 1, so that a clip whose length is still 0 does not give an empty sound length.
    const int64 sound = std::max(clip->frames.load(), 1);
    const int64 delta = std::llround(double(CoordsToTime(x - down_x)) * clip->rate);
    int64 first = trim_first;
    int64 count = trim_frames;
    if (trim == TrimEdge::kLeft) {
        // The first frame can go back to frame 0 and forward until one frame is left. From first
        // 1000 and count 500, a delta of 800 gives first 1499 and count 1, and a delta of -1500
        // gives first 0 and count 1500.
        first = std::clamp<int64>(trim_first + delta, 0, trim_first + trim_frames - 1);
        count = trim_frames - (first - trim_first);
    } else {
        count = std::clamp<int64>(trim_frames + delta, 1, sound - trim_first);
    }
    const BRect before = clip->GetRect();
    clip->SetRegion(first, count);
    // The sound stays where it was on the timeline: the start follows the first frame.
    clip->SetSampleStart(float(double(trim_start) + double(first - trim_first) / clip->rate));
    Invalidate(before | clip->GetRect());
}

void SampleView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_MOVE_DOLMET: {
        float delta;
        int32 id;
        if (message->FindFloat(kFieldDelta, &delta) == B_OK &&
            message->FindInt32(kFieldId, &id) == B_OK)
            AdjustSampleStart(long(id), delta);
        return;
    }
    case kMsgLoadProgress:
        DrawLoadProgress();
        return;
    case MSG_ACTIVATE_DOLMET: {
        int32 id;
        if (message->FindInt32(kFieldId, &id) == B_OK)
            ActivateDolmet(id);
        return;
    }
    case B_PASTE: {
        rgb_color color;
        // A paste carrying a colour sets the lane's background; other pastes go on to the base
        // class.
        if (message->FindColor(kFieldRgbColor, &color) == B_OK) {
            back_color = color;
            Invalidate();
            return;
        }
        break;
    }
    default:
        break;
    }
    message->PrintToStream();
    BView::MessageReceived(message);
}
