// The document window's editing: the arrangement taken from the views and brought back to
// them, the undo history, and the "Edit" commands on the active track.

#include "window/window.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "clip/soundheader.h"
#include "platform/app/Message.h"
#include "platform/interface/Menu.h"
#include "platform/interface/MenuItem.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/copybuffer.h"

#include <algorithm>

namespace {

// Edits run as a round trip: TakeArrangement reads the views into a plain value, helpers compute a
// new value from it, and ApplyArrangement changes the views to match. Commit joins the last step
// with NoteChange, which records what the views then hold as an undo step. Undo and Redo skip the
// computing and apply the value of a history step, after the history has put back the files that
// step touched. Tracks are matched by a key that outlives their views, clips by their sound,
// region and start. The arrangement is taken and applied under the window's lock.
ClipRef clip_ref(const Dolmet* clip)
{
    ClipRef ref;
    ref.source = clip->Source();
    ref.first = clip->RegionFirst();
    ref.frames = clip->RegionFrames();
    ref.start = clip->GetSampleStart();
    return ref;
}

// Empty for a clip without a valid file, such as one kept only in memory, and for a file whose
// path cannot be resolved. BackUpFilterFiles skips such clips.
std::string file_path(const ClipRef& clip)
{
    if (!clip.source.file.IsValid())
        return "";
    const BPath path(&clip.source.file);
    return path.InitCheck() == B_OK ? path.Path() : "";
}

bool same_sound(const ClipRef& a, const ClipRef& b)
{
    return a.source.file == b.source.file && a.source.memory == b.source.memory;
}

// The start is left out on purpose: ApplyClips uses this to recognise a clip that only moved along
// its lane.
bool same_region(const ClipRef& a, const ClipRef& b)
{
    return same_sound(a, b) && a.first == b.first && a.frames == b.frames;
}

// The track's range as the edit commands see it: [start, end) or none.
bool track_range(const TrackView* track, double* start, double* end)
{
    // A negative start means that no range is set. The negated comparison also turns away an empty
    // range, where end equals start. On false, *start and *end keep what the caller put there.
    if (track->RangeStart() < 0 || !(track->RangeEnd() > track->RangeStart()))
        return false;
    *start = track->RangeStart();
    *end = track->RangeEnd();
    return true;
}

// For a view that is not in the list the result is tracks.size(). Callers index with the result,
// so the view has to be one of the list.
size_t index_of(const std::vector<TrackView*>& tracks, const TrackView* track)
{
    return size_t(std::find(tracks.begin(), tracks.end(), track) - tracks.begin());
}

} // namespace

// A view gets its key the first time it is asked about and keeps it from then on. History steps
// name tracks by key, not by pointer, because undoing a removal makes a new view for the old
// track.
uint64 DolmetsWindow::TrackKey(const TrackView* track)
{
    auto [found, made] = track_keys.try_emplace(track, next_track_key);
    if (made)
        next_track_key++;
    return found->second;
}

// The result and clips run parallel: value.tracks[t].clips[i] describes (*clips)[t][i], and t is
// also the index in tracks. HandleEditCommand and HandleMoveToTrack rely on this to turn a clip
// pointer into an index of the value.
Arrangement DolmetsWindow::TakeArrangement(std::vector<std::vector<Dolmet*>>* clips)
{
    BAutolock lock(this);
    Arrangement value;
    if (clips != nullptr)
        clips->clear();
    for (TrackView* track : tracks) {
        TrackState state;
        state.key = TrackKey(track);
        state.mix = track->Mix();
        SampleView* lane = track->Lane();
        std::vector<std::pair<ClipRef, Dolmet*>> taken;
        for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++)
            taken.emplace_back(clip_ref(lane->DolmetAt(i)), lane->DolmetAt(i));
        // Lanes may hold their clips in another order, while the value is ordered by time. The
        // stable sort keeps clips with equal starts in lane order, so an unchanged lane gives an
        // equal value again, which NoteChange needs to notice that nothing changed.
        std::stable_sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) {
            return a.first.start < b.first.start;
        });
        for (const auto& [ref, clip] : taken)
            state.clips.push_back(ref);
        if (clips != nullptr) {
            clips->emplace_back();
            for (const auto& [ref, clip] : taken)
                clips->back().push_back(clip);
        }
        value.tracks.push_back(std::move(state));
    }
    value.master_db = master_db;
    return value;
}

