/*
 * Runs one track's row in the window: mouse, key and message handlers change the state held here
 * and pass the result on to the lane and the ruler. Those children exist only after
 * AttachedToWindow, so the methods that forward to them check for null first. What concerns the
 * window, such as activation, a new height or a changed arrangement, is posted to it as a message.
 * Playback needs one of the position-setting Init calls, then InitPlayBuffers, then repeated
 * FillDACBuffer or MixInto calls until StopPlaying. SaveRange takes the lane through the same
 * steps but writes the sound to a file.
 */
#include "tracks/trackview.h"

#include "app/codes.h"
#include "platform/app/Message.h"
#include "platform/interface/Alert.h"
#include "platform/interface/PictureButton.h"
#include "platform/interface/Window.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "tracks/mixstrip.h"
#include "tracks/rangeview.h"
#include "tracks/sampleview.h"
#include "tracks/soundwriters.h"
#include "window/picbutton.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr uint32 kSaveRate = 44100;
// Frames rendered per pass of SaveRange; each of its stereo buffers holds 2 × 8192 = 16384 floats.
constexpr uint32 kSaveChunkFrames = 8192;

} // namespace

// BRect::Height() is bottom minus top, so a frame over rows 0 to 99 has a height of 99.
// nominal_height counts pixel rows and therefore adds 1.
TrackView::TrackView(BRect frame, int32 id)
    : BView(frame, "", B_FOLLOW_NONE, B_WILL_DRAW | B_PULSE_NEEDED | B_NAVIGABLE | B_FRAME_EVENTS),
      id(id), width(frame.Width()), height(frame.Height()), nominal_height(frame.Height() + 1)
{
    // Keeps the system from erasing the view before Draw, which paints the whole of Bounds itself;
    // a background fill in between would flicker.
    SetViewColor(B_TRANSPARENT_COLOR);
}

TrackView::~TrackView()
{
    StopPlaying();
}

void TrackView::AttachedToWindow()
{
    // A view attached a second time still has its children and must not make them again.
    if (lane != nullptr)
        return;
    const float w = width;
    const float h = height;
    play_all_button = create_pic_button(this, B_ONE_STATE_BUTTON, BRect(6, 6, 27, 27), icon_playall,
                                        MSG_PLAY_ALL);
    AddChild(play_all_button);
    play_button = create_pic_button(this, B_ONE_STATE_BUTTON, BRect(32, 6, 53, 27), icon_play,
                                    MSG_PLAY_RANGE);
    AddChild(play_button);
    stop_button =
        create_pic_button(this, B_ONE_STATE_BUTTON, BRect(58, 6, 79, 27), icon_stop, MSG_STOP);
    AddChild(stop_button);
    play_all_button->SetToolTip("Play the track");
    play_button->SetToolTip("Play the range");
    stop_button->SetToolTip("Stop");
    strip = new MixStrip(BRect(6, kStripTop, 79, h - 5), this);
    // A mix set before the strip existed was only stored, so the new strip is given it here.
    strip->SetMix(mix);
    AddChild(strip);
    // The strip's rows are counted with both ends included. An h of 52 gives 52 - 5 - 30 + 1 = 18
    // rows, just enough to show it; 51 gives 17 and hides it.
    strip_shown = h - 5 - kStripTop + 1 >= kStripMinHeight;
    if (!strip_shown)
        strip->Hide();
    ruler = new RangeView(BRect(84, 6, w - 4, 27));
    AddChild(ruler);
    lane = new SampleView(BRect(89, 28, w - 9, h - 4));
    AddChild(lane);
    // The pulse rate belongs to the window, so this sets it for every view there that asked for
    // pulses.
    Window()->SetPulseRate(kPulseRate);
    // A view window given before the children existed.
    if (visible_time > 0) {
        lane->SetStartAndVisible(start_time, visible_time);
        ruler->SetStartAndVisible(start_time, visible_time);
    }
}

// --- Messages to the window ------------------------------------------------------------------

void TrackView::PostToWindow(BMessage* message)
{
    // PostMessage copies the message, which is why callers can pass one from their stack. A view
    // outside a window drops the message silently.
    if (BLooper* looper = Window())
        looper->PostMessage(message);
}

