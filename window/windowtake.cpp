// The document window's takes: "Record here" plays the arrangement while the record window
// records, and the take becomes a clip where it was heard.

#include "window/window.h"

#include "app/codes.h"
#include "platform/interface/PictureButton.h"
#include "platform/storage/Entry.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/storage/SettingsFile.h"
#include "platform/storage/SafeFile.h"
#include "platform/support/Autolock.h"
#include "playback/player.h"
#include "playback/takesync.h"
#include "app/periodicmessage.h"
#include "platform/storage/File.h"
#include "platform/support/ByteOrder.h"
#include "window/latencyprobe.h"
#include "tracks/rangeview.h"
#include "tracks/trackview.h"
#include "window/controlview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr float kPreRoll = 2; // seconds played before a punch range
constexpr bigtime_t kListenAfter = 250000; // listened for after the last click
constexpr bigtime_t kMeasureLimit = 5000000; // a measurement that hears nothing ends then

// The sound of an AIFF file the recorder wrote: 16-bit big-endian frames after its header.
std::vector<int16> read_take(const char* path, int64 frames, int32 channels)
{
    // An empty vector is the result for a file that cannot be read, a header with nothing after
    // it, or a channel count of zero or less; the caller sees it as zero frames heard.
    std::vector<int16> samples;
    BFile file(path, B_READ_ONLY);
    constexpr int64 kHeader = 54;
    off_t size = 0;
    if (file.InitCheck() != B_OK || file.GetSize(&size) != B_OK || channels <= 0)
        return samples;
    // The frame count told by the sender is cut to what the file holds. A stereo file of 454 bytes
    // has (454 - 54) / 4 = 100 frames, however many were announced; a file shorter than its header
    // gives zero or less and ends below.
    frames = std::min<int64>(frames, (int64(size) - kHeader) / (2 * channels));
    if (frames <= 0)
        return samples;
    samples.resize(size_t(frames * channels));
    const ssize_t bytes = ssize_t(samples.size() * 2);
    // A short read yields nothing at all, because the rest of the vector would still be zeros and
    // pass for silence.
    if (file.ReadAt(kHeader, samples.data(), size_t(bytes)) != bytes)
        return {};
    for (int16& s : samples)
        s = int16(B_BENDIAN_TO_HOST_INT16(uint16(s)));
    return samples;
}

} // namespace

// Tries the places in order: beside the saved project, the user's data directory, the home
// directory, then /tmp. A project "song.v2.xyz" gives the folder "song.v2 takes", since the last
// dot alone cuts the name; a name that begins with its sole dot is kept whole.
std::string DolmetsWindow::TakesFolder() const
{
    BPath project;
    if (project_entry.InitCheck() == B_OK && project_entry.GetPath(&project) == B_OK) {
        BPath folder;
        std::string name = project.Leaf();
        if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
            name.resize(dot);
        if (project.GetParent(&folder) == B_OK)
            return std::string(folder.Path()) + "/" + name + " takes";
    }
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, so the result does not depend on the working directory.
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/dolmets/takes";
    BPath home;
    if (find_directory(B_USER_DIRECTORY, &home) == B_OK)
        return std::string(home.Path()) + "/.local/share/dolmets/takes";
    return "/tmp/dolmets-takes";
}

void DolmetsWindow::RecordHere()
{
    // A second call while a take is under way ends it. The stage stays set until HandleTakeDone or
    // HandleTakeFailed clears it, so further calls land here too and cannot start a second take.
    if (take.stage != TakeStage::kNone) {
        StopPlayingAll();
        return;
    }
    float start = 0;
    float play_start = 0;
    // These values stand when there is no range: end -1 marks an open take, and keep 0 goes to
    // TakeSync with it. The take then runs until it is stopped.
    float end = -1;
    bigtime_t keep = 0;
    if (TrackView* active = ActiveTrackView(); active != nullptr) {
        if (active->RangeStart() >= 0 && active->RangeEnd() > active->RangeStart()) {
            start = active->RangeStart();
            end = active->RangeEnd();
            // A range of 10 to 12 s plays from 8 s and keeps 2,000,000 microseconds. A range of
            // 1.5 to 4 s plays from 0, so its lead is 1.5 s and not the full pre-roll.
            play_start = std::max(start - kPreRoll, 0.0f);
            keep = std::llround((double(active->RangeEnd()) - start) * 1e6);
        } else if (active->InsertTime() >= 0) {
            start = play_start = active->InsertTime();
        }
    }
    // The offset runs from the start of playback to the first sound to keep: 2,000,000
    // microseconds for a range at 10 s played from 8 s, plus the correction that FinishMeasurement
    // stored.
    const bigtime_t offset = std::llround((double(start) - play_start) * 1e6 +
                                          stored_latency_correction());
    BeginTake(start, play_start, end, offset, keep, false);
}

