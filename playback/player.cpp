/*
 * Mixes the playing tracks into the buffers that a BSoundPlayer asks for, with a lead-in and
 * count-in before a take. Play prepares a track and puts it in views; StartPlaying or StartTake
 * then sets the sound player going. The sound thread comes in through BufferProc, and Mix does the
 * work, dropping tracks that have ended. views_lock guards the list: the other methods wait for
 * it, Mix only tries it. The take's counters are set without that lock, before the sound player
 * starts.
 */
#include "playback/player.h"

#include "app/codes.h"
#include "clip/dolmet.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"
#include "platform/kernel/OS.h"
#include "platform/media/SoundPlayer.h"
#include "playback/takesync.h"
#include "tracks/trackview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32 kListGrowth = 10;
constexpr int64 kBeatFrames = 22050; // 120 beats per minute at 44100 Hz
constexpr int64 kClickFrames = 882;  // 20 ms
constexpr double kPi = 3.14159265358979323846;

media_raw_audio_format output_format()
{
    media_raw_audio_format format{};
    format.frame_rate = DolmetsPlayer::kFrameRate;
    format.channel_count = 2;
    format.format = media_raw_audio_format::B_AUDIO_FLOAT;
    format.byte_order = B_MEDIA_LITTLE_ENDIAN;
    return format;
}

} // namespace

// A driver thread: posts the change to the window (posting never waits).
void DolmetsPlayer::OutputNotice(void* cookie, BSoundPlayer::sound_player_notification what, ...)
{
    if (what != BSoundPlayer::B_OUTPUT_LOST && what != BSoundPlayer::B_OUTPUT_RESTORED)
        return;
    BMessage message(MSG_OUTPUT_CHANGED);
    message.AddBool(kFieldConnected, what == BSoundPlayer::B_OUTPUT_RESTORED);
    static_cast<DolmetsPlayer*>(cookie)->window->PostMessage(&message);
}

DolmetsPlayer::DolmetsPlayer(BLooper* window) : window(window)
{
    const media_raw_audio_format format = output_format();
    sound_player = std::make_unique<BSoundPlayer>(&format, "Dolmets", BufferProc, OutputNotice, this);
    views.reserve(kListGrowth);
    // Two floats a frame. Mix lends this buffer to one track after another and works in steps of
    // kScratchFrames, so the size here and the step there must agree.
    scratch = std::make_unique<float[]>(2 * kScratchFrames);
}

DolmetsPlayer::~DolmetsPlayer()
{
    // Ends the sound player while the members its callbacks use still exist, whatever order they
    // are declared in.
    if (sound_player != nullptr) {
        StopPlayingAll();
        sound_player.reset();
    }
}

void DolmetsPlayer::AddView(TrackView* track)
{
    std::lock_guard<std::mutex> guard(views_lock);
    // A track listed twice would be mixed twice into each buffer. One that is already there also
    // keeps its ramp, as it may be sounding.
    if (std::find(views.begin(), views.end(), track) == views.end()) {
        track->ResetMixRamp(); // the sound thread is kept out by the lock
        views.push_back(track);
    }
}

// Mix holds the same lock for a whole buffer, so once this returns it no longer uses the track. A
// track that is not listed changes nothing.
void DolmetsPlayer::RemoveView(TrackView* track)
{
    std::lock_guard<std::mutex> guard(views_lock);
    views.erase(std::remove(views.begin(), views.end(), track), views.end());
}

int32 DolmetsPlayer::CountViews() const
{
    std::lock_guard<std::mutex> guard(views_lock);
    return int32(views.size());
}

bool DolmetsPlayer::HasView(const TrackView* track) const
{
    std::lock_guard<std::mutex> guard(views_lock);
    return std::find(views.begin(), views.end(), track) != views.end();
}

