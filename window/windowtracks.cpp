// The document window's track list, shared timeline, zoom, scroll bar and play commands.

#include "window/window.h"

#include "app/codes.h"
#include "platform/interface/Screen.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/trackview.h"
#include "window/controlview.h"
#include "window/trackscrollbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32 DolmetsWindow::CountTrackViews() const { return int32(tracks.size()); }

TrackView* DolmetsWindow::GetTrackView(int32 index) const
{
    // An index outside the list gives null, so callers may probe without checking the count first.
    if (index < 0 || index >= int32(tracks.size()))
        return nullptr;
    return tracks[size_t(index)];
}

TrackView* DolmetsWindow::ActiveTrackView() const
{
    for (TrackView* track : tracks) {
        if (track->GetActive())
            return track;
    }
    return nullptr;
}

// Keeps at most one track active, on which ActiveTrackView relies, since it returns the first it
// meets. Null leaves no track active. The loop menu item follows because it depends on the active
// track's range.
void DolmetsWindow::ActivateTrackView(TrackView* active)
{
    for (TrackView* track : tracks)
        track->SetActive(track == active);
    UpdateLoopItem();
}

void DolmetsWindow::UpdateLoopItem()
{
    // Equal values stand for no range, so the item is disabled when no track is active.
    float from = 0, to = 0;
    const TrackView* active = ActiveTrackView();
    if (active != nullptr) {
        from = active->RangeStart();
        to = active->RangeEnd();
    }
    SetEnabled(play_menu, MSG_LOOP_RANGE, 0 <= from && from < to);
}

bool DolmetsWindow::LoopStretch(float* from, float* to) const
{
    const TrackView* active = ActiveTrackView();
    // On this way out the two outputs are not written, so callers may use them only after true.
    if (!loop_range || active == nullptr)
        return false;
    *from = active->RangeStart();
    *to = active->RangeEnd();
    // A stretch of 2 to 5 s can loop; an insert point, where both ends are equal, cannot.
    return 0 <= *from && *from < *to;
}

float DolmetsWindow::TracksHeight() const
{
    float height = 0;
    for (const TrackView* track : tracks)
        height += track->NominalHeight();
    return height;
}

BScrollBar* DolmetsWindow::TrackBar() const { return track_bar; }

// Expects the track list and the nominal heights to be changed already; dh is the change in their
// sum. It fits the window to them within the screen, then lays the tracks out.
void DolmetsWindow::ResizeForTracks(float dh)
{
    // The height of the window without its tracks.
    const float empty = tracks_top + bottom_space;
    const float content = TracksHeight();
    const float now = Bounds().Height();
    float wanted = now;
    if (tracks.empty()) {
        wanted = empty;
    } else if (dh > 0) {
        // Never past the work area's bottom, nor shorter than it was.
        const float room = BScreen().WorkArea().bottom - Frame().top;
        // With a height of 500, dh 120 and room for 560, the window grows to 560 and the tracks
        // scroll. With room for just 450 it stays at 500.
        wanted = std::min(now + dh, std::max(now, room));
    } else if (dh < 0) {
        // Shrinks with the tracks while they would still fill it; tracks that scroll keep it.
        wanted = std::min(now, std::max(now + dh, empty + content));
    }
    // The user may shrink the window down to one track of the default height, or to the whole
    // content where that is less. Without tracks both limits are equal, which fixes the height.
    const float min_height = tracks.empty() ? empty : empty + std::min(content, kTrackHeight);
    const float max_height = tracks.empty() ? empty : kMaxSize;
    // The limits admit the new height first: setting them resizes a window outside them.
    SetSizeLimits(kMinWidth, kMaxSize, std::min(min_height, wanted), std::max(max_height, wanted));
    ResizeTo(Bounds().Width(), wanted);
    SetSizeLimits(kMinWidth, kMaxSize, min_height, max_height);
    // Called even if the window kept its size, because the track heights inside it may have
    // changed.
    LayoutTracks();
}