Dolmet* DolmetsWindow::MakeClip(SampleView* lane, const ClipRef& clip)
{
    return lane->AddClip(clip.source, clip.start, clip.first, clip.frames);
}

// Existing clips are matched to the wanted ones in three passes, from the closest match to the
// loosest, so that a loose match cannot take a clip that another entry matches exactly. What stays
// unmatched is removed, and what is still wanted is made.
void DolmetsWindow::ApplyClips(SampleView* lane, const std::vector<ClipRef>& wanted,
                               const std::set<std::string>& rebuilt)
{
    std::vector<Dolmet*> have;
    std::vector<ClipRef> refs;
    for (int32 i = 0; i < lane->CountDolmets(); i++) {
        Dolmet* clip = lane->DolmetAt(i);
        const ClipRef ref = clip_ref(clip);
        if (!rebuilt.empty() && rebuilt.count(file_path(ref)) > 0) {
            lane->RemoveDolmet(clip); // its samples and picture are of the old file
            // The next clip has moved into this index, so the loop must look at it again.
            i--;
            continue;
        }
        have.push_back(clip);
        refs.push_back(ref);
    }
    // result[j] is the clip serving wanted[j]. used[i] lets each existing clip serve one entry
    // only, so two identical copies on the lane stay two clips.
    std::vector<Dolmet*> result(wanted.size(), nullptr);
    std::vector<bool> used(have.size(), false);
    // Clips that stay as they are, then clips that only moved.
    for (size_t j = 0; j < wanted.size(); j++) {
        for (size_t i = 0; i < have.size() && result[j] == nullptr; i++) {
            if (!used[i] && refs[i] == wanted[j]) {
                used[i] = true;
                result[j] = have[i];
            }
        }
    }
    for (size_t j = 0; j < wanted.size(); j++) {
        for (size_t i = 0; i < have.size() && result[j] == nullptr; i++) {
            if (!used[i] && same_region(refs[i], wanted[j])) {
                used[i] = true;
                result[j] = have[i];
                // The rectangle is taken before the move, because both the old and the new place
                // have to be redrawn.
                const BRect before = have[i]->GetRect();
                have[i]->SetSampleStart(wanted[j].start);
                lane->Invalidate(before | have[i]->GetRect());
            }
        }
    }
    // Clips of the same sound with another region (trimmed, split) keep their samples.
    for (size_t j = 0; j < wanted.size(); j++) {
        for (size_t i = 0; i < have.size() && result[j] == nullptr; i++) {
            // Example: a clip of 1000 frames is wanted as frames 0 to 399 and 400 to 999. The
            // first entry takes the existing clip and trims it to 400 frames; the second finds it
            // used and gets a new clip below.
            if (!used[i] && refs[i].source == wanted[j].source) {
                used[i] = true;
                result[j] = have[i];
                const BRect before = have[i]->GetRect();
                have[i]->SetRegion(wanted[j].first, wanted[j].frames);
                have[i]->SetSampleStart(wanted[j].start);
                lane->Invalidate(before | have[i]->GetRect());
            }
        }
    }
    for (size_t i = 0; i < have.size(); i++) {
        if (!used[i])
            lane->RemoveDolmet(have[i]);
    }
    for (size_t j = 0; j < wanted.size(); j++) {
        if (result[j] == nullptr)
            result[j] = MakeClip(lane, wanted[j]);
    }
    // Where no clip could be made the slot is still null; it is dropped so that the lane is given
    // real clips only, in the order wanted.
    std::erase(result, nullptr);
    lane->ArrangeDolmets(result);
}