// Names this view as the handler, so a key press ends up in the same cases of MessageReceived as
// the play messages do.
void TrackView::PostToSelf(uint32 what)
{
    if (BLooper* looper = Window()) {
        BMessage message(what);
        looper->PostMessage(&message, this);
    }
}

// --- Activation ------------------------------------------------------------------------------

void TrackView::SetActive(bool new_active)
{
    if (new_active == active)
        return;
    active = new_active;
    // The base method moves the focus and nothing more. The override would also call Activate(),
    // which asks the window for the very state being set here.
    if (IsFocus() != new_active)
        BView::MakeFocus(new_active);
    Invalidate();
}

void TrackView::Activate()
{
    if (active)
        return;
    // This is only a request: active changes nowhere but in SetActive, so further calls before
    // that post further requests.
    BMessage activated(MSG_TRACK_ACTIVATED);
    activated.AddInt32(kFieldId, id);
    PostToWindow(&activated);
}

void TrackView::MakeFocus(bool focus)
{
    if (IsFocus() == focus)
        return;
    BView::MakeFocus(focus);
    // Gaining the focus asks for activation; giving it up must not.
    if (focus)
        Activate();
}

void TrackView::MouseDown(BPoint where)
{
    Activate();
    // With a height of 99 and an edge of 4, presses below y = 95 start a drag.
    if (where.y > height - kResizeEdge) {
        resizing = true;
        // Without this mask the moves and the release would be lost once the pointer leaves the
        // view; it lasts until the button is let go.
        SetMouseEventMask(B_POINTER_EVENTS);
    }
}

void TrackView::MouseMoved(BPoint where, uint32 transit, const BMessage* drag_message)
{
    if (!resizing) {
        BView::MouseMoved(where, transit, drag_message);
        return;
    }
    // The bottom edge follows the pointer.
    BMessage resize(MSG_TRACK_HEIGHT);
    resize.AddInt32(kFieldId, id);
    // The pointer's y is measured from the top of the view, so it serves directly as the wanted
    // height. The view does not resize itself; FrameResized takes over the new size once it has
    // been given.
    resize.AddFloat(kFieldHeight, where.y);
    PostToWindow(&resize);
}

void TrackView::MouseUp(BPoint where)
{
    resizing = false;
    BView::MouseUp(where);
}

// --- Range and insert point ------------------------------------------------------------------

void TrackView::SetRange(float start, float end)
{
    range_start = start;
    range_end = end;
    bool is_insert = false;
    // An empty range at a valid time means an insert point: SetRange(2, 2) stores insert_time 2
    // and a range of -1 to -1, which stands for no range. SetRange(-1, -1) clears the range and
    // leaves insert_time as it was.
    if (start >= 0 && start == end) {
        insert_time = start;
        range_start = range_end = -1;
        if (ruler != nullptr)
            ruler->SetInsert(start);
        is_insert = true;
    }
    // The children get the stored values, not the arguments, so an insert point clears the range
    // they show.
    if (lane != nullptr)
        lane->SetRange(range_start, range_end);
    if (ruler != nullptr)
        ruler->SetRange(range_start, range_end);
    BMessage changed(MSG_RANGE_CHANGED);
    // The range flag is in each message, but the insert flag is added only for an insert point and
    // is otherwise absent rather than false.
    changed.AddBool(kFieldIsRange, !(range_start == -1 && range_end == -1));
    if (is_insert)
        changed.AddBool(kFieldIsInsert, true);
    PostToWindow(&changed);
}

void TrackView::RangeAll()
{
    if (lane == nullptr)
        return;
    // Going through SetRange informs the ruler and the window too. If the lane's start and end are
    // equal and not negative, this sets the insert point instead of a range.
    SetRange(lane->GetSampleStart(), lane->GetSampleEnd());
    lane->Invalidate();
}

void TrackView::AdjustRange(float start, float end)
{
    // Unlike SetRange, this stores the ends as given, even when they are equal, and posts nothing
    // to the window. MSG_ADJUST_RANGE leads here and MSG_SET_RANGE to SetRange.
    range_start = start;
    range_end = end;
    if (lane != nullptr)
        lane->AdjustRange(start, end);
    if (ruler != nullptr)
        ruler->PrintRange(start, end);
}