void DolmetsWindow::LayoutTracks()
{
    const float width = Bounds().Width();
    const float area_height = Bounds().Height() - bottom_space - tracks_top;
    // With nothing to show, the area is hidden and the scroll position cleared, so that tracks
    // added later begin at the top.
    if (tracks.empty() || area_height < 0) {
        if (!track_area->IsHidden())
            track_area->Hide();
        track_scroll = 0;
        return;
    }
    if (track_area->IsHidden())
        track_area->Show();
    track_area->MoveTo(0, tracks_top);
    track_area->ResizeTo(width, area_height);
    float content = TracksHeight();
    if (content > 0 && content < area_height) {
        // Room below the tracks: they grow into it, each keeping its share.
        const float grow = area_height / content;
        for (TrackView* track : tracks)
            track->SetNominalHeight(track->NominalHeight() * grow);
        content = area_height;
    }
    // The half pixel keeps rounding in the summed heights from bringing up the bar.
    const bool scrolls = content > area_height + 0.5f;
    const float track_width = scrolls ? width - B_V_SCROLL_BAR_WIDTH : width;
    // Content of 900 in an area of 600 scrolls by 300 at most. A position left over from a taller
    // content or a smaller window is pulled back here.
    track_scroll = scrolls ? std::clamp(track_scroll, 0.0f, content - area_height) : 0;
    float y = -track_scroll;
    for (TrackView* track : tracks) {
        track->MoveTo(0, y);
        track->ResizeTo(track_width, track->NominalHeight());
        y += track->NominalHeight();
    }
    if (scrolls) {
        track_bar->MoveTo(track_width + 1, 0);
        track_bar->ResizeTo(B_V_SCROLL_BAR_WIDTH - 1, area_height);
        // The range goes in before the value, as the bar holds its value within its range.
        track_bar->SetRange(0, content - area_height);
        track_bar->SetProportion(area_height / content);
        track_bar->SetSteps(kTrackScrollStep, std::max(area_height - kTrackScrollStep, 1.0f));
        track_bar->SetValue(track_scroll);
        if (track_bar->IsHidden())
            track_bar->Show();
    } else if (!track_bar->IsHidden()) {
        track_bar->Hide();
    }
}

void DolmetsWindow::ScrollTracksTo(float y)
{
    BAutolock lock(this);
    // LayoutTracks sets the bar to track_scroll; when the bar reports that same value back, this
    // test ends the round.
    if (y == track_scroll)
        return;
    track_scroll = y;
    LayoutTracks();
}

void DolmetsWindow::SetTrackHeight(TrackView* track, float height)
{
    const float old = track->NominalHeight();
    track->SetNominalHeight(std::clamp(std::round(height), kMinTrackHeight, kMaxTrackHeight));
    // The change passed on is what the limits let through, not what was asked for.
    ResizeForTracks(track->NominalHeight() - old);
}

void DolmetsWindow::ChangeTrackHeights(float delta)
{
    if (tracks.empty())
        return;
    const float before = TracksHeight();
    for (TrackView* track : tracks)
        track->SetNominalHeight(std::clamp(std::round(track->NominalHeight() + delta),
                                           kMinTrackHeight, kMaxTrackHeight));
    // Tracks at a limit move less than delta, so the sums are compared. Three tracks raised by 20,
    // one of them already at the maximum, give 40 and not 60.
    ResizeForTracks(TracksHeight() - before);
}

TrackView* DolmetsWindow::AddTrackView()
{
    BAutolock lock(this);
    const int32 n = int32(tracks.size());
    // A new track takes the height of the last one, so that lists the user has resized stay even.
    const float height = n > 0 ? tracks.back()->NominalHeight() : kTrackHeight;
    const float top = TracksHeight() - track_scroll;
    // A BRect includes its right and bottom edges, hence the - 1 on both. The frame is
    // provisional: LayoutTracks places the track again.
    auto* track = new TrackView(BRect(0, top, frame_width - 1, top + height - 1), n);
    track->SetNominalHeight(height);
    tracks.push_back(track);
    track_area->AddChild(track);
    // Comes after the track is in the list, since ResizeForTracks expects the sum of heights to
    // include it.
    ResizeForTracks(height);
    // The new track is scrolled into view.
    const float area_height = Bounds().Height() - bottom_space - tracks_top;
    // Scrolling goes through the bar, whose range LayoutTracks has just brought up to date, so the
    // bar and track_scroll stay in step.
    if (TracksHeight() - track_scroll > area_height)
        track_bar->SetValue(TracksHeight() - area_height);
    track->Lane()->SetPeakPictures(pictures);
    // The current view goes to the new track directly, because nothing here pushes it to the
    // tracks.
    track->SetStartAndVisible(view_start, visible_time);
    ActivateTrackView(track);
    UpdateMixGains(); // silent while another track is soloed
    return track;
}

bool DolmetsWindow::RefuseNonRegular(const BEntry& entry)
{
    entry_ref ref;
    // True means refused and reported. An entry without a ref is let through, as is one that does
    // not exist; this check is about directories, devices and the like.
    if (entry.GetRef(&ref) != B_OK)
        return false;
    // Links are followed, so a link to a regular file is accepted and a link to a folder is not.
    const BEntry target(&ref, true);
    if (!target.Exists() || target.IsFile())
        return false;
    const std::string text = std::string("Not a sound file: ") + ref.name + " is not a regular file";
    SetMessage(text.c_str());
    return true;
}