// Sets the part to play according to mode, then adds the track to the mix only if its buffers
// could be prepared (0). Only kFrom and kLoop read from and to. The sound player is not started
// here.
void DolmetsPlayer::Play(TrackView* track, Mode mode, float from, float to)
{
    if (track == nullptr)
        return;
    switch (mode) {
    case Mode::kAll:
        track->InitPlayAll();
        break;
    case Mode::kDisplay:
        track->InitPlayDisplay();
        break;
    case Mode::kRange:
        track->InitPlayRange();
        break;
    case Mode::kFrom:
        track->InitPlayFrom(from);
        break;
    case Mode::kLoop:
        track->InitPlayLoop(from, to);
        break;
    }
    const uint32 rate = uint32(sound_player->Format().frame_rate);
    if (track->InitPlayBuffers(rate > 0 ? rate : uint32(kFrameRate)) == 0)
        AddView(track);
}

void DolmetsPlayer::PlayAll(TrackView* track) { Play(track, Mode::kAll); }
void DolmetsPlayer::PlayDisplay(TrackView* track) { Play(track, Mode::kDisplay); }
void DolmetsPlayer::PlayRange(TrackView* track) { Play(track, Mode::kRange); }
void DolmetsPlayer::PlayFrom(TrackView* track, float time) { Play(track, Mode::kFrom, time); }
void DolmetsPlayer::PlayLoop(TrackView* track, float from, float to)
{
    Play(track, Mode::kLoop, from, to);
}

// Sets the counters before StartPlaying, so the first buffer already finds them. A negative
// count_in counts as 0; with 88200 the tracks begin kLeadFrames + 88200 frames into the output.
void DolmetsPlayer::StartTake(int64 count_in)
{
    if (sound_player == nullptr || playing)
        return;
    take = true;
    count_in_left = kLeadFrames + std::max<int64>(count_in, 0);
    count_in_done = 0;
    take_start = count_in_left;
    take_played = 0;
    StartPlaying();
}

void DolmetsPlayer::StartPlaying()
{
    if (sound_player == nullptr || playing)
        return;
    dropouts.store(0, std::memory_order_relaxed);
    const float master = MasterGain();
    master_ramp.Set({master, master}); // the sound thread is not running yet
    // Data first: the device's first buffer may be asked for before Start returns, and a
    // buffer of silence there would put every take's output one buffer late.
    sound_player->SetHasData(true);
    if (sound_player->Start() != B_OK)
        return;
    playing = true;
}

void DolmetsPlayer::StopPlayingAll()
{
    // Stopped before the lock is taken, so the list is not held while Stop runs.
    if (playing && sound_player != nullptr)
        sound_player->Stop(true, true);
    std::lock_guard<std::mutex> guard(views_lock);
    views.clear();
    playing = false;
    take = false;
}

void DolmetsPlayer::BufferProc(void* cookie, void* buffer, size_t size,
                               const media_raw_audio_format& format)
{
    if (cookie == nullptr || buffer == nullptr || size == 0)
        return;
    static_cast<DolmetsPlayer*>(cookie)->Mix(static_cast<float*>(buffer), size, format);
}

