// The document window's recovery folder: the unsaved arrangement kept for the next start, as
// a project file whose clips kept only in memory are AIFF files beside it.

#include "window/window.h"

#include "app/recoveryfolder.h"
#include "clip/dolmet.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/Path.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "tracks/sampleview.h"
#include "tracks/trackview.h"
#include "window/clipsave.h"
#include "window/projectfile.h"

#include <map>
#include <set>

namespace {

constexpr char kMemoryClipPrefix[] = "memory-";

std::string clip_path(const Dolmet* clip)
{
    BPath path(&clip->entry);
    return path.InitCheck() == B_OK ? std::string(path.Path()) : std::string();
}

} // namespace

bool DolmetsWindow::IsRecoveredClip(const Dolmet* clip) const
{
    if (recovery_folder.empty())
        return false;
    const std::string path = clip_path(clip);
    return path.rfind(recovery_folder + "/", 0) == 0;
}

void DolmetsWindow::RemoveRecovery()
{
    if (recovery_folder.empty())
        return;
    if (remove_recovery_folder(recovery_folder) != B_OK)
        return; // kept: it is offered again at the next start
    recovery_folder.clear();
    recovered_count = 0;
}

void DolmetsWindow::WriteRecovery()
{
    BAutolock lock(this);
    if (!HasChanges() || (!recovery_folder.empty() && recovered_count == change_count))
        return;
    std::string failure;
    if (recovery_folder.empty()) {
        BPath folder;
        if (const status_t status = make_recovery_folder(&folder); status != B_OK) {
            failure = strerror_status(status);
        } else {
            recovery_folder = folder.Path();
        }
    }
    // The clips kept only in memory are written under names no file of the folder has yet, so
    // that the arrangement written before stays whole until the new one replaces it.
    BDirectory directory(recovery_folder.c_str());
    std::map<const Dolmet*, std::string> memory_clips;
    for (size_t t = 0; failure.empty() && t < tracks.size(); t++) {
        SampleView* lane = tracks[t]->Lane();
        for (int32 i = 0; failure.empty() && lane != nullptr && i < lane->CountDolmets(); i++) {
            Dolmet* clip = lane->DolmetAt(i);
            if (clip->entry.InitCheck() == B_OK)
                continue;
            std::string name;
            for (int32 n = 0; name.empty() || directory.Contains(name.c_str()); n++)
                name = kMemoryClipPrefix + std::to_string(change_count) + "-" +
                       std::to_string(t) + "-" + std::to_string(i) + "-" + std::to_string(n) +
                       ".aiff";
            if (const status_t status =
                    save_clip_file(*clip, directory, name.c_str(), ClipFormat::kAiff);
                status != B_OK)
                failure = name + ": " + safe_file_error(status);
            else
                memory_clips[clip] = recovery_folder + "/" + name;
        }
    }
    if (failure.empty()) {
        std::string text = ArrangementText([&](const Dolmet* clip) {
            const auto found = memory_clips.find(clip);
            return found != memory_clips.end() ? found->second : clip_path(clip);
        });
        // A take being recorded is kept as the clip on a new track that it will become: its
        // file is a whole sound file at every moment.
        if (take.stage == TakeStage::kRecording)
            text += format_project_line(int32(tracks.size()), take.start, take.path.c_str());
        if (const status_t status =
                write_recovery_file(recovery_folder, kRecoveredArrangement, text);
            status != B_OK)
            failure = safe_file_error(status);
    }
    // After a failure the clips just written go; after success the earlier ones, which the
    // new arrangement no longer names.
    std::vector<std::string> stale;
    if (!failure.empty()) {
        for (const auto& [clip, path] : memory_clips)
            stale.push_back(path);
    } else {
        std::set<std::string> named;
        for (const auto& [clip, path] : memory_clips)
            named.insert(path);
        for (TrackView* track : tracks) {
            SampleView* lane = track->Lane();
            for (int32 i = 0; lane != nullptr && i < lane->CountDolmets(); i++)
                named.insert(clip_path(lane->DolmetAt(i)));
        }
        BEntry entry;
        directory.Rewind();
        while (directory.GetNextEntry(&entry) == B_OK) {
            const std::string path = recovery_folder + "/" + entry.Name();
            if (std::string(entry.Name()).rfind(kMemoryClipPrefix, 0) == 0 &&
                named.count(path) == 0)
                stale.push_back(path);
        }
    }
    for (const std::string& path : stale)
        BEntry(path.c_str()).Remove();
    if (!failure.empty()) {
        const std::string text = "Unsaved changes could not be kept for recovery: " + failure;
        SetMessage(text.c_str());
        return;
    }
    recovered_count = change_count;
}

bool DolmetsWindow::OpenRecovered(const char* folder)
{
    BAutolock lock(this);
    if (!tracks.empty())
        return false;
    BEntry entry(BPath(folder, kRecoveredArrangement).Path());
    if (!entry.IsFile() || LoadProject(&entry) != B_OK)
        return false;
    RemoveRecovery(); // an empty window's own, now replaced
    recovery_folder = BPath(folder).Path();
    NoteChange("open recovered arrangement");
    recovered_count = change_count;
    return true;
}