void DolmetsWindow::AddTrack(BEntry* entry)
{
    BAutolock lock(this);
    // Checked before a track is made, so that a refused entry leaves no empty track behind.
    if (entry != nullptr && RefuseNonRegular(*entry))
        return;
    TrackView* track = AddTrackView();
    track->AddDolmet(0, entry);
    // Not counted as a change: part of the state the history starts from.
    if (history != nullptr)
        history->ReplaceCurrent(TakeArrangement());
}

bool DolmetsWindow::AddRecording(int8* data, int32 bytes, int32 frames, int32 channels,
                                 int32 rate)
{
    BAutolock lock(this);
    // The size is worked out in 64 bits, since a large frame count times channels times 2 can pass
    // the int32 range. 1000 stereo frames need 4000 bytes; a buffer of 3999 is refused.
    if (data == nullptr || bytes <= 0 || frames <= 0 || channels < 1 || channels > 127 ||
        rate <= 0 || int64(frames) * channels * 2 > bytes)
        return false;
    TrackView* track = AddTrackView();
    if (track->AddDolmetAtPos(-1, data, bytes, frames, 2, uint8(channels), rate) == nullptr) {
        // The track was made for this sound, so it goes again if the clip cannot be created. The
        // history has seen nothing yet.
        RemoveTrackView(track);
        return false;
    }
    CalcTotalTime();
    NoteChange("record");
    return true;
}

void DolmetsWindow::RemoveTrackView(TrackView* track)
{
    BAutolock lock(this);
    auto found = std::find(tracks.begin(), tracks.end(), track);
    // A track that is not in the list is not deleted; the renumbering and the gains below still
    // run and do no more than repeat themselves.
    if (found != tracks.end()) {
        tracks.erase(found);
        track_keys.erase(track);
        const int32 n = int32(tracks.size());
        // Read now, because the track is deleted before ResizeForTracks needs its height.
        const float h = track->NominalHeight();
        // Out of the playing set before it goes: the sound thread must not mix it again.
        player->RemoveView(track);
        track->StopPlaying();
        // Detached before the delete, so that the area holds no pointer to a dead child.
        track_area->RemoveChild(track);
        delete track;
        control_view->EnablePlayBox(n > 0);
        control_view->EnableShowBox(n > 0);
        ResizeForTracks(-h);
    }
    // IDs equal list positions, as AddTrackView gives them, so those behind the removed track move
    // down by one.
    for (size_t i = 0; i < tracks.size(); i++)
        tracks[i]->SetID(int32(i));
    UpdateMixGains(); // the soloed track may have gone
}

void DolmetsWindow::CalcTotalTime()
{
    BAutolock lock(this);
    // Starting from 0 means a gap before the first clip is kept; only a start before zero moves
    // anything.
    float earliest = 0;
    float latest = 0;
    for (TrackView* track : tracks) {
        earliest = std::min(earliest, track->GetSampleStart());
        latest = std::max(latest, track->GetSampleEnd());
    }
    if (earliest < 0) {
        // With the earliest start at -2 s and the latest end at 10 s, the tracks all move by 2 s
        // and the length is 12 s. The common shift keeps them aligned with one another.
        const float shift = -earliest;
        for (TrackView* track : tracks)
            track->AdjustSampleStart(shift);
        latest += shift;
    }
    const bool changed = latest != total_time;
    total_time = latest;
    control_view->EnableShowBox(total_time > 0);
    control_view->EnablePlayBox(total_time > 0);
    if (changed)
        UpdateScrollBar(); // the zoom label and the bar follow the new length
}

void DolmetsWindow::SetScrollBar(float range, float value, float proportion)
{
    // Taken before the proportion is capped: 20 s visible of a 10 s arrangement shows 200 percent,
    // while the bar itself gets 1.
    control_view->SetZoomPercentage(int32(proportion * 100));
    range = std::max(range, 0.0f);
    proportion = std::min(proportion, 1.0f);
    // The bar counts thousandths of a second; ScrollBarMoved and UpdateScrollBar divide by 1000 to
    // return to seconds.
    scroll_bar->SetRange(0, range * 1000);
    scroll_bar->SetValue(value * 1000);
    scroll_bar->SetProportion(proportion);
    // For 60 s with 15 s visible the range is 45 s and the proportion 0.25, so the large step is
    // 11250 and the small one 1125. At range 0 both are 1, so neither step is zero.
    const float large = std::max(proportion * range * 1000, 1.0f);
    const float small = std::max(large * 0.1f, 1.0f);
    scroll_bar->SetSteps(small, large);
}