void DolmetsWindow::ApplyArrangement(const Arrangement& value, const std::set<std::string>& rebuilt)
{
    BAutolock lock(this);
    // Nothing plays while clips are made, moved and destroyed.
    StopPlayingAll();
    // The view may be removed below, so this pointer is only compared with the remaining tracks
    // before it is used again.
    TrackView* active = ActiveTrackView();
    std::set<uint64> wanted;
    for (const TrackState& state : value.tracks)
        wanted.insert(state.key);
    // The loop walks a copy, since removing a view changes the list itself.
    for (TrackView* track : std::vector<TrackView*>(tracks)) {
        if (wanted.count(TrackKey(track)) == 0)
            RemoveTrackView(track);
    }
    std::vector<TrackView*> order;
    for (const TrackState& state : value.tracks) {
        TrackView* track = nullptr;
        for (TrackView* t : tracks) {
            if (TrackKey(t) == state.key)
                track = t;
        }
        if (track == nullptr) {
            track = AddTrackView();
            // The new view takes over the key from the value, so that other history steps naming
            // this track find it. The counter is moved past it: with key 7 and a counter of 5, the
            // next new track gets 8.
            track_keys[track] = state.key;
            next_track_key = std::max(next_track_key, state.key + 1);
        }
        order.push_back(track);
    }
    // A track brought back may belong between others. IDs are positions in the list, so they are
    // given anew after reordering, before the layout.
    if (order != tracks) {
        tracks = order;
        for (size_t i = 0; i < tracks.size(); i++)
            tracks[i]->SetID(int32(i));
        LayoutTracks();
    }
    // From here on tracks[i] and value.tracks[i] are the same track.
    for (size_t i = 0; i < tracks.size(); i++) {
        ApplyClips(tracks[i]->Lane(), value.tracks[i].clips, rebuilt);
        tracks[i]->SetMix(value.tracks[i].mix);
    }
    UpdateMixGains();
    if (value.master_db != master_db)
        SetMasterGainDb(value.master_db);
    if (std::find(tracks.begin(), tracks.end(), active) != tracks.end())
        ActivateTrackView(active);
    CalcTotalTime();
}

void DolmetsWindow::NoteChange(const char* action, std::vector<FileBackup> files)
{
    BAutolock lock(this);
    // The serial only goes up, while change_count goes back on undo. After changes 1, 2 and 3 and
    // one undo the count is 2, yet the next change gets 4. Were it 3 again, an arrangement saved
    // at 3 would pass for this different one.
    change_count = ++change_serial;
    Arrangement value = TakeArrangement();
    if (history == nullptr)
        history = std::make_unique<EditHistory>(Arrangement{}, 0);
    // A filter leaves the arrangement as it was: the step before it is the same value.
    if (!files.empty())
        history->ReplaceCurrent(value);
    // A report that changed nothing in the value (a second report of one change, a take
    // that has only begun) makes no step of its own.
    if (files.empty() && value == history->Current().value)
        history->ReplaceCurrentCount(change_count);
    else
        history->Record(std::move(value), action, change_count, std::move(files));
    UpdateTitle();
    UpdateEditMenu();
}

// The order matters: NoteChange reads the arrangement back from the views, so the step holds what
// was really made, not what was asked for.
void DolmetsWindow::Commit(const Arrangement& value, const char* action)
{
    ApplyArrangement(value);
    NoteChange(action);
}

void DolmetsWindow::Undo()
{
    BAutolock lock(this);
    // Filters still running may be rewriting the very files that a step would put back.
    if (!history->CanUndo() || filter_runs.pending > 0)
        return;
    // Read before the step is taken, since afterwards the history names another action.
    const std::string action = history->UndoAction();
    StopPlayingAll(); // no clip streams from a file while it is put back
    std::vector<std::string> restored;
    if (const status_t status = history->Undo(&restored); status != B_OK) {
        SetMessage(("Could not undo " + action + ": " + safe_file_error(status)).c_str());
        return;
    }
    // Clips playing a restored file are made again even where the value is unchanged, because
    // their samples come from the file as it was.
    ApplyArrangement(history->Current().value, {restored.begin(), restored.end()});
    // The count returns with the step, so undoing back to the saved arrangement also takes the "*"
    // out of the title.
    change_count = history->Current().count;
    UpdateTitle();
    UpdateEditMenu();
}