void TrackView::AdjustInsertPoint(float time)
{
    // The range stays as it is and the window is not told; SetRange with equal ends does both.
    insert_time = time;
    if (ruler != nullptr)
        ruler->PrintPos(time);
}

void TrackView::SetStartAndVisible(float start, float visible)
{
    // Stored even when there are no children yet, so that AttachedToWindow can hand the values on.
    // A visible_time of 0 there means that none was given.
    start_time = start;
    visible_time = visible;
    if (lane != nullptr)
        lane->SetStartAndVisible(start, visible);
    if (ruler != nullptr)
        ruler->SetStartAndVisible(start, visible);
    // The time under a resting pointer changes with the view.
    if (lane != nullptr && ruler != nullptr && lane->CursorX() >= 0)
        ruler->PrintPos(lane->CoordToTime(lane->CursorX()));
}

// --- Clips -----------------------------------------------------------------------------------

void TrackView::AdjustSampleStart(float delta)
{
    if (lane != nullptr)
        lane->AdjustSampleStart(delta);
}

float TrackView::GetSampleStart() const
{
    return lane != nullptr ? lane->GetSampleStart() : 0;
}

float TrackView::GetSampleEnd() const
{
    return lane != nullptr ? lane->GetSampleEnd() : 0;
}

Dolmet* TrackView::AddDolmet(float time, BEntry* entry)
{
    return lane != nullptr ? lane->AddDolmet(time, entry) : nullptr;
}

Dolmet* TrackView::AddDolmetAtPos(float x, BEntry* entry)
{
    return lane != nullptr ? lane->AddDolmetAtPos(x, entry) : nullptr;
}

Dolmet* TrackView::AddDolmetAtPos(float x, int8* data, long bytes, long frame_count,
                                  unsigned char bytes_per_sample, unsigned char channel_count,
                                  long frame_rate)
{
    // The caller gives data up with this call: with no lane to take it, it is freed here, so it
    // must come from new[].
    if (lane == nullptr) {
        delete[] data;
        return nullptr;
    }
    Dolmet* clip = lane->AddDolmetAtPos(x, data, bytes, frame_count, bytes_per_sample,
                                        channel_count, frame_rate);
    SetSampleInfo(frame_count, bytes_per_sample, channel_count, false);
    return clip;
}

void TrackView::SetSampleInfo(long frame_count, unsigned char bytes_per_sample,
                              unsigned char channel_count, bool from_file)
{
    // Only recordings are announced from here. For dropped files HandleDrop posts a single message
    // for the whole drop.
    if (from_file)
        return;
    if (frame_count > 0 && ruler != nullptr)
        ruler->SetFileName("-recorded-");
    BMessage changed(MSG_ARRANGEMENT_CHANGED);
    changed.AddString(kFieldAction, "record");
    PostToWindow(&changed);
}

Dolmet* TrackView::ActiveDolmet() const
{
    return lane != nullptr ? lane->ActiveDolmet() : nullptr;
}

void TrackView::ShowPlayTime(float time)
{
    if (lane != nullptr)
        lane->ShowPlayTime(time);
}

void TrackView::PrintCursorPos(float time)
{
    if (ruler != nullptr)
        ruler->PrintPos(time);
}

// --- Playback --------------------------------------------------------------------------------

void TrackView::StopPlaying()
{
    // InitPlayBuffers raises the flag even when there is no lane, so it must be lowered here
    // regardless of the lane. It is atomic because this can run on the sound player's thread while
    // KeyDown or SaveRange reads it on another.
    playing.store(false);
    if (lane != nullptr)
        lane->StopPlaying();
}

void TrackView::InitPlayAll()
{
    if (lane != nullptr)
        lane->InitPlayAll();
}

void TrackView::InitPlayDisplay()
{
    if (lane != nullptr)
        lane->InitPlayDisplay();
}

void TrackView::InitPlayRange()
{
    if (lane != nullptr)
        lane->InitPlayRange();
}

void TrackView::InitPlayFrom(float time)
{
    if (lane != nullptr)
        lane->InitPlayFrom(time);
}

