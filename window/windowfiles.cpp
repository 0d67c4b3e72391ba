// The document window's files: the project file, the grandmix, the clip saves and the
// panels that lead to them.

#include "window/window.h"

#include "app/codes.h"
#include "app/recentprojects.h"
#include "clip/dolmet.h"
#include "platform/app/Message.h"
#include "platform/interface/Alert.h"
#include "platform/interface/FilePanel.h"
#include "platform/interface/FilePanelPlace.h"
#include "platform/storage/Directory.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "tracks/sampleview.h"
#include "tracks/soundwriters.h"
#include "tracks/trackview.h"
#include "window/clipsave.h"
#include "window/exportchoice.h"
#include "window/grandmix.h"
#include "window/projectfile.h"
#include "window/projectmix.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <map>
#include <memory>
#include <new>
#include <string_view>

namespace {

// The save panel is shared by the saves, and its window title records which one it was opened for.
// That window belongs to another thread, so the title is read under its lock. With no window, or a
// lock that fails, the result is empty.
std::string panel_title(BFilePanel* panel)
{
    std::string title;
    if (BWindow* window = panel->Window(); window != nullptr && window->Lock()) {
        title = window->Title();
        window->Unlock();
    }
    return title;
}

// Writes the title that panel_title reads back when the panel answers, so the exact wording
// decides where the answer goes. Nothing happens if the window is gone or can't be locked.
void set_panel_title(BFilePanel* panel, const char* title)
{
    if (BWindow* window = panel->Window(); window != nullptr && window->Lock()) {
        window->SetTitle(title);
        window->Unlock();
    }
}

// "name-2-1.aiff" for the second clip of the third track of project "name" (or "name.dmp"),
// with "-n" added before the extension until no file of that name exists.
std::string free_clip_name(const BDirectory& directory, const std::string& project, int32 track,
                           int32 clip)
{
    // The last dot alone ends the stem, so "a.b.dmp" gives "a.b". A dot in first place is part of
    // the name: ".dmp" stays whole instead of leaving an empty stem.
    std::string stem = project;
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.erase(dot);
    // Both numbers count from zero, as the callers' loops do.
    const std::string base = stem + "-" + std::to_string(track) + "-" + std::to_string(clip);
    std::string name = base + ".aiff";
    // Counting starts at 2: if "name-2-1.aiff" is taken, the next names tried are
    // "name-2-1-2.aiff" and then "name-2-1-3.aiff".
    for (int32 n = 2; directory.Contains(name.c_str()); n++)
        name = base + "-" + std::to_string(n) + ".aiff";
    return name;
}

// Used when the panel's answer carried no format. A title other than the two tested, "Save dolmet"
// included, means AIFF.
ClipFormat format_for_title(const std::string& title)
{
    if (title == "Save WAV")
        return ClipFormat::kWav;
    if (title == "Save raw")
        return ClipFormat::kRaw;
    return ClipFormat::kAiff;
}

// Raw data has no export type, so it is reached through format_for_title alone.
ClipFormat clip_format_of(ExportType type)
{
    return type == ExportType::kWav ? ClipFormat::kWav
           : type == ExportType::kFlac ? ClipFormat::kFlac
                                       : ClipFormat::kAiff;
}

// The kind of file the save panel of that title is for.
const char* panel_kind(const char* title)
{
    // The view makes the comparisons below go by text; two plain char pointers would be compared
    // by address.
    const std::string_view which = title;
    return which == "Save project" ? kPanelProject : which == "Save Grandmix" ? kPanelGrandmix : kPanelDolmet;
}

// Finds the command for a panel title, so that Retry in SaveClipAs asks for the same kind of save
// again. Titles outside the three tested give the general clip save.
uint32 command_for_title(const std::string& title)
{
    if (title == "Save AIFF")
        return MSG_SAVE_DOLMET_AIFF;
    if (title == "Save WAV")
        return MSG_SAVE_DOLMET_WAV;
    if (title == "Save raw")
        return MSG_SAVE_DOLMET_RAW;
    return MSG_SAVE_DOLMET_AS;
}

// A count with its digits in groups of three ("3 200"), as the status line shows it.
std::string grouped_number(uint64 n)
{
    std::string digits = std::to_string(n);
    // The index is signed because it drops below zero for short numbers. For 1234567 it is 4 and
    // then 1, giving "1234 567" and then "1 234 567"; for 200 it starts at 0 and no space goes in.
    for (ptrdiff_t at = ptrdiff_t(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), " ");
    return digits;
}

} // namespace