void DolmetsWindow::MeasureLatency()
{
    if (take.stage != TakeStage::kNone)
        return;
    // From the lead-in's start on: the clicks may come back earlier than the drivers tell.
    const bigtime_t lead = DolmetsPlayer::kLeadFrames * 1000000 / 44100;
    const bigtime_t bar = DolmetsPlayer::kCountInFrames * 1000000 / 44100;
    // The negative offset starts the kept stretch before the point where the arrangement would
    // begin, by the lead-in and the count-in together. The length adds kListenAfter, so the
    // stretch ends 250,000 microseconds past that point.
    BeginTake(0, 0, -1, -(lead + bar), lead + bar + kListenAfter, true);
}

bool DolmetsWindow::BeginTake(float start, float play_start, float end, bigtime_t offset,
                              bigtime_t keep, bool measuring)
{
    // Arming comes first because TakeSync is shared by the windows: when it refuses, this window's
    // playback and take state are left as they were.
    if (!TakeSync::Shared().Arm(offset, keep)) {
        SetMessage("A take is being recorded in another window");
        return false;
    }
    // This must come before the stage is set. With a stage other than kNone, StopPlayingAll would
    // mark the new take as stopping, and HandleTakeStarted would end it as soon as it began.
    StopPlayingAll();
    // The count-in choice outlives a single take, so it is carried across each reset of the
    // struct, here and in the two handlers that end a take.
    const bool count_in = take.count_in;
    take = Take{};
    take.count_in = count_in;
    take.measuring = measuring;
    take.stage = TakeStage::kAsked;
    take.start = start;
    take.play_start = play_start;
    take.end = end;
    // Sent last, since SendTakeMessage reads take.measuring to choose the folder.
    SendTakeMessage(MSG_RECORD_TAKE);
    return true;
}

// A request to record carries a folder: the cache for a measurement, whose file is deleted after
// use, or the takes folder for a real take. A stop request carries just the reply address.
void DolmetsWindow::SendTakeMessage(uint32 what)
{
    BMessage message(what);
    if (what == MSG_RECORD_TAKE && take.measuring) {
        BPath cache;
        find_directory(B_USER_CACHE_DIRECTORY, &cache);
        message.AddString(kFieldDirectory, std::string(cache.Path()) + "/dolmets/latency");
    } else if (what == MSG_RECORD_TAKE) {
        message.AddString(kFieldDirectory, TakesFolder());
    }
    const BMessenger self(this);
    // The messenger travels as its raw bytes, so the receiver has to read the field back as a
    // BMessenger of the same size.
    message.AddData(kFieldReply, B_RAW_TYPE, &self, sizeof self);
    PostToApplication(&message);
}

void DolmetsWindow::HandleTakeStarted(BMessage* message)
{
    const char* path = nullptr;
    // An answer that comes when no take has been asked for, or without a file name, changes
    // nothing.
    if (take.stage != TakeStage::kAsked || message->FindString(kFieldName, &path) != B_OK)
        return;
    take.stage = TakeStage::kRecording;
    take.path = path;
    message->FindInt32(kFieldIndex, &take.number);
    // A stop that came while the request was still open could only set this flag, as
    // StopPlayingAll sends MSG_TAKE_STOP in the recording stage alone. The stop is sent now, and
    // nothing is played.
    if (take.stopping) {
        SendTakeMessage(MSG_TAKE_STOP);
        return;
    }
    if (take.measuring) {
        player->StartTake(DolmetsPlayer::kCountInFrames); // the clicks alone
        // Without a limit, a measurement that hears no clicks would go on. MSG_STOP comes to this
        // window after kMeasureLimit; both handlers that end a take drop the timer.
        measure_limit = std::make_unique<PeriodicMessage>(BMessenger(this), MSG_STOP, kMeasureLimit);
        control_view->StopButton()->SetEnabled(true);
        SetMessage("Measuring the latency…");
        return;
    }
    // The tracks are handed to the player first and StartTake comes once after them, so that they
    // start together.
    for (TrackView* track : tracks)
        player->PlayFrom(track, take.play_start);
    player->StartTake(take.count_in ? DolmetsPlayer::kCountInFrames : 0);
    control_view->StopButton()->SetEnabled(true);
    SetMessage((std::string("Recording ") + BPath(path).Leaf() + "…").c_str());
    // The take is kept for recovery from now on, in case the program does not get to end it.
    NoteChange("record take");
    WriteRecovery();
}