void TrackView::InitPlayLoop(float from, float to)
{
    if (lane != nullptr)
        lane->InitPlayLoop(from, to);
}

int32 TrackView::InitPlayBuffers(uint32 out_rate, StreamFeed feed)
{
    playing.store(true);
    return lane != nullptr ? lane->InitPlayBuffers(out_rate, feed) : 0;
}

int32 TrackView::FillDACBuffer(float* buffer, unsigned long frames, unsigned long rate,
                               bool real_time)
{
    // Without a lane the result is -1, the value that also marks the last delivery, so the caller
    // sees a track that has ended.
    return lane != nullptr ? lane->FillDACBuffer(buffer, frames, rate, real_time) : -1;
}

int32 TrackView::MixInto(float* out, float* scratch, unsigned long frames, unsigned long rate,
                         bool real_time)
{
    // The sounding gain is read once per call, so a change made by another thread during this
    // buffer takes effect with the next one.
    ramp.MoveTo(sounding.load(), gain_ramp_frames(uint32(rate)));
    // The direct path needs unity gain with no ramp under way. A track still ramping toward unity
    // has to go through scratch, or its level would jump.
    if (ramp.IsSteadyAt(StereoGain{}))
        return FillDACBuffer(out, frames, rate, real_time);
    // FillDACBuffer adds to what the buffer already holds, so leftovers in scratch would sound
    // again. For 512 stereo frames this clears 1024 floats.
    std::fill(scratch, scratch + 2 * frames, 0.0f);
    const int32 result = FillDACBuffer(scratch, frames, rate, real_time);
    ramp.AddScaled(scratch, out, frames); // the last delivery (-1) still holds frames
    return result;
}

void TrackView::SetMix(const TrackMix& new_mix)
{
    mix = new_mix;
    if (strip != nullptr)
        strip->SetMix(mix);
}

void TrackView::ChangeMix(const TrackMix& new_mix)
{
    // An unchanged mix posts nothing. A changed one is stored before the message goes out, so the
    // window finds the new values in Mix() when it handles it.
    if (new_mix == mix)
        return;
    SetMix(new_mix);
    BMessage changed(MSG_MIX_CHANGED);
    changed.AddInt32(kFieldId, id);
    PostToWindow(&changed);
}

int32 TrackView::SetFilter(filter_init_func init, filter_process_func process)
{
    return lane != nullptr ? lane->SetFilter(init, process) : 0;
}

int32 TrackView::StartApplyFilter()
{
    return lane != nullptr ? lane->StartApplyFilter() : 0;
}

// --- Level meter -----------------------------------------------------------------------------

void TrackView::DrawVu(float left, float right)
{
    // Levels rise at once and fall in steps. A held 0.5 with a new level of 0.2 shows 0.4, and a
    // following call with 0 shows 0.3.
    vu_left = std::max(vu_left - 0.1f, 0.0f);
    vu_right = std::max(vu_right - 0.1f, 0.0f);
    vu_left = std::max(vu_left, left);
    vu_right = std::max(vu_right, right);

    const float top = kMeterTop;
    const float bottom = Bounds().bottom - 4;
    // A level above full scale stops at the top of the meter.
    const auto level_y = [&](float vu) {
        // With top 28 and bottom 128, a level of 0.25 lands at y = 103. A level of 1.5 would land
        // at -22 and is held at 28.
        return std::clamp(bottom - (bottom - top) * vu, top, bottom);
    };
    const float left_y = level_y(vu_left);
    const float right_y = level_y(vu_right);
    SetDrawingMode(B_OP_COPY);
    SetPenSize(2);
    // Each meter is two lines that meet at the level. The upper one, in the background color,
    // wipes what a higher earlier level left behind, and the lower one shows the new level, so
    // nothing has to be cleared first.
    BeginLineArray(4);
    AddLine(BPoint(kLeftMeterX, top), BPoint(kLeftMeterX, left_y), back_color);
    AddLine(BPoint(kLeftMeterX, left_y), BPoint(kLeftMeterX, bottom), kLeftMeterColor);
    AddLine(BPoint(kRightMeterX, top), BPoint(kRightMeterX, right_y), back_color);
    AddLine(BPoint(kRightMeterX, right_y), BPoint(kRightMeterX, bottom), kRightMeterColor);
    EndLineArray();
    SetPenSize(1);
}

