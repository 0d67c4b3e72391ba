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

#include <algorithm>

namespace {

ClipRef clip_ref(const Dolmet* clip)
{
    ClipRef ref;
    if (clip->entry.InitCheck() == B_OK) {
        const BPath path(&clip->entry);
        if (path.InitCheck() == B_OK)
            ref.sound.path = path.Path();
    }
    ref.sound.rate = clip->rate;
    ref.sound.frames = clip->frames;
    ref.first = 0;
    ref.frames = clip->frames;
    ref.start = clip->GetSampleStart();
    return ref;
}

bool same_sound(const ClipRef& a, const ClipRef& b)
{
    return a.sound.path == b.sound.path && a.sound.memory == b.sound.memory;
}

bool same_region(const ClipRef& a, const ClipRef& b)
{
    return same_sound(a, b) && a.first == b.first && a.frames == b.frames;
}

// The track's range as the edit commands see it: [start, end) or none.
bool track_range(const TrackView* track, double* start, double* end)
{
    if (track->RangeStart() < 0 || !(track->RangeEnd() > track->RangeStart()))
        return false;
    *start = track->RangeStart();
    *end = track->RangeEnd();
    return true;
}

size_t index_of(const std::vector<TrackView*>& tracks, const TrackView* track)
{
    return size_t(std::find(tracks.begin(), tracks.end(), track) - tracks.begin());
}

} // namespace

uint64 DolmetsWindow::TrackKey(const TrackView* track)
{
    auto [found, made] = track_keys.try_emplace(track, next_track_key);
    if (made)
        next_track_key++;
    return found->second;
}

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
    if (clip.sound.path.empty())
        return nullptr;
    BEntry entry(clip.sound.path.c_str());
    return lane->AddDolmet(clip.start, &entry);
}

void DolmetsWindow::ApplyClips(SampleView* lane, const std::vector<ClipRef>& wanted,
                               const std::set<std::string>& rebuilt)
{
    std::vector<Dolmet*> have;
    std::vector<ClipRef> refs;
    for (int32 i = 0; i < lane->CountDolmets(); i++) {
        Dolmet* clip = lane->DolmetAt(i);
        const ClipRef ref = clip_ref(clip);
        if (!ref.sound.path.empty() && rebuilt.count(ref.sound.path) > 0) {
            lane->RemoveDolmet(clip); // its samples and picture are of the old file
            i--;
            continue;
        }
        have.push_back(clip);
        refs.push_back(ref);
    }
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
                const BRect before = have[i]->GetRect();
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
    std::erase(result, nullptr);
    lane->ArrangeDolmets(result);
}

void DolmetsWindow::ApplyArrangement(const Arrangement& value, const std::set<std::string>& rebuilt)
{
    BAutolock lock(this);
    // Nothing plays while clips are made, moved and destroyed.
    StopPlayingAll();
    TrackView* active = ActiveTrackView();
    std::set<uint64> wanted;
    for (const TrackState& state : value.tracks)
        wanted.insert(state.key);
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
            track_keys[track] = state.key;
            next_track_key = std::max(next_track_key, state.key + 1);
        }
        order.push_back(track);
    }
    if (order != tracks) {
        tracks = order;
        for (size_t i = 0; i < tracks.size(); i++)
            tracks[i]->SetID(int32(i));
        FrameResized(Bounds().Width(), Bounds().Height());
    }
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

void DolmetsWindow::Commit(const Arrangement& value, const char* action)
{
    ApplyArrangement(value);
    NoteChange(action);
}

void DolmetsWindow::Undo()
{
    BAutolock lock(this);
    if (!history->CanUndo() || filter_runs.pending > 0)
        return;
    const std::string action = history->UndoAction();
    StopPlayingAll(); // no clip streams from a file while it is put back
    std::vector<std::string> restored;
    if (const status_t status = history->Undo(&restored); status != B_OK) {
        SetMessage(("Could not undo " + action + ": " + safe_file_error(status)).c_str());
        return;
    }
    ApplyArrangement(history->Current().value, {restored.begin(), restored.end()});
    change_count = history->Current().count;
    UpdateTitle();
    UpdateEditMenu();
}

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

// "Delete" acts on the active clip.
void DolmetsWindow::UpdateEditItems()
{
    TrackView* track = ActiveTrackView();
    double start = 0;
    double end = 0;
    const bool range = track != nullptr && track_range(track, &start, &end);
    SetEnabled(edit_menu, MSG_DELETE, !range && track != nullptr && track->ActiveDolmet());
}

void DolmetsWindow::HandleEditCommand(uint32 command)
{
    TrackView* track = ActiveTrackView();
    double start = 0;
    double end = 0;
    if (track == nullptr || command != MSG_DELETE || track_range(track, &start, &end))
        return;
    std::vector<std::vector<Dolmet*>> clips;
    const Arrangement value = TakeArrangement(&clips);
    const size_t t = index_of(tracks, track);
    const auto& lane_clips = clips[t];
    const auto found = std::find(lane_clips.begin(), lane_clips.end(), track->ActiveDolmet());
    if (found != lane_clips.end())
        Commit(delete_clip(value, t, size_t(found - lane_clips.begin())), "delete clip");
}

bool DolmetsWindow::BackUpFilterFiles(TrackView* track, std::vector<FileBackup>* files)
{
    SampleView* lane = track->Lane();
    std::set<std::string> seen;
    for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++) {
        const Dolmet* clip = lane->DolmetAt(i);
        // A filter rewrites only files it can write back in their own encoding.
        if (clip->file_type == kFileSndfile || clip->entry.InitCheck() != B_OK)
            continue;
        const std::string path = clip_ref(clip).sound.path;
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