// Sets up the one save panel for a given save. HandleSavePanel chooses the save by this title, so
// a new or changed title must be matched there and in the title helpers above.
void DolmetsWindow::ShowSavePanel(const char* title, const char* name)
{
    if (std::string_view(title) != "Save project")
        after_save = AfterSave::kNothing; // the panel no longer leads to the project's save
    set_panel_title(save_panel.get(), title);
    // Sound saves offer their formats; a project and raw data have one form only.
    const std::string_view which = title;
    if (which == "Save Grandmix") {
        // The type offered first is the one last chosen for a grandmix, which is remembered apart
        // from the one for clips.
        save_panel->SetSaveTypes(export_panel_types(), export_panel_type(grandmix_format));
    } else if (which == "Save AIFF" || which == "Save WAV") {
        const ExportType type = which == "Save WAV" ? ExportType::kWav : ExportType::kAiff;
        // The title fixes the file type here, while the bit depth is carried over from the last
        // clip format chosen.
        save_panel->SetSaveTypes(export_panel_types(),
                                 export_panel_type({type, clip_format.bits}));
    } else if (which == "Save dolmet") {
        save_panel->SetSaveTypes(export_panel_types(), export_panel_type(clip_format));
    } else {
        // The panel is reused, so the types of an earlier sound save have to be cleared or they
        // would still be offered.
        save_panel->SetSaveTypes({});
    }
    save_panel->SetSaveText(name);
    show_file_panel(save_panel.get(), this, panel_kind(title), ProjectFolder());
}

// The starting folder handed to the file panel. It is empty as long as the project has no name,
// because project_dir is set together with the name in SaveProject.
std::string DolmetsWindow::ProjectFolder() const
{
    if (project_name.empty())
        return "";
    const BPath folder(&project_dir);
    return folder.InitCheck() == B_OK ? folder.Path() : "";
}

status_t DolmetsWindow::OpenProject(BEntry* entry)
{
    // LoadProject also returns 0 for a file it doesn't recognize, so its status alone doesn't
    // prove that a project was read. IsProject is asked as well before the path joins the recent
    // projects.
    const status_t status = LoadProject(entry);
    BPath path;
    if (status == B_OK && IsProject(entry) == B_OK && entry->GetPath(&path) == B_OK)
        note_recent_project(path.Path());
    return status;
}

// Notes the active clip in save_clip before the panel opens, since the answer comes later as a
// message and by then another clip may be active. Without an active clip no panel is shown.
void DolmetsWindow::PrepareClipSave(const char* title)
{
    TrackView* track = ActiveTrackView();
    if (track == nullptr)
        return;
    save_clip = track->ActiveDolmet();
    if (save_clip != nullptr)
        ShowSavePanel(title, save_clip->GetFileName());
}

void DolmetsWindow::HandleSavePanel(BMessage* message)
{
    entry_ref directory;
    const char* name = nullptr;
    // Both the folder and the name are needed; an answer lacking either is dropped before anything
    // is remembered or saved.
    if (message->FindRef(kFieldDirectory, &directory) != B_OK ||
        message->FindString(kFieldName, &name) != B_OK)
        return;
    const std::string title = panel_title(save_panel.get());
    // The folder is remembered before the save is tried, so it is kept even if the save fails.
    remember_panel_folder(panel_kind(title.c_str()), directory.FullPath());
    if (title == "Save project")
        SaveProject(&directory, name);
    else if (title == "Save Grandmix")
        SaveGrandMix(&directory, name, {}, answered_export_format(message));
    else
        SaveClipAs(&directory, name, title.c_str(), answered_export_format(message));
}