void TrackView::Pulse()
{
    // Lets the meter fall when no new levels arrive: zeros leave only the decay at work. At ten
    // pulses a second a full bar is gone after about one second, and then the drawing stops.
    if (vu_left > 0 || vu_right > 0)
        DrawVu(0, 0);
}

// --- Drawing, keys, resizing -----------------------------------------------------------------

void TrackView::Draw(BRect update)
{
    SetDrawingMode(B_OP_COPY);
    SetPenSize(1);
    BRect r = Bounds();
    if (active) {
        SetHighColor(keyboard_navigation_color());
        StrokeRect(r);
        r.InsetBy(1, 1);
        StrokeRect(r);
        r.InsetBy(1, 1);
    } else {
        SetHighColor(0, 0, 0);
        StrokeRect(r);
        r.InsetBy(1, 1);
    }
    SetHighColor(back_color);
    // By now r is the area inside the frame, which is two pixels wide for an active track and one
    // otherwise. The fill also covers the level meter, which comes back with the next DrawVu.
    FillRect(r);
}

void TrackView::KeyDown(const char* bytes, int32 num_bytes)
{
    if (num_bytes <= 0 || bytes == nullptr)
        return;
    switch (bytes[0]) {
    case B_ESCAPE: {
        // The sound stops at once, while the removal waits until the window handles the message.
        StopPlaying();
        BMessage remove(MSG_REMOVE_TRACK);
        remove.AddInt32(kFieldId, id);
        PostToWindow(&remove);
        return;
    }
    case ' ':
        if (playing.load())
            StopPlaying();
        else
            PostToSelf(MSG_PLAY_RANGE);
        return;
    case 'P':
        PostToSelf(MSG_PLAY_ALL);
        return;
    case 'p':
        PostToSelf(MSG_PLAY_RANGE);
        return;
    case 'm': {
        // The change is made on a copy because ChangeMix compares it with mix; altering mix in
        // place would look like no change, and nothing would be posted.
        TrackMix toggled = mix;
        toggled.mute = !toggled.mute;
        ChangeMix(toggled);
        return;
    }
    case 's': {
        TrackMix toggled = mix;
        toggled.solo = !toggled.solo;
        ChangeMix(toggled);
        return;
    }
    case '+': // the keypad's too
    case '-': {
        BMessage zoom(bytes[0] == '+' ? MSG_ZOOM_IN : MSG_ZOOM_OUT);
        PostToWindow(&zoom);
        return;
    }
    case B_DELETE: {
        BMessage remove(MSG_DELETE);
        PostToWindow(&remove);
        return;
    }
    default:
        BView::KeyDown(bytes, num_bytes);
    }
}

void TrackView::FrameResized(float new_width, float new_height)
{
    width = new_width;
    height = new_height;
    if (strip != nullptr) {
        const bool fits = strip->Frame().Height() + 1 >= kStripMinHeight;
        // Hide() and Show() calls are counted by BView, so each is made only when the state flips.
        // A second Hide() would need a second Show() to undo it.
        if (fits != strip_shown)
            fits ? strip->Show() : strip->Hide();
        strip_shown = fits;
    }
    Invalidate();
}

// --- Messages --------------------------------------------------------------------------------

void TrackView::HandleDrop(BMessage* message)
{
    if (lane == nullptr || !message->HasRef(kFieldRefs))
        return;
    float x = 0;
    BPoint drop;
    if (message->FindPoint(kFieldDropPoint, &drop) == B_OK) {
        ConvertFromScreen(&drop);
        x = drop.x;
    }
    // The drop point goes from screen to view to lane coordinates. With the lane's left edge at
    // 89, a drop at 150 gives 61; a drop on the buttons at 40 gives -49, which becomes 0, as does
    // a message without a drop point.
    x -= lane->Frame().left;
    if (x < 0)
        x = 0;
    entry_ref ref;
    for (int32 i = 0; message->FindRef(kFieldRefs, i, &ref) == B_OK; ++i) {
        // The false keeps a symbolic link as the link itself instead of following it. Entries
        // skipped here do not use up the drop position, which goes to the first one that exists.
        BEntry entry(&ref, false);
        if (entry.InitCheck() != B_OK || !entry.Exists())
            continue;
        AddDolmetAtPos(x, &entry);
        x = -1; // every further file goes after the clip that starts latest
    }
    BMessage changed(MSG_ARRANGEMENT_CHANGED);
    changed.AddString(kFieldAction, "add clips");
    PostToWindow(&changed);
}