void DolmetsWindow::HandleTakeDone(BMessage* message)
{
    const char* path = nullptr;
    int64 frames = 0;
    int64 lag = 0;
    int32 rate = 0;
    int32 dropped = 0;
    message->FindString(kFieldName, &path);
    message->FindInt64(kFieldFrames, &frames);
    message->FindInt64(kFieldLag, &lag);
    message->FindInt32(kFieldRate, &rate);
    message->FindInt32(kFieldDrop, &dropped);
    int8 channels = 0;
    message->FindInt8(kFieldChannels, &channels);
    int32 number = 0;
    message->FindInt32(kFieldIndex, &number);
    measure_limit.reset();
    // What is needed later is copied out before the struct is reset.
    const bool then_close = take.then_close;
    const bool count_in = take.count_in;
    const bool measuring = take.measuring;
    const float start = take.start;
    const float end = take.end;
    // The reset comes before StopPlayingAll, which with stage kNone neither sends another stop
    // message nor marks a take as stopping.
    take = Take{};
    take.count_in = count_in;
    // Read before Disarm, while the state still belongs to this take; it decides which message
    // explains an empty recording.
    const bool output_started = TakeSync::Shared().OutputStarted();
    TakeSync::Shared().Disarm();
    StopPlayingAll();
    if (path != nullptr && measuring)
        FinishMeasurement(path, frames, channels, rate, lag);
    // A measurement, or an answer without a file, adds no track. A close that was waiting for the
    // take goes ahead here as well.
    if (path == nullptr || measuring) {
        if (then_close)
            PostMessage(B_QUIT_REQUESTED);
        return;
    }
    BEntry entry(path);
    if (frames <= 0) {
        entry.Remove(); // an empty take is no take
        SetMessage(output_started
                       ? "Nothing was recorded: the input delivered nothing while the arrangement played"
                       : "Nothing was recorded: the sound output had not begun to play when the "
                         "take was stopped");
    } else {
        // The lag counts frames at the take's own rate: 4410 frames at 44100 put the clip 0.1 s
        // after the start. An unknown rate puts it at the start itself.
        const float at = start + (rate > 0 ? float(double(lag) / rate) : 0.0f);
        TrackView* track = AddTrackView();
        track->AddDolmet(at, &entry);
        // The clip is labelled with its file's name, as every clip is; the track's ruler names
        // the take, as it marks a recording made into memory.
        if (RangeView* ruler = track->Ruler(); ruler != nullptr && number > 0)
            ruler->SetFileName(("Take " + std::to_string(number)).c_str());
        // The new track is the active one: it keeps the insert point or range of the take, so
        // that the next take records at the same place.
        track->SetRange(start, end >= 0 ? end : start);
        // The length must take in the new clip before the change is noted.
        CalcTotalTime();
        NoteChange("record take");
        std::string text = "Recorded " + std::string(BPath(path).Leaf());
        if (dropped > 0)
            text += " (" + std::to_string(dropped) + " input buffers lost)";
        SetMessage(text.c_str());
    }
    if (then_close)
        PostMessage(B_QUIT_REQUESTED);
}

void DolmetsWindow::HandleTakeFailed(BMessage* message)
{
    int32 error = B_ERROR;
    const char* folder = "";
    message->FindInt32(kFieldError, &error);
    message->FindString(kFieldName, &folder);
    // A failure that arrives with no take under way is dropped here. Going on would disarm the
    // shared TakeSync, which another window may have armed by then.
    if (take.stage == TakeStage::kNone)
        return;
    const bool then_close = take.then_close;
    const bool count_in = take.count_in;
    take = Take{};
    take.count_in = count_in;
    measure_limit.reset();
    TakeSync::Shared().Disarm();
    StopPlayingAll();
    const std::string reason = error == B_BUSY     ? std::string("the record window is recording")
                               : error == B_NO_INIT ? std::string("there is no record window")
                                                    : safe_file_error(error);
    SetMessage(("No take was recorded in " + std::string(folder) + ": " + reason).c_str());
    if (then_close)
        PostMessage(B_QUIT_REQUESTED);
}

// True tells the caller to wait: the window posts itself B_QUIT_REQUESTED once the take has ended
// or failed. By then the stage is kNone, so the next call returns false.
bool DolmetsWindow::CloseAfterTake()
{
    if (take.stage == TakeStage::kNone)
        return false;
    take.then_close = true;
    StopPlayingAll();
    return true;
}

void DolmetsWindow::FinishMeasurement(const char* path, int64 frames, int32 channels, int32 rate,
                                      int64 lag)
{
    const std::vector<int16> heard = read_take(path, frames, channels);
    // Removed right after reading, so that no way out of this method leaves the file behind.
    BEntry(path).Remove();
    LatencyFound found =
        find_latency(heard.data(), int64(heard.size()) / std::max(channels, int32(1)), channels,
                     DolmetsPlayer::kLeadFrames, rate);
    if (found.clear && !found.steady) {
        SetMessage("Measure latency: the clicks did not all come back with the same delay (the "
                   "sound was interrupted), so the correction stays as it was. Try again");
        return;
    }
    // The rate test also guards the division by rate below.
    if (!found.clear || rate != 44100) {
        SetMessage("Measure latency: nothing clear was heard on the input, so the correction "
                   "stays as it was. Connect the output to the input (a cable, or a monitor "
                   "source of the sound server) and try again");
        return;
    }
    // The recording's first frame was heard lag frames after the lead-in's start.
    found.frames += lag;
    // With 300 frames found and a lag of 141 the sum is 441 frames, which at 44100 is 10,000
    // microseconds and is shown as 10.00 ms. RecordHere adds the stored value to its offset in the
    // same unit.
    const double us = double(found.frames) * 1e6 / rate;
    if (const status_t status = store_latency_correction(us); status != B_OK) {
        SetMessage(("Measure latency: the correction could not be kept in " +
                    user_settings_path(false) + ": " + safe_file_error(status))
                       .c_str());
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "Latency correction: %.2f ms (%lld frames later than the sound drivers tell)",
                  us / 1000, static_cast<long long>(found.frames));
    SetMessage(text);
}