void DolmetsWindow::SaveClipAs(const entry_ref* directory_ref, const char* name, const char* title,
                               std::optional<ExportFormat> chosen)
{
    // The clip is taken out of save_clip at once, so each answer uses it up, whatever way this
    // method ends.
    Dolmet* clip = save_clip;
    save_clip = nullptr;
    // The clip may have gone with its track while the panel was open.
    bool present = false;
    // The pointer is only compared with the clips still in the lanes. It must not be followed
    // before this search has found it, as the clip may have been deleted.
    for (TrackView* track : tracks) {
        SampleView* lane = track->Lane();
        for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++)
            present = present || lane->DolmetAt(i) == clip;
    }
    if (!present)
        return;
    const BDirectory directory(directory_ref);
    // Saved over its own file, the clip changes the file it plays from: nothing may be
    // streaming from it meanwhile.
    if (const BPath target(directory.DirPath(), name);
        target.InitCheck() == B_OK && is_clip_file(*clip, target.Path()))
        player->StopPlayingAll();
    // Remembered for the next clip save, which starts from this type and bit depth. This happens
    // before the write, so the choice also outlasts a failure.
    if (chosen)
        clip_format = *chosen;
    const status_t status =
        chosen ? save_clip_file(*clip, directory, name, clip_format_of(chosen->type), chosen->bits)
               : save_clip_file(*clip, directory, name, format_for_title(title));
    if (status == B_OK) {
        std::string text = std::string("Dolmet saved: ") + name;
        SetMessage(text.c_str());
        return;
    }
    SetMessage((std::string("Dolmet could not be saved: ") + name).c_str());
    // A clip still being loaded gets its own wording, because the general text for B_BUSY would
    // not tell the user what to wait for.
    const std::string text =
        status == B_BUSY
            ? save_failure_text("Sorry, I'm unable to save this dolmet", name,
                                "it is still being loaded")
            : save_failure_text("Sorry, I'm unable to save this dolmet", name, status);
    auto* alert = new BAlert("", text.c_str(), "Too bad", "Retry", nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    // Button 1 is Retry. The command is posted, so it runs after this method has returned;
    // save_clip is already null, so the clip has to be picked anew.
    if (alert->Go() == 1)
        PostMessage(command_for_title(title));
}

// Reports a failed project save, where name may be that of a clip file. Retry leaves after_save
// alone, so a close that waits for the save still goes ahead once a retry succeeds; ShowSavePanel
// keeps it too for "Save project".
void DolmetsWindow::ShowSaveAlert(const char* name, status_t reason)
{
    SetMessage((std::string("Project could not be saved: ") + name).c_str());
    const std::string text = save_failure_text("Sorry, I'm unable to save your file", name, reason);
    auto* alert = new BAlert("", text.c_str(), "Never mind", "Retry", nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    alert->SetShortcut(0, B_ESCAPE);
    if (alert->Go() == 1)
        PostMessage(MSG_SAVE_PROJECT_AS);
    else
        after_save = AfterSave::kNothing; // a close waiting for the save stays open
}

// Every clip that exists only in memory (a recording), or in the recovery folder, becomes a
// 16-bit AIFF file beside the project, so that its line can name it; the clip keeps that file
// as its own from then on. On failure, failed names the file that could not be written.
status_t DolmetsWindow::SaveMemoryClips(const BDirectory& directory, const char* project,
                                        std::string* failed)
{
    for (size_t t = 0; t < tracks.size(); t++) {
        SampleView* lane = tracks[t]->Lane();
        for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++) {
            Dolmet* clip = lane->DolmetAt(i);
            // Clips with a file of their own are left alone. Those in the recovery folder are
            // written again even though they have a file, because RemoveRecovery deletes that
            // folder.
            if (clip->entry.InitCheck() == B_OK && !IsRecoveredClip(clip))
                continue;
            const std::string name = free_clip_name(directory, project, int32(t), i);
            const status_t status = save_clip_file(*clip, directory, name.c_str(), ClipFormat::kAiff);
            if (status != B_OK) {
                *failed = name;
                // Clips written before the failure keep their new files. A retry passes over them,
                // since their entries are set by then.
                return status;
            }
            // The entry, its ref and the shown name must all move to the new file together.
            // ArrangementText takes the path from the entry, so this has to be done before the
            // project's text is made.
            clip->entry.SetTo(&directory, name.c_str());
            clip->entry.GetRef(&clip->dir_ref);
            std::snprintf(clip->file_name, sizeof clip->file_name, "%s", name.c_str());
        }
    }
    return B_OK;
}