void TrackView::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case MSG_ADJUST_INSERT: {
        float s;
        if (message->FindFloat(kFieldStart, &s) == B_OK)
            AdjustInsertPoint(s);
        return;
    }
    case MSG_ADJUST_RANGE:
    case MSG_SET_RANGE: {
        float s, e;
        if (message->FindFloat(kFieldStart, &s) != B_OK ||
            message->FindFloat(kFieldEnd, &e) != B_OK)
            return;
        if (message->what == MSG_ADJUST_RANGE)
            AdjustRange(s, e);
        else
            SetRange(s, e);
        return;
    }
    case MSG_PLAY_RANGE: {
        // A range of 1 to 3 asks the window to play the range. With no range, -1 to -1, the test
        // fails and the window is asked for the visible part instead.
        BMessage play(0 <= range_start && range_start < range_end ? MSG_PLAY_RANGE
                                                                  : MSG_PLAY_VISIBLE);
        play.AddInt32(kFieldId, id);
        PostToWindow(&play);
        Activate();
        return;
    }
    case MSG_PLAY_ALL: {
        BMessage play(MSG_PLAY_ALL);
        play.AddInt32(kFieldId, id);
        PostToWindow(&play);
        Activate();
        return;
    }
    case MSG_STOP:
        // Starting goes through the window, but stopping acts directly on this track.
        StopPlaying();
        Activate();
        return;
    case MSG_LANE_CLICKED:
        Activate();
        return;
    case MSG_DOLMET_ACTIVATED:
        // Accepted without any action, so that it does not go on to the base class.
        return;
    case MSG_PLAY_POSITION: {
        float time;
        // Time and levels are read separately: a message with only a time still moves the play
        // position and leaves the meter alone.
        if (message->FindFloat(kFieldTime, &time) == B_OK)
            ShowPlayTime(time);
        float left, right;
        if (message->FindFloat(kFieldLeft, &left) != B_OK ||
            message->FindFloat(kFieldRight, &right) != B_OK)
            return;
        // Passing the held maximum back in cancels the decay in DrawVu: a held 0.5 with a new 0.2
        // is drawn as 0.5. The meter therefore falls on Pulse and not with each position message.
        vu_left = std::max(vu_left, left);
        vu_right = std::max(vu_right, right);
        DrawVu(vu_left, vu_right);
        return;
    }
    case B_SIMPLE_DATA:
        HandleDrop(message);
        return;
    case B_PASTE: {
        rgb_color color;
        // Only a paste that carries a color has an effect. The new background is also what DrawVu
        // wipes the meter with.
        if (message->FindColor(kFieldRgbColor, &color) == B_OK) {
            back_color = color;
            Invalidate();
        }
        return;
    }
    default:
        BView::MessageReceived(message);
    }
}

// --- Saving the range ------------------------------------------------------------------------