// Mirrors Undo, with the same order: name, stop, files, views, count. A failure leaves the views
// and the count as they were.
void DolmetsWindow::Redo()
{
    BAutolock lock(this);
    if (!history->CanRedo() || filter_runs.pending > 0)
        return;
    const std::string action = history->RedoAction();
    StopPlayingAll();
    std::vector<std::string> restored;
    if (const status_t status = history->Redo(&restored); status != B_OK) {
        SetMessage(("Could not redo " + action + ": " + safe_file_error(status)).c_str());
        return;
    }
    ApplyArrangement(history->Current().value, {restored.begin(), restored.end()});
    change_count = history->Current().count;
    UpdateTitle();
    UpdateEditMenu();
}

void DolmetsWindow::UpdateEditMenu()
{
    if (edit_menu == nullptr || history == nullptr)
        return;
    const bool idle = filter_runs.pending == 0;
    if (BMenuItem* undo = edit_menu->FindItem(MSG_UNDO)) {
        const std::string action = history->UndoAction();
        undo->SetLabel(action.empty() ? "Undo" : ("Undo " + action).c_str());
        undo->SetEnabled(idle && history->CanUndo());
    }
    if (BMenuItem* redo = edit_menu->FindItem(MSG_REDO)) {
        const std::string action = history->RedoAction();
        redo->SetLabel(action.empty() ? "Redo" : ("Redo " + action).c_str());
        redo->SetEnabled(idle && history->CanRedo());
    }
}

// "Delete" acts on the range or, without one, the active clip; "Split" on the insert point.
void DolmetsWindow::UpdateEditItems()
{
    TrackView* track = ActiveTrackView();
    double start = 0;
    double end = 0;
    const bool range = track != nullptr && track_range(track, &start, &end);
    SetEnabled(edit_menu, MSG_DELETE, range || (track != nullptr && track->ActiveDolmet()));
    // The same conditions are checked again in HandleEditCommand, which does nothing when they
    // fail.
    SetEnabled(edit_menu, MSG_SPLIT, !range && track != nullptr && track->InsertTime() >= 0 &&
                                         track->Lane()->FindDolmet(track->InsertTime()));
    SetEnabled(play_menu, MSG_PLAY_COPYBUFFER, !copy_buffer().Empty());
}

void DolmetsWindow::HandleEditCommand(uint32 command)
{
    TrackView* track = ActiveTrackView();
    if (track == nullptr)
        return;
    std::vector<std::vector<Dolmet*>> clips;
    // The commands compute on this value and leave the views alone until Commit, so each command
    // becomes a single undo step.
    const Arrangement value = TakeArrangement(&clips);
    const size_t t = index_of(tracks, track);
    double start = 0;
    double end = 0;
    const bool range = track_range(track, &start, &end);
    switch (command) {
    case MSG_COPY:
    case MSG_CUT:
        if (!range)
            return;
        set_copy_buffer(copy_range(value, t, start, end));
        SetEnabled(play_menu, MSG_PLAY_COPYBUFFER, !copy_buffer().Empty());
        if (command == MSG_CUT)
            Commit(delete_range(value, t, start, end), "cut");
        return;
    case MSG_PASTE: {
        const ClipBuffer buffer = copy_buffer();
        if (buffer.Empty())
            return;
        // Pasting over a range replaces it: the range is deleted first and the buffer goes in at
        // its start, both as one step.
        if (range)
            Commit(paste_clips(delete_range(value, t, start, end), t, start, buffer), "paste");
        else if (track->InsertTime() >= 0)
            Commit(paste_clips(value, t, track->InsertTime(), buffer), "paste");
        return;
    }
    case MSG_DELETE: {
        if (range) {
            Commit(delete_range(value, t, start, end), "delete");
            return;
        }
        const auto& lane_clips = clips[t];
        // Without an active clip, or with one that is not on this lane, nothing is found and
        // nothing is deleted.
        const auto found = std::find(lane_clips.begin(), lane_clips.end(), track->ActiveDolmet());
        if (found != lane_clips.end())
            Commit(delete_clip(value, t, size_t(found - lane_clips.begin())), "delete clip");
        return;
    }
    case MSG_SPLIT: {
        const double at = track->InsertTime();
        if (range || at < 0)
            return;
        // The active clip when the insert point lies in it, else the first clip there.
        const auto& lane_clips = clips[t];
        // Both ends are excluded, so neither half can be empty: a clip from 2 s to 5 s is not
        // split at 2 or at 5.
        const auto inside = [&](size_t i) {
            const ClipRef& c = value.tracks[t].clips[i];
            return double(c.start) < at && at < c.End();
        };
        size_t which = lane_clips.size();
        for (size_t i = 0; i < lane_clips.size(); i++) {
            // The first clip that fits is taken, and a later one replaces it only if it is the
            // active clip.
            if (inside(i) && (which == lane_clips.size() || lane_clips[i] == track->ActiveDolmet()))
                which = i;
        }
        if (which < lane_clips.size())
            Commit(split_clip(value, t, which, at), "split clip");
        return;
    }
    default:
        return;
    }
}