// Saves under the given folder and name; a null argument stands for the project's present one. The
// steps build on each other through status, and the window takes on the new folder and name only
// after the file is written.
void DolmetsWindow::SaveProject(const entry_ref* directory_ref, const char* name)
{
    const entry_ref dir_ref = directory_ref != nullptr ? *directory_ref : project_dir;
    const std::string file_name = name != nullptr ? name : project_name;
    BDirectory directory(&dir_ref);
    // Holds the name for the alert: the project's own, unless SaveMemoryClips puts a clip's file
    // name here.
    std::string failed = file_name;
    status_t status = directory.InitCheck();
    // An unnamed project would otherwise give a target path that is the folder itself.
    if (status == B_OK && file_name.empty())
        status = B_BAD_VALUE;
    // Memory clips come first: until they have files they have no path, and ArrangementText would
    // leave them out.
    if (status == B_OK)
        status = SaveMemoryClips(directory, file_name.c_str(), &failed);
    if (status == B_OK) {
        failed = file_name;
        const std::string text = ArrangementText([](const Dolmet* clip) {
            BPath path(&clip->entry);
            return path.InitCheck() == B_OK ? std::string(path.Path()) : std::string();
        });
        const BPath target(directory.DirPath(), file_name.c_str());
        status = target.InitCheck() == B_OK
                     ? write_file_safely(target.Path(), text.data(), text.size())
                     : target.InitCheck();
    }
    if (status != B_OK) {
        ShowSaveAlert(failed.c_str(), status);
        return;
    }
    // Reached only after a successful write, so a failed "save as" leaves the window tied to its
    // earlier project file.
    project_entry.SetTo(&directory, file_name.c_str());
    project_dir = dir_ref;
    project_name = file_name;
    if (BPath saved(&project_entry); saved.InitCheck() == B_OK)
        note_recent_project(saved.Path());
    ChangesSaved();
}

std::string
DolmetsWindow::ArrangementText(const std::function<std::string(const Dolmet*)>& path_of) const
{
    // The result is the two headers, the track mix lines, the master line and then the clip lines.
    // Clip lines are gathered apart because a track's mix line is decided only after its clips
    // have been gone through.
    std::string text(proj_header, kProjHeaderSize);
    text.append(header, kHeaderSize);
    std::string clip_lines;
    for (size_t t = 0; t < tracks.size(); t++) {
        SampleView* lane = tracks[t]->Lane();
        // In time order, as the arrangement's value holds them: a clip dragged past another
        // stays behind it in the lane until a clip loads, but is saved in its place.
        std::vector<const Dolmet*> clips;
        for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++)
            clips.push_back(lane->DolmetAt(i));
        // Clips starting at 0, 44100 and 22050 are saved as 0, 22050, 44100. The sort is stable,
        // so clips with the same start keep their order in the lane.
        std::stable_sort(clips.begin(), clips.end(), [](const Dolmet* a, const Dolmet* b) {
            return a->GetSampleStart() < b->GetSampleStart();
        });
        bool written = false;
        for (const Dolmet* clip : clips) {
            // The caller decides which file stands for a clip: SaveProject gives the clip's own
            // entry, WriteRecovery may give a copy in the recovery folder. An empty path leaves
            // the clip out.
            const std::string path = path_of(clip);
            if (!path.empty())
                clip_lines += format_project_line(int32(t), clip->GetSampleStart(), path.c_str());
            // A region line holds no track or start, so its place right after the clip's line is
            // what ties the two together. A clip used whole needs none.
            if (!path.empty() && !clip->WholeRegion())
                clip_lines += format_region_line(clip->RegionFirst(), clip->RegionFrames());
            // One clip with a path is enough. LoadProject would count a mix line for a track
            // without clips as skipped.
            written = written || !path.empty();
        }
        // A track without clip lines is not there to read its settings back into.
        if (written && !(tracks[t]->Mix() == TrackMix{}))
            text += format_track_mix_line(int32(t), tracks[t]->Mix());
    }
    // A master at 0 dB is left out, so a project without this line has the master at its neutral
    // level.
    if (master_db != 0)
        text += format_master_line(master_db);
    return text + clip_lines;
}

status_t DolmetsWindow::IsProject(BEntry* entry) { return is_project(entry); }