bool TrackView::SaveRange(BFile* file, status_t* why, ExportFormat format, float master_gain)
{
    status_t unused;
    // Refers to the caller's variable, or to a local one when why is null, so the code below can
    // set it without a test. It starts as B_BAD_VALUE so that the refusals that follow already
    // carry a reason.
    status_t& status = why != nullptr ? *why : unused;
    status = B_BAD_VALUE;
    if (file == nullptr || lane == nullptr || playing.load() ||
        !(range_start >= 0 && range_start < range_end))
        return false;
    // The data must fit the header's 32-bit sizes.
    const double frames_wanted = std::trunc((double(range_end) - range_start) * kSaveRate);
    // A longer range is cut, not refused: the limit is 715827873 frames, about four and a half
    // hours. The comparison is made in double, before the cast, so a huge range cannot overflow
    // uint32.
    const uint32 total = uint32(std::min(frames_wanted, double((UINT32_MAX - 54) / 6)));
    ExportWriter writer(file, format, kSaveRate);
    status = writer.Begin();
    if (status != B_OK)
        return false;

    // The lane is prepared directly, because this class's own InitPlayBuffers would mark the track
    // as playing. From here on every path must reach the lane's StopPlaying below, so do not
    // return early.
    lane->InitPlayRange();
    lane->InitPlayBuffers(kSaveRate);
    TrackMix heard = mix;
    heard.mute = false; // the range the user asked for, muted or not
    GainRamp gain;
    // Set and not MoveTo, so that the first frame already has the full gain instead of a ramp.
    gain.Set(track_gain(heard, false));
    GainRamp master;
    master.Set({master_gain, master_gain});
    std::vector<float> sum(2 * kSaveChunkFrames);
    std::vector<float> scratch(2 * kSaveChunkFrames);
    bool ended = false;
    for (uint32 done = 0; done < total && status == B_OK;) {
        // The last chunk is cut to what remains: 20000 frames are written as 8192, 8192 and 3616.
        const uint32 n = std::min(kSaveChunkFrames, total - done);
        // Needed on each pass because the lane adds into the buffer; once ended is set, these
        // zeros are what gets written.
        std::fill(sum.begin(), sum.end(), 0.0f);
        // The last delivery of a clip (-1) still mixes its final frames into the chunk;
        // after it the range is silent to its end.
        if (!ended) {
            if (gain.IsSteadyAt(StereoGain{})) {
                ended = lane->FillDACBuffer(sum.data(), n, kSaveRate, false) == -1;
            } else {
                std::fill(scratch.begin(), scratch.end(), 0.0f);
                ended = lane->FillDACBuffer(scratch.data(), n, kSaveRate, false) == -1;
                gain.AddScaled(scratch.data(), sum.data(), n);
            }
        }
        master.Scale(sum.data(), n);
        status = writer.Write(sum.data(), n);
        done += n;
    }
    lane->StopPlaying();
    // Finish runs even after a failed write, but its error counts only when nothing failed before,
    // so why reports the first failure.
    if (const status_t finished = writer.Finish(); status == B_OK)
        status = finished;
    return status == B_OK;
}

void TrackView::ShowSaveRangeAlert(const char* name, status_t reason)
{
    const std::string text = save_failure_text("Sorry, I'm unable to save this range",
                                               name != nullptr ? name : "", reason);
    auto* alert = new BAlert("", text.c_str(), "Too bad", "Retry", nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    // Go() waits for a button and returns its index, so 1 is "Retry". The alert deletes itself
    // when Go() returns and must not be used after that.
    if (alert->Go() == 1) {
        BMessage retry(MSG_SAVE_RANGE);
        PostToWindow(&retry);
    }
}

void TrackView::SaveRangeRequested(const entry_ref* directory_ref, const char* name,
                                   float master_gain, std::optional<ExportFormat> chosen)
{
    BDirectory directory;
    if (directory_ref == nullptr || name == nullptr || directory.SetTo(directory_ref) != B_OK) {
        // With both arguments present it was SetTo that failed, and InitCheck() returns its error.
        ShowSaveRangeAlert(name, directory_ref == nullptr || name == nullptr
                                     ? B_BAD_VALUE
                                     : directory.InitCheck());
        return;
    }
    const BPath target(directory.DirPath(), name);
    SafeFile file(target.InitCheck() == B_OK ? target.Path() : "");
    status_t status = file.InitCheck();
    // Without a format chosen, the name's extension chooses the type (.wav, .flac); AIFF
    // otherwise.
    ExportFormat format;
    if (chosen)
        format = *chosen;
    else
        export_type_for_name(name, &format.type);
    if (status == B_OK) {
        SaveRange(file.File(), &status, format, master_gain);
        Invalidate();
    }
    // Commit follows only a save that succeeded in full; a failed one goes to the alert without
    // it.
    if (status == B_OK)
        status = file.Commit();
    if (status != B_OK) {
        ShowSaveRangeAlert(name, status);
        return;
    }
    SetFileType(file.File(), export_file_type(format.type));
}