// Sets the scroll bar for the current view and pushes the view to every track, whether or
// not the bar's value changed (an unchanged value calls no ScrollBarMoved).
void DolmetsWindow::UpdateScrollBar()
{
    // Guards the division by the length. The tracks get the view in either case.
    if (total_time > 0) {
        SetScrollBar(total_time - visible_time, view_start, visible_time / total_time);
        view_start = scroll_bar->Value() / 1000; // the bar keeps its value in its range
    }
    PushView();
}

void DolmetsWindow::PushView()
{
    for (TrackView* track : tracks)
        track->SetStartAndVisible(view_start, visible_time);
}

void DolmetsWindow::ScrollBarMoved(float value)
{
    BAutolock lock(this);
    // The bar is the source here and is not set again, so no second notice follows from this
    // method.
    view_start = value / 1000;
    PushView();
}

void DolmetsWindow::EnableZoomOut(bool enabled)
{
    control_view->EnableZoomOut(enabled);
    SetEnabled(view_menu, MSG_ZOOM_OUT, enabled);
}

void DolmetsWindow::ZoomIn()
{
    if (tracks.empty() || total_time <= 0)
        return;
    // Halves the view about its centre: from 10 s with 8 s visible to 12 s with 4 s visible, the
    // middle staying at 14 s.
    const float q = visible_time / 4;
    view_start += q;
    visible_time -= 2 * q;
    EnableZoomOut(true);
    UpdateScrollBar();
}

void DolmetsWindow::ZoomOut()
{
    // The limit is tested before doubling, so one step may still pass it, and then zooming out is
    // disabled.
    if (tracks.empty() || total_time <= 0 || visible_time >= kMaxZoomOut * total_time)
        return;
    const float h = visible_time / 2;
    visible_time += 2 * h;
    // Near the start the view stops at zero and the centre moves: 1 s with 4 s visible becomes 0
    // with 8 s.
    view_start = std::max(view_start - h, 0.0f);
    EnableZoomOut(visible_time < kMaxZoomOut * total_time);
    UpdateScrollBar();
}

void DolmetsWindow::ZoomAround(float window_x, float factor)
{
    // Written as a negation so that a factor that is not a number is refused too.
    if (tracks.empty() || total_time <= 0 || !(factor > 0))
        return;
    const SampleView* lane = tracks.front()->Lane();
    const float width = lane ? lane->Bounds().Width() : 0;
    if (width <= 0)
        return;
    // window_x is relative to the window, so it goes through screen coordinates to reach the
    // lane's own.
    const float x = lane->ConvertFromScreen(BPoint(window_x, 0) + Frame().LeftTop()).x;
    const float fraction = std::clamp(x / width, 0.0f, 1.0f);
    // The time under the pointer stays there. From 10 s with 8 s visible and the pointer a quarter
    // across, the anchor is 12 s; factor 0.5 gives 4 s visible from 11 s.
    const float anchor = view_start + fraction * visible_time;
    const float visible =
        std::clamp(visible_time * factor, std::min(visible_time, kMinVisibleTime),
                   std::max(visible_time, kMaxZoomOut * total_time));
    view_start = std::max(anchor - fraction * visible, 0.0f);
    visible_time = visible;
    EnableZoomOut(visible_time < kMaxZoomOut * total_time);
    UpdateScrollBar();
}

void DolmetsWindow::HandleWheel(BMessage* message)
{
    float dx = 0, dy = 0;
    int32 mods = 0;
    BPoint where;
    message->FindFloat("be:wheel_delta_x", &dx);
    message->FindFloat("be:wheel_delta_y", &dy);
    message->FindInt32("modifiers", &mods);
    message->FindPoint("where", &where);
    if (mods & B_COMMAND_KEY) {
        // A notch away from the user zooms in by the square root of a zoom step.
        ZoomAround(where.x, std::pow(2.0f, dy / 2));
        return;
    }
    if (mods & B_SHIFT_KEY) {
        if (!track_bar->IsHidden())
            track_bar->SetValue(track_bar->Value() + dy * kTrackScrollStep);
        return;
    }
    // A horizontal delta wins over a vertical one, and a plain vertical wheel moves along the
    // timeline as well.
    const float along = dx != 0 ? dx : dy;
    if (along == 0 || total_time <= 0)
        return;
    // A notch moves the timeline by the scroll bar's small step.
    float small = 0, large = 0;
    scroll_bar->GetSteps(&small, &large);
    scroll_bar->SetValue(scroll_bar->Value() + along * small);
}