// Adds the file's tracks to those already in the window; it does not clear the window first. Only
// a file that can't be opened gives an error status. The other failures show a message and return
// 0, so a caller can't tell them from success.
status_t DolmetsWindow::LoadProject(BEntry* entry)
{
    BFile file(entry, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    char mark[kProjHeaderSize];
    // The lengths are given, so every byte of the header is compared, even a zero byte. A file
    // shorter than the header fails here too.
    if (file.Read(mark, sizeof mark) != ssize_t(sizeof mark) ||
        std::string_view(mark, sizeof mark) != std::string_view(proj_header, kProjHeaderSize)) {
        SetMessage("Projectfile is not recognized");
        return 0;
    }
    off_t size = 0;
    if (file.GetSize(&size) != B_OK || size < off_t(kProjHeaderSize)) {
        SetMessage("Projectfile is not sized");
        return 0;
    }
    const size_t rest = size_t(size) - kProjHeaderSize;
    // One byte more than the rest of the file, for the closing zero. The nothrow form turns a size
    // that can't be had into a message instead of an exception.
    std::unique_ptr<char[]> text(new (std::nothrow) char[rest + 1]);
    if (text == nullptr) {
        SetMessage("Projectfile could not be loaded");
        return 0;
    }
    const ssize_t got = file.Read(text.get(), rest);
    // A failed read counts as empty text, which keeps the index of the closing zero within the
    // buffer.
    const size_t length = got > 0 ? size_t(got) : 0;
    text[length] = '\0';

    // From here on the window's tracks change, so it stays locked until the method returns.
    BAutolock lock(this);
    // Loaded into an empty window, the project is the arrangement's starting point; added to
    // one that holds something, it is a change.
    const bool starting_point = tracks.empty() && project_name.empty() && !HasChanges();
    TrackView* current = nullptr;
    int32 previous = -1;
    int32 skipped = 0;
    int32 bad_mix = 0;
    const ProjectMix mix = parse_project_mix(text.get(), length, &bad_mix);
    std::map<int32, TrackView*> numbered; // the first track begun by each track number
    for (const ProjectLine& line : parse_project_text(text.get(), length, &skipped)) {
        BEntry clip_entry(line.path.c_str());
        // This entry follows links, so a link is judged by what it leads to. A missing file passes
        // the test below and goes on to AddDolmet.
        const BEntry target(line.path.c_str(), true);
        // A line naming a folder, device, FIFO or socket is skipped: never opened as sound.
        if (clip_entry.InitCheck() != B_OK || (target.Exists() && !target.IsFile())) {
            skipped++;
            continue;
        }
        // A new track begins whenever the number differs from the line before. Numbers 0, 0, 2
        // make two tracks; 0, 1, 0 make three, and emplace keeps the first of them as track 0 for
        // the mix settings.
        if (line.track != previous) {
            current = AddTrackView();
            numbered.emplace(line.track, current);
        }
        Dolmet* clip = current != nullptr ? current->AddDolmet(line.start, &clip_entry) : nullptr;
        // A negative frame count marks a line without a region, and the clip then stays whole. The
        // visible values depend on the region, so they are worked out again after it is set.
        if (clip != nullptr && line.region_frames >= 0) {
            clip->SetRegion(line.region_first, line.region_frames);
            clip->CalcVisibleVars();
        }
        previous = line.track;
    }
    skipped += bad_mix;
    // Settings are applied after all the clips, when the map from the file's numbers to the new
    // tracks is complete. File numbers can't serve as positions, as the window may already have
    // held tracks.
    for (const auto& [number, settings] : mix.tracks) {
        const auto found = numbered.find(number);
        if (found != numbered.end())
            found->second->SetMix(settings);
        else
            skipped++;
    }
    if (mix.has_master)
        SetMasterGainDb(mix.master_db);
    UpdateMixGains();
    CalcTotalTime();
    if (skipped > 0) {
        char message[80];
        std::snprintf(message, sizeof message, "Projectfile loaded, %d %s skipped", int(skipped),
                      skipped == 1 ? "line" : "lines");
        SetMessage(message);
    }
    // previous is still -1 if no clip line was taken, and then there is no change to note. For a
    // starting point the current history entry is replaced, so undo does not lead back to the
    // empty window.
    if (!starting_point && previous != -1)
        NoteChange("open project");
    else if (starting_point && history != nullptr)
        history->ReplaceCurrent(TakeArrangement());
    return 0;
}

// Mixes the tracks into path and returns the first failure met. frames and clipped are set only on
// success, so callers should give them a value beforehand.
status_t DolmetsWindow::WriteGrandMix(const char* path, const std::function<void(float)>& progress,
                                      uint32* frames, ExportFormat format, uint64* clipped)
{
    player->StopPlayingAll();
    // The mix is written beside its target and renamed over it, so a clip could still read
    // its old file; but the user would lose that sound all the same.
    for (TrackView* track : tracks) {
        SampleView* lane = track->Lane();
        for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++) {
            if (is_clip_file(*lane->DolmetAt(i), path))
                return kGrandmixOverItsSource;
        }
    }
    SafeFile file(path);
    if (file.InitCheck() != B_OK)
        return file.InitCheck();
    const GrandmixResult result = write_grandmix(file.File(), tracks, progress, format, gain_from_db(master_db));
    if (result.status != B_OK)
        return result.status;
    // Commit puts the finished mix in the target's place; the returns before it leave an existing
    // file there as it was.
    if (status_t status = file.Commit(); status != B_OK)
        return status;
    SetFileType(file.File(), export_file_type(format.type));
    *frames = result.frames;
    if (clipped != nullptr)
        *clipped = result.clipped;
    return B_OK;
}