void DolmetsWindow::HandleMoveToTrack(BMessage* message)
{
    int32 index = -1;
    BPoint where;
    if (message->FindInt32(kFieldId, &index) != B_OK || message->FindPoint(kFieldWhere, &where) != B_OK)
        return;
    int32 from_id = -1;
    message->FindInt32(kFieldTrack, &from_id);
    TrackView* from = GetTrackView(from_id);
    if (from == nullptr)
        return;
    TrackView* to = nullptr;
    for (TrackView* track : tracks) {
        if (track->Bounds().Contains(track->ConvertFromScreen(where)))
            to = track;
    }
    // The message counts in lane order, the value in time order, so the clip is looked up by
    // pointer to get its index there.
    Dolmet* clip = from->Lane()->DolmetAt(index);
    std::vector<std::vector<Dolmet*>> clips;
    const Arrangement value = TakeArrangement(&clips);
    const size_t t = index_of(tracks, from);
    const auto found = std::find(clips[t].begin(), clips[t].end(), clip);
    if (clip == nullptr || found == clips[t].end())
        return;
    if (to == nullptr || to == from) {
        // Dropped outside the tracks: a move along its own lane, if any.
        CalcTotalTime();
        NoteChange("move clip");
        return;
    }
    // The clip already carries its new start from the drag; only the track changes here.
    Commit(move_clip(value, t, size_t(found - clips[t].begin()), index_of(tracks, to),
                     clip->GetSampleStart()),
           "move clip");
}

// Either every file has its copy or none is left: on a failure the copies already made are deleted
// and the list is emptied, so the caller must not run the filter.
bool DolmetsWindow::BackUpFilterFiles(TrackView* track, std::vector<FileBackup>* files)
{
    SampleView* lane = track->Lane();
    std::set<std::string> seen;
    for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++) {
        const Dolmet* clip = lane->DolmetAt(i);
        // A filter rewrites only files it can write back in their own encoding.
        if (clip->file_type == kFileSndfile || clip->entry.InitCheck() != B_OK)
            continue;
        const std::string path = file_path(clip_ref(clip));
        // Several clips may play one file; it is copied once.
        if (path.empty() || !seen.insert(path).second)
            continue;
        FileBackup backup{path, "", ""};
        if (const status_t status = back_up_file(path, &backup.before); status != B_OK) {
            for (const FileBackup& made : *files)
                BEntry(made.before.c_str()).Remove();
            files->clear();
            const std::string text = "The filter was not applied: no copy of " + path +
                                     " could be kept for undo (" + safe_file_error(status) + ")";
            SetMessage(text.c_str());
            return false;
        }
        files->push_back(backup);
    }
    return true;
}

void DolmetsWindow::PlayCopyBuffer()
{
    const ClipBuffer buffer = copy_buffer();
    if (buffer.Empty())
        return;
    StopPlayingAll();
    if (buffer_track == nullptr) {
        // The view is made once and kept hidden for later plays. It is not in tracks, so it enters
        // neither the arrangement nor the history.
        buffer_track = new TrackView(BRect(0, 0, frame_width - 1, kTrackHeight - 1), -1);
        AddChild(buffer_track);
        buffer_track->Hide();
    }
    SampleView* lane = buffer_track->Lane();
    // Clips of the previous play are still on the lane and would sound along with the new ones.
    while (lane->CountDolmets() > 0)
        lane->RemoveDolmet(0L);
    for (const ClipRef& clip : buffer.clips)
        lane->AddClip(clip.source, clip.start, clip.first, clip.frames);
    player->PlayAll(buffer_track);
    player->StartPlaying();
}