void DolmetsWindow::ShowAll()
{
    // Comes first, as it can shift the tracks and change the length that becomes the visible time.
    CalcTotalTime();
    view_start = 0;
    visible_time = total_time;
    EnableZoomOut(true);
    if (visible_time > 0)
        UpdateScrollBar();
}

void DolmetsWindow::ShowRange()
{
    TrackView* track = ActiveTrackView();
    if (track == nullptr || total_time <= 0)
        return;
    const float start = track->RangeStart();
    const float end = track->RangeEnd();
    // An insert point or a missing range is no stretch to show; going on would make the visible
    // time zero or negative.
    if (start < 0 || end <= start)
        return;
    view_start = start;
    visible_time = end - start;
    EnableZoomOut(true);
    UpdateScrollBar();
}

void DolmetsWindow::SetVisibleTime(float time)
{
    if (time <= 0)
        return;
    visible_time = time;
    // The start is kept unless it no longer fits: at 8 s of 10 s, a visible time of 4 s leaves a
    // range of 6 s and the view moves back to 6 s.
    UpdateScrollBar();
}

void DolmetsWindow::FrameResized(float width, float height)
{
    // AddTrackView uses the stored width for the frame of a new track.
    frame_width = width;
    frame_height = height;
    LayoutTracks();
}

void DolmetsWindow::PlayAll(TrackView* track)
{
    if (track == nullptr)
        return;
    // The loop stretch comes from the active track, which need not be the one played, and takes
    // the place of the command's own extent. PlayDisplay and PlayRange follow the same rule.
    if (float from, to; LoopStretch(&from, &to))
        player->PlayLoop(track, from, to);
    else
        player->PlayAll(track);
    player->StartPlaying();
}

void DolmetsWindow::PlayDisplay(TrackView* track)
{
    if (track == nullptr)
        return;
    if (float from, to; LoopStretch(&from, &to))
        player->PlayLoop(track, from, to);
    else
        player->PlayDisplay(track);
    player->StartPlaying();
}

void DolmetsWindow::PlayRange(TrackView* track)
{
    if (track == nullptr)
        return;
    if (float from, to; LoopStretch(&from, &to))
        player->PlayLoop(track, from, to);
    else
        player->PlayRange(track);
    player->StartPlaying();
}

void DolmetsWindow::PlayGrandMix()
{
    // Stops the player alone. The window's own StopPlayingAll would also end a take.
    player->StopPlayingAll();
    float from = 0, to = 0;
    // Asked once before the loop, so the tracks share the same stretch or all play in full.
    const bool loop = LoopStretch(&from, &to);
    for (TrackView* track : tracks)
        loop ? player->PlayLoop(track, from, to) : player->PlayAll(track);
    player->StartPlaying();
}

void DolmetsWindow::SetMasterGainDb(float db)
{
    // The window and its control keep decibels, while the player gets the converted gain factor.
    master_db = db;
    player->SetMasterGain(gain_from_db(db));
    control_view->SetMasterGain(db);
}

void DolmetsWindow::UpdateMixGains()
{
    // One solo changes how the other tracks sound, so the gains are worked out for the whole list
    // whenever a track's mix, or the list itself, changes.
    const bool soloed = std::any_of(tracks.begin(), tracks.end(),
                                    [](const TrackView* track) { return track->Mix().solo; });
    for (TrackView* track : tracks)
        track->SetSoundingGain(track_gain(track->Mix(), soloed));
}

void DolmetsWindow::StopPlayingAll()
{
    // The stopping flag makes this message go out once, however often stop is called before the
    // answer comes. A take still in the asked stage gets the flag alone, and HandleTakeStarted
    // sends the stop for it.
    if (take.stage == TakeStage::kRecording && !take.stopping)
        SendTakeMessage(MSG_TAKE_STOP); // the record window ends the take, then tells us
    if (take.stage != TakeStage::kNone)
        take.stopping = true;
    // Noted before the player stops, so that a stop with nothing playing does not report the
    // dropouts of an earlier run again.
    const bool was_playing = player->IsPlaying();
    player->StopPlayingAll();
    for (TrackView* track : tracks)
        track->StopPlaying();
    if (buffer_track != nullptr)
        buffer_track->StopPlaying();
    if (const uint32 dropouts = player->Dropouts(); was_playing && dropouts > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "Played with %u %s", unsigned(dropouts),
                      dropouts == 1 ? "dropout" : "dropouts");
        SetMessage(text);
    }
}