// Checks the target, runs WriteGrandMix and reports the outcome in the status line. The return
// value tells whether the file was written; a missing folder or name gives false without a
// message.
bool DolmetsWindow::SaveGrandMix(const entry_ref* directory_ref, const char* name,
                                 const std::function<void(float)>& progress,
                                 std::optional<ExportFormat> chosen)
{
    if (directory_ref == nullptr || name == nullptr || name[0] == '\0')
        return false;
    player->StopPlayingAll();
    BDirectory directory(directory_ref);
    const BPath target(directory.DirPath(), name);
    status_t status = directory.InitCheck() != B_OK ? directory.InitCheck() : target.InitCheck();
    uint32 frames = 0;
    uint64 clipped = 0;
    if (status == B_OK) {
        ExportFormat format;
        // Only a format the user chose is remembered for the next panel. Otherwise the name sets
        // the type and the other settings keep their defaults.
        if (chosen)
            grandmix_format = format = *chosen;
        else
            export_type_for_name(name, &format.type); // .wav, .flac; AIFF otherwise
        int32 shown = -1;
        status = WriteGrandMix(target.Path(), [&](float done) {
            // The text changes only with the whole percent: 0.503 and 0.508 both give 50, so the
            // second draws nothing. Starting from -1 lets 0 % be shown.
            if (const int32 percent = int32(done * 100); percent != shown) {
                shown = percent;
                char text[64];
                std::snprintf(text, sizeof text, "Saving grandmix… %d %%", int(percent));
                SetMessage(text);
                // The mix is written within this call, so a visible window is redrawn here instead
                // of waiting for the method to return.
                if (!IsHidden())
                    UpdateIfNeeded();
            }
            // The caller's own callback hears of every step, also those that leave the percent
            // unchanged.
            if (progress)
                progress(done);
        }, &frames, format, &clipped);
    }
    char text[B_FILE_NAME_LENGTH + 64];
    if (status != B_OK) {
        std::snprintf(text, sizeof text, "Grandmix could not be written: %s", name);
        SetMessage(text);
        const std::string alert_text = save_failure_text("Sorry, I'm unable to save the grandmix",
                                                         name, grandmix_error(status));
        auto* alert = new BAlert("", alert_text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                                 B_WARNING_ALERT);
        alert->SetShortcut(0, B_ESCAPE);
        alert->Go(nullptr);
        return false;
    }
    // Whole seconds, rounded down. A mix of 125 seconds is shown as "2:05", the seconds padded to
    // two digits.
    const uint32 seconds = frames / kGrandmixRate;
    std::snprintf(text, sizeof text, "Grandmix saved: %s, %u:%02u", name, seconds / 60,
                  seconds % 60);
    std::string shown = text;
    // Added to a string instead of the fixed buffer, which is sized for a file name and a short
    // text.
    if (clipped > 0)
        shown += " — " + grouped_number(clipped) + (clipped == 1 ? " sample" : " samples") +
                 " clipped";
    SetMessage(shown.c_str());
    return true;
}