// On the sound thread: never waits, never allocates (removal only moves pointers down).
void DolmetsPlayer::Mix(float* buffer, size_t size, const media_raw_audio_format& format)
{
    // The sound player plays whatever the buffer holds, so every early way out leaves silence.
    std::memset(buffer, 0, size);
    if (format.format != media_raw_audio_format::B_AUDIO_FLOAT)
        return;
    // Waiting here could make the buffer late, so a lock held elsewhere costs one silent buffer
    // instead.
    std::unique_lock<std::mutex> guard(views_lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        dropouts.fetch_add(1, std::memory_order_relaxed); // every track misses this buffer
        return;
    }
    // A take goes on without tracks, as its count-in and its timing reports are still needed.
    if (views.empty() && !take)
        return;

    const bigtime_t began = system_time();
    const uint32 late_before = late_deliveries();
    // A frame is two floats of four bytes: 4096 bytes are 512 frames.
    const size_t frames = size / 8;
    const int32 rate = int32(format.frame_rate);
    out_rate.store(rate, std::memory_order_relaxed);
    size_t skip = 0; // frames of the lead-in and count-in before the tracks begin
    if (take && rate > 0) {
        // With every buffer of the take: the driver's estimate improves while it plays.
        TakeSync::Shared().OutputHeard(sound_player->BufferTime() +
                                       (take_start - take_played) * 1000000 / rate);
        // Advanced after the report, which therefore speaks of this buffer's first frame. With
        // take_start at 44100 and 22050 frames played at 44100 Hz, the tracks begin 500000 µs
        // after it; later the difference turns negative.
        take_played += int64(frames);
    }
    if (take && count_in_left > 0 && rate > 0)
        skip = CountIn(buffer, frames, rate);
    // The tracks begin on the exact frame where the count-in ends: with 300 frames of it left in a
    // buffer of 512, they fill the last 212. Positions count frames, hence 2 * at for the floats.
    for (size_t at = skip; at < frames && !views.empty(); at += kScratchFrames) {
        const size_t n = std::min(kScratchFrames, frames - at);
        for (size_t i = 0; i < views.size();) {
            TrackView* track = views[i];
            // A result of -1 takes the track out of the mix. The erase moves the next track to
            // index i, so i advances only when the track stays.
            if (track->MixInto(buffer + 2 * at, scratch.get(), n, uint32(rate), true) == -1) {
                track->StopPlaying();
                views.erase(views.begin() + ptrdiff_t(i));
            } else {
                i++;
            }
        }
    }
    const float master = MasterGain();
    // The gain moves along a ramp, as a jump between two buffers could be heard as a click. It
    // covers the whole buffer, count-in included.
    master_ramp.MoveTo({master, master}, gain_ramp_frames(uint32(rate)));
    if (!master_ramp.IsSteadyAt(StereoGain{}))
        master_ramp.Scale(buffer, frames);
    uint64 over = 0;
    const StereoPeak peak = clamp_and_measure(buffer, frames, &over);
    peaks.Note(peak, over);
    // The time this buffer plays: 512 frames at 44100 Hz last 11609 µs. Mixing for longer counts
    // as a dropout, one for the buffer even if a late delivery was noted too.
    const bigtime_t lasts = rate > 0 ? bigtime_t(frames) * 1000000 / rate : 0;
    if (late_deliveries() != late_before || system_time() - began > lasts)
        dropouts.fetch_add(1, std::memory_order_relaxed);
    // Posted once for each time the list runs empty here, as the next buffer finds no views and
    // returns early. A take is not ended from here.
    if (views.empty() && !take)
        window->PostMessage(MSG_STOP);
}

// One sample of the count-in, at being the frame since its start. Only the first kClickFrames of a
// beat sound: frame 23000 is 950 into the second beat, past 882, and so silent.
float DolmetsPlayer::CountInSample(int64 at, int32 rate)
{
    const int64 in_beat = at % kBeatFrames;
    if (at < 0 || at >= kCountInFrames || in_beat >= kClickFrames || rate <= 0)
        return 0;
    // A short tone that fades out, higher on the bar's first beat.
    const double pitch = at < kBeatFrames ? 1500.0 : 1000.0;
    const double fade = 1.0 - double(in_beat) / double(kClickFrames);
    return float(0.5 * fade * std::sin(2 * kPi * pitch * double(in_beat) / rate));
}

// Writes this buffer's share of the lead-in and count-in to both channels and returns its length
// in frames. The two counters carry the position over to the next buffer.
size_t DolmetsPlayer::CountIn(float* buffer, size_t frames, int32 rate)
{
    const size_t count = size_t(std::min<int64>(count_in_left, int64(frames)));
    for (size_t i = 0; i < count; i++) {
        // Negative during the lead-in, whose frames keep the zeros Mix wrote; 0 is the start of
        // the first click.
        const int64 at = count_in_done + int64(i) - kLeadFrames;
        if (at < 0)
            continue;
        const float v = CountInSample(at, rate);
        buffer[2 * i] = v;
        buffer[2 * i + 1] = v;
    }
    count_in_left -= int64(count);
    count_in_done += int64(count);
    return count;
}
