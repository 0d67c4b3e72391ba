/*
 * Moves sound from an input node through a ring of buffers to an AIFF file or a RAM block, so that
 * the thread delivering audio does not wait for storage. Init must succeed before StartStreaming
 * connects the nodes, and a recording needs the ring that Init allocates. The hook fills ring
 * buffers and hands them on by semaphore; the save thread writes them and gives them back in the
 * same order. The atomic state decides who may touch the hook's side of the ring: a stop first
 * moves it away from running, then wakes the save thread, joins it and deletes the semaphores.
 * Monitor buffers travel to the window separately, by their own atomic states.
 */
#include "recording/recorder.h"

#include "app/codes.h"
#include "clip/misc.h"
#include "platform/app/Message.h"
#include "platform/media/MediaRoster.h"
#include "platform/media/TimeSource.h"
#include "platform/storage/Node.h"
#include "platform/support/ByteOrder.h"
#include "playback/takesync.h"
#include "recording/SoundConsumer.h"
#include "tracks/soundwriters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

namespace {

constexpr int32 kTriggerThreshold = 100;
constexpr int32 kTriggerLead = 4; // samples kept before the trigger point
// In microseconds, so 50 ms: the lead StartStreaming gives both nodes before their common start
// time.
constexpr bigtime_t kStartDelay = 50000;
// The most sound an AIFF file's 32-bit FORM size (sound + 46) can tell.
constexpr uint64 kMaxAiffData = UINT32_MAX - 46;
// The consumer's idle waits are 1 s, 2 s, 4 s ...: the second one ends 3 s without a buffer,
// which no input that is still there leaves.
constexpr bigtime_t kInputLostWait = 2 * SoundConsumer::kTimeoutUnit;

// Opens the record file in place. A new file is made exclusively, which never goes through a
// link planted at the path; an existing entry must be a regular file (or a link to one),
// which is emptied. entry is left naming the file written.
status_t open_record_file(const char* path, BFile* file, BEntry* entry)
{
    status_t status = entry->SetTo(path);
    if (status != B_OK)
        return status;
    status = file->SetTo(entry, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
    // Any result but "exists" is final, success included; only an existing entry goes on to the
    // checks below.
    if (status != B_FILE_EXISTS)
        return status;
    // The second argument resolves a link, so IsFile below judges the target and the entry ends up
    // naming the target, not the link.
    status = entry->SetTo(path, true);
    if (status != B_OK)
        return status;
    if (!entry->IsFile())
        return entry->IsDirectory() ? B_IS_A_DIRECTORY : B_NOT_A_REGULAR_FILE;
    return file->SetTo(entry, B_WRITE_ONLY | B_ERASE_FILE);
}

} // namespace

// The peak restarts from ref on each call, while ref itself outlives the call, so later buffers
// are measured against the same reference. Example: ref is 20 and sample 9 is -130, the first to
// lift the peak above 120; 9 is rounded down to 8, less 4 gives 4. The result is always even, so a
// stereo recording starts on a left sample.
int32 edge_trigger_start(const int16* samples, int32 len_samples, int16* ref)
{
    if (len_samples <= 0)
        return -1;
    if (*ref == -1)
        *ref = samples[0];
    int32 peak = *ref;
    for (int32 k = 0; k < len_samples; ++k) {
        // Widened to 32 bits before abs, because the magnitude of -32768 does not fit in 16 bits.
        peak = std::max(peak, std::abs(int32(samples[k])));
        if (peak - *ref > kTriggerThreshold)
            return std::max((k & ~1) - kTriggerLead, 0);
    }
    return -1;
}

DolmetsRecorder::DolmetsRecorder(const BMessenger& window_messenger,
                                 const BMessenger& application_messenger)
    : window(window_messenger), application(application_messenger)
{
    // -1 marks a semaphore that does not exist; DeleteSemaphores relies on it to skip entries,
    // also after a partly failed creation.
    write_sem.fill(-1);
    read_sem.fill(-1);
    // A failed allocation is left as null and not reported; Monitor checks for it, so only the
    // display suffers.
    for (auto& buffer : mon_buffer)
        buffer.reset(new (std::nothrow) uint8[kMonitorSize]);
    // The other states start as free. The hook writes only into a buffer marked filling, so it
    // must own buffer 0 from the start.
    mon_state[0] = kMonFilling;
}

DolmetsRecorder::~DolmetsRecorder()
{
    // The save thread works on this object's members, so it must have ended before any of them
    // goes away.
    EndRecording();
    if (consumer != nullptr) {
        StopStreaming();
        consumer->Release();
    }
}

status_t DolmetsRecorder::Init()
{
    rate = 44100.0f;
    channels = 2;
    bytes_per_sample = 2;
    // Half a second at the default format: 2 * 44100 * 2 / 2 = 88200 bytes. StartStreaming may
    // change the rate and channels later, but the ring keeps this size; StartRecording adapts the
    // hand-over point instead.
    ring_size = int32(bytes_per_sample * rate * channels / 2.0);
    for (auto& buffer : ring) {
        buffer.reset(new (std::nothrow) uint8[size_t(ring_size)]);
        if (!buffer)
            return B_NO_MEMORY;
    }
    ResetBuffer();

    status_t status = B_OK;
    roster = BMediaRoster::Roster(&status);
    if (roster == nullptr)
        return B_ERROR;
    roster->RefreshInputs(); // devices may have come or gone since the roster last looked
    status = roster->GetAudioInput(&source_node);
    if (status != B_OK)
        return status;
    consumer = new SoundConsumer("DolmetsRecorder", nullptr, nullptr, nullptr);
    return roster->RegisterNode(consumer);
}

// Each early return after the time source is obtained has to release it, and a failed connection
// also takes the hooks back, so the consumer is not left holding a pointer to this object.
status_t DolmetsRecorder::StartStreaming()
{
    if (roster == nullptr || consumer == nullptr)
        return B_ERROR;
    has_input = false;
    int32 count = 0;
    status_t status =
        roster->GetFreeOutputsFor(source_node, &source_output, 1, &count, B_MEDIA_RAW_AUDIO);
    if (status != B_OK)
        return status;
    if (count < 1)
        return B_BUSY;
    rate = source_output.format.u.raw_audio.frame_rate;
    channels = int8(source_output.format.u.raw_audio.channel_count);
    // Fixed at 16 bits, since adc_reader ignores buffers in any other sample format.
    bytes_per_sample = 2;

    status = roster->GetFreeInputsFor(consumer->Node(), &consumer_input, 1, &count,
                                      B_MEDIA_RAW_AUDIO);
    if (status != B_OK)
        return status;
    if (count < 1)
        return B_BUSY;

    BTimeSource* time_source = roster->MakeTimeSourceFor(source_node);
    if (time_source == nullptr)
        return B_MEDIA_BAD_NODE;
    status = roster->SetTimeSourceFor(consumer->ID(), time_source->ID());
    if (status != B_OK) {
        time_source->Release();
        return status;
    }

    media_format format;
    format.type = B_MEDIA_RAW_AUDIO;
    format.u.raw_audio = source_output.format.u.raw_audio;

    // Set before the connection is made, so that the first buffer to arrive already finds its
    // hook.
    status = consumer->SetHooks(adc_reader, adc_notify, this);
    if (status != B_OK) {
        time_source->Release();
        return status;
    }
    status = roster->Connect(source_output.source, consumer_input.destination, &format,
                             &source_output, &consumer_input);
    if (status != B_OK) {
        time_source->Release();
        consumer->SetHooks(nullptr, nullptr, nullptr);
        return status;
    }
    // The time source must run for the start times below to be reached. If the input node is its
    // own time source, it is started further down instead.
    if (time_source->ID() != source_node.node && !time_source->IsRunning())
        roster->StartNode(time_source->Node(), BTimeSource::RealTime());
    time_source->Release();

    BTimeSource* clock = consumer->TimeSource();
    // Both nodes get the same start time, a little ahead, so that the requests can arrive before
    // it is due.
    const bigtime_t start = clock->Now() + kStartDelay;
    roster->StartNode(consumer->Node(), start);
    // A node that is a time source is started in real time, so the common start is converted from
    // the clock's time first.
    if (source_node.kind & B_TIME_SOURCE)
        roster->StartNode(source_node, clock->RealTimeFor(start, 0));
    else
        roster->StartNode(source_node, start);
    return B_OK;
}

void DolmetsRecorder::StopStreaming()
{
    if (roster == nullptr || consumer == nullptr)
        return;
    // The hooks go first, before the node is stopped and the connection is taken apart.
    consumer->SetHooks(nullptr, nullptr, nullptr);
    roster->StopNode(consumer_input.node, 0, false);
    roster->Disconnect(source_output.node.node, source_output.source, consumer_input.node.node,
                       consumer_input.destination);
    source_output.source = media_source::null;
    consumer_input.destination = media_destination::null;
}

void DolmetsRecorder::Exit()
{
    EndRecording();
    if (consumer != nullptr) {
        consumer->SetHooks(nullptr, nullptr, nullptr);
        consumer->Release();
        consumer = nullptr;
    }
}

void DolmetsRecorder::ResetBuffer()
{
    EndRecording();
    ClearRing();
}

// Does nothing when no recording exists: SaveLast finds the state not running and
// WaitForSaveThread finds no thread. If the save thread stopped the recording itself, SaveLast
// also returns early and only the join remains.
void DolmetsRecorder::EndRecording()
{
    SaveLast();
    WaitForSaveThread();
}

void DolmetsRecorder::ClearRing()
{
    dropped = 0;
    ring_index = 0;
    // Only buffer 0 needs clearing, as RecordChunk zeroes the fill of every later buffer when it
    // moves on to it.
    ring_fill[0] = 0;
    for (auto& full : ring_full)
        full = false;
    hook_handed = false;
}

bool DolmetsRecorder::Recording() const
{
    const int32 now = state.load();
    // Inside the hook still counts as running; otherwise the answer would flicker with each
    // arriving chunk.
    return now == kRunning || now == kInHook;
}

BParameter* DolmetsRecorder::MuxParameterFor(media_node_id node) const
{
    for (const MuxEntry& entry_ : mux_param)
        if (entry_.node == node)
            return entry_.parameter;
    return nullptr;
}

// --- Starting and stopping -------------------------------------------------------------------

status_t DolmetsRecorder::OpenFile(const char* path)
{
    return OpenRecordFile(path, false);
}

status_t DolmetsRecorder::OpenTake(const char* folder, std::string* path, int32* number)
{
    constexpr int32 kMostTakes = 100000;
    status_t status = B_FILE_EXISTS;
    // Tries the names in order and lets the exclusive creation in OpenRecordFile decide whether
    // one is free, so there is no gap between a check and the creation. Any result other than
    // "exists" ends the loop; if all 100000 names are taken, the caller gets B_FILE_EXISTS.
    for (int32 n = 1; n <= kMostTakes && status == B_FILE_EXISTS; n++) {
        *path = std::string(folder) + "/Take " + std::to_string(n) + ".aiff";
        *number = n;
        status = OpenRecordFile(path->c_str(), true);
    }
    return status;
}

status_t DolmetsRecorder::OpenRecordFile(const char* path, bool must_be_new)
{
    // Ended before the path is even checked, because the save thread may still be using the file,
    // entry and RAM buffer reset below. A call with an empty path therefore stops the running
    // recording too.
    EndRecording();
    ram_buffer.reset();
    ram_mode = false;
    take_mode = must_be_new;
    file.Unset();
    record_path.clear();
    if (path == nullptr || *path == '\0')
        return B_BAD_VALUE;
    status_t status =
        must_be_new ? (entry.SetTo(path) == B_OK
                           ? file.SetTo(&entry, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS)
                           : B_ENTRY_NOT_FOUND)
                    : open_record_file(path, &file, &entry);
    if (status == B_OK) {
        record_path = path;
        status = StartRecording();
    }
    if (status != B_OK)
        file.Unset();
    return status;
}

status_t DolmetsRecorder::OpenBuffer(int32 seconds)
{
    // Tested before EndRecording, so a bad length leaves a running recording alone.
    if (seconds <= 0)
        return B_ERROR;
    EndRecording();
    ram_buffer.reset();
    // At 44100 Hz stereo, 10 seconds take 10 * 44100 * 2 * 2 = 1764000 bytes.
    ram_size = int32(seconds * rate * channels * bytes_per_sample);
    ram_buffer.reset(new (std::nothrow) int8[size_t(ram_size)]);
    if (!ram_buffer)
        return B_NO_MEMORY;
    ram_mode = true;
    take_mode = false;
    return StartRecording();
}

status_t DolmetsRecorder::StartRecording()
{
    if (!ring[0] || !CreateSemaphores())
        return B_ERROR;
    // The hook starts in buffer 0 without acquiring anything, so its write semaphore is taken here
    // on its behalf. RecordChunk acquires the others as it advances.
    if (acquire_sem(write_sem[0]) != B_OK) {
        DeleteSemaphores();
        return B_ERROR;
    }
    ClearRing();
    ram_fill = 0;
    written = 0;
    // A take ignores the trigger, which would discard sound at the start that TakeSync had let
    // through.
    trigger_armed = trigger_wanted && !take_mode;
    // Copied so that the header and the RAM message describe the format at the start, even if rate
    // and channels are set again later.
    rec_rate = rate;
    rec_channels = channels;
    // Half a second of the recording's sound: what a crash may lose is bounded by time, not
    // by the ring's size, also for low rates and mono.
    const int64 half_second = int64(rec_rate / 2) * rec_channels * bytes_per_sample;
    // At 44100 Hz stereo this is 88200 bytes, the whole ring buffer; at 22050 Hz mono it is 22050,
    // a quarter of it. At 96000 Hz stereo half a second would be 192000, so the ring size caps it
    // and buffers are handed over sooner than every half second.
    handoff_bytes = int32(std::clamp<int64>(half_second, 1, ring_size));
    // Set after everything the hook reads is in place: its acquiring exchange on the state makes
    // those plain fields visible to it. Chunks that arrive before the save thread runs simply wait
    // in the ring.
    state = kRunning;
    save_thread = spawn_thread(savebuffers, "rec_savebuf", B_REAL_TIME_PRIORITY, this);
    if (save_thread < 0 || resume_thread(save_thread) != B_OK) {
        state = kIdle;
        save_thread = -1;
        DeleteSemaphores();
        return B_ERROR;
    }
    return B_OK;
}

// Exactly one caller gets true for a recording, whether the window or the save thread, and that
// caller owns the ending. The weak exchange may fail although the state is running, so that case
// loops as well.
bool DolmetsRecorder::StopHook()
{
    for (;;) {
        int32 expected = kRunning;
        if (state.compare_exchange_weak(expected, kStopped, std::memory_order_acq_rel))
            return true;
        if (expected != kInHook && expected != kRunning)
            return false;
        std::this_thread::yield(); // the hook is copying one chunk
    }
}

void DolmetsRecorder::SaveLast()
{
    if (!StopHook())
        return;
    // The hook is out for good: hand its buffer to the save thread, then wake the save thread
    // on the buffer after the last one with data, which carries no data and so ends it.
    const int32 cur = ring_index;
    int32 end = cur;
    // The buffer was handed over but the next one was still taken, so cur must not be released
    // twice. The extra wake on the next buffer adds to any pending one: the save thread first
    // writes the data there, comes round again, finds it not full and ends.
    if (hook_handed) {
        end = (cur + 1) % kRingBuffers;
    } else if (ring_fill[cur] > 0) {
        ring_full[cur].store(true, std::memory_order_release);
        release_sem(read_sem[cur]);
        end = (cur + 1) % kRingBuffers;
    }
    release_sem(read_sem[end]);
}

void DolmetsRecorder::WaitForSaveThread()
{
    if (save_thread < 0)
        return;
    status_t result;
    // A signal can interrupt the wait, so it is repeated until the thread has really ended.
    while (wait_for_thread(save_thread, &result) == B_INTERRUPTED) {
    }
    save_thread = -1;
    // Only after the join, since deleting a semaphore the save thread waits on would make its
    // acquire fail and cut off buffers still to be written.
    DeleteSemaphores();
    state = kIdle;
}

bool DolmetsRecorder::CreateSemaphores()
{
    char name[B_OS_NAME_LENGTH];
    for (int32 i = 0; i < kRingBuffers; ++i) {
        std::snprintf(name, sizeof name, "rec_write_sem%d", int(i));
        write_sem[i] = create_sem(1, name);
        if (write_sem[i] < 0) {
            DeleteSemaphores();
            return false;
        }
    }
    // These start at 0 because nothing is ready to save; the write semaphores start at 1 because
    // every buffer is free.
    for (int32 i = 0; i < kRingBuffers; ++i) {
        std::snprintf(name, sizeof name, "rec_read_sem%d", int(i));
        read_sem[i] = create_sem(0, name);
        if (read_sem[i] < 0) {
            DeleteSemaphores();
            return false;
        }
    }
    return true;
}

void DolmetsRecorder::DeleteSemaphores()
{
    for (auto* sems : {&write_sem, &read_sem}) {
        for (sem_id& sem : *sems) {
            if (sem >= 0)
                delete_sem(sem);
            sem = -1;
        }
    }
}

// --- The record hook (consumer's service thread) ---------------------------------------------

void DolmetsRecorder::adc_reader(void* cookie, bigtime_t time, const void* data, size_t size,
                                 const media_raw_audio_format& format)
{
    auto* self = static_cast<DolmetsRecorder*>(cookie);
    if (self == nullptr || data == nullptr || format.format != B_AUDIO_SHORT)
        return;
    const auto* bytes = static_cast<const uint8*>(data);
    const int32 chunk = size > size_t(INT32_MAX) ? INT32_MAX : int32(size);
    self->has_input.store(true, std::memory_order_relaxed);
    int32 expected = kRunning;
    // Entering the hook state keeps StopHook waiting for the length of one chunk. If the exchange
    // fails, nothing is recording and the chunk goes to the monitor only.
    if (self->state.compare_exchange_strong(expected, kInHook, std::memory_order_acquire)) {
        bool kept = true;
        if (!self->take_mode) {
            kept = self->RecordChunk(bytes, chunk);
        } else {
            // The time is that of the buffer's first frame at the input (the system clock).
            const int32 frame = int32(std::max<uint32>(format.channel_count, 1)) * 2;
            int32 first = 0, count = 0;
            TakeSync& sync = TakeSync::Shared();
            sync.Keep(time, chunk / frame, format.frame_rate, &first, &count);
            // Keep answers in frames, converted here to bytes: with stereo, first = 100 skips 400
            // bytes.
            if (count > 0)
                kept = self->RecordChunk(bytes + first * frame, count * frame);
            // Asked only when this buffer had frames to keep, so a buffer outside the take posts
            // no stop.
            if (count > 0 && sync.Complete())
                self->window.SendMessage(MSG_TAKE_STOP); // the take has all it keeps
        }
        // A plain store is enough, as StopHook changes the state only from running, not while the
        // hook is inside.
        self->state.store(kRunning, std::memory_order_release);
        if (!kept)
            return;
    }
    self->Monitor(bytes, chunk);
}

void DolmetsRecorder::adc_notify(void* cookie, const sound_note& note)
{
    auto* self = static_cast<DolmetsRecorder*>(cookie);
    if (self == nullptr || !self->Recording())
        return;
    if ((note.code == NOTE_TIMED_OUT && note.time >= kInputLostWait) ||
        note.code == NOTE_DISCONNECTED)
        self->window.SendMessage(MSG_INPUT_LOST);
}

bool DolmetsRecorder::RecordChunk(const uint8* data, int32 size)
{
    if (size > ring_size) {
        // Chunks are never split, so one that no ring buffer can hold is lost.
        BMessage status(MSG_RECORD_STATUS);
        status.AddInt32(kFieldDrop, ++dropped);
        window.SendMessage(&status);
        return false;
    }
    const int32 cur = ring_index;
    // The size test comes before the copy, so a chunk always lands whole in one buffer. The second
    // test hands over on the first chunk after the mark is reached, not at the mark itself.
    if (int64(ring_fill[cur]) + size > ring_size || int64(ring_fill[cur]) >= handoff_bytes) {
        const int32 next = (cur + 1) % kRingBuffers;
        BMessage status(MSG_RECORD_STATUS);
        // If the next buffer is not free, the following chunks come back here; the flag keeps the
        // same buffer from being released to the save thread again.
        if (!hook_handed) {
            hook_handed = true;
            ring_full[cur].store(true, std::memory_order_release);
            release_sem(read_sem[cur]);
            status.AddInt32(kFieldFull, cur);
        }
        // A zero timeout, because the audio thread must not wait for the disk. With all other
        // buffers still unsaved, the chunk is dropped and counted.
        if (acquire_sem_etc(write_sem[next], 1, B_RELATIVE_TIMEOUT, 0) != B_OK) {
            status.AddInt32(kFieldDrop, ++dropped);
            window.SendMessage(&status);
            return false;
        }
        hook_handed = false;
        ring_index = next;
        status.AddInt32(kFieldFill, next);
        ring_fill[next] = 0;
        window.SendMessage(&status);
    }
    std::memcpy(ring[ring_index].get() + ring_fill[ring_index], data, size_t(size));
    ring_fill[ring_index] += uint32(size);
    return true;
}

void DolmetsRecorder::Monitor(const uint8* data, int32 size)
{
    // A chunk larger than a monitor buffer is cut to its first 8820 bytes; this affects the
    // display, not the recording.
    const int32 n = std::min(size, kMonitorSize);
    if (mon_fill[mon_index] + n > kMonitorSize) {
        mon_state[mon_index].store(kMonReady, std::memory_order_release);
        BMessage message(MSG_MONITOR_BUFFER);
        message.AddInt32(kFieldNum, mon_index);
        window.SendMessage(&message);
        // The next buffer that the window is not drawing; a published one not yet drawn is
        // taken back (its message will find it gone).
        int32 next = mon_index;
        // Starts with the buffer after the current one and ends with the one just published: from
        // index 1 the order is 2, 0, 1. The exchange can lose to the window taking a ready buffer
        // at that moment; the search then moves on.
        for (int32 k = 1; k <= kMonitorBuffers; ++k) {
            const int32 j = (mon_index + k) % kMonitorBuffers;
            int32 seen = mon_state[j].load(std::memory_order_acquire);
            if ((seen == kMonFree || seen == kMonReady) &&
                mon_state[j].compare_exchange_strong(seen, kMonFilling, std::memory_order_acquire)) {
                next = j;
                break;
            }
        }
        mon_index = next;
        mon_fill[mon_index] = 0;
    }
    if (mon_state[mon_index].load(std::memory_order_relaxed) != kMonFilling || !mon_buffer[mon_index])
        return;
    std::memcpy(mon_buffer[mon_index].get() + mon_fill[mon_index], data, size_t(n));
    mon_fill[mon_index] += n;
}

bool DolmetsRecorder::AcquireMonitorBuffer(int32 num, const uint8** data, int32* size)
{
    if (num < 0 || num >= kMonitorBuffers)
        return false;
    // The window and the hook both leave the ready state by an exchange, so just one of them gets
    // the buffer. A false answer simply means there is nothing to draw for that message.
    int32 expected = kMonReady;
    if (!mon_state[num].compare_exchange_strong(expected, kMonDrawing, std::memory_order_acquire))
        return false;
    *data = mon_buffer[num].get();
    *size = mon_fill[num];
    return true;
}

void DolmetsRecorder::ReleaseMonitorBuffer(int32 num)
{
    if (num < 0 || num >= kMonitorBuffers)
        return;
    int32 expected = kMonDrawing;
    // Frees the buffer only if it is being drawn, so a stray release cannot free one the hook is
    // filling.
    mon_state[num].compare_exchange_strong(expected, kMonFree, std::memory_order_release);
}

// --- The save thread ---------------------------------------------------------------------------

int32 DolmetsRecorder::savebuffers(void* cookie)
{
    static_cast<DolmetsRecorder*>(cookie)->SaveBuffers();
    return 0;
}

void DolmetsRecorder::PostStatus(const char* field, int32 value, const char* field2, int32 value2)
{
    BMessage status(MSG_RECORD_STATUS);
    status.AddInt32(field, value);
    if (field2 != nullptr)
        status.AddInt32(field2, value2);
    window.SendMessage(&status);
}

void DolmetsRecorder::SaveBuffers()
{
    written = 0;
    trigger_ref = -1;
    // The header is written before any sound, so even a recording that stops at once leaves an
    // AIFF file with zero frames. If that fails, the loop is skipped and the failure is reported
    // below.
    status_t failure = ram_mode ? B_OK : WriteHeader();
    if (failure != B_OK)
        file.SetSize(0); // no half-written header
    PostStatus(kFieldSize, 0);

    bool ram_full = false;
    int32 i = 0;
    while (failure == B_OK) {
        if (acquire_sem(read_sem[i]) != B_OK)
            break;
        if (!ring_full[i].load(std::memory_order_acquire))
            break; // the stop's wake-up: every buffer with data is written
        uint8* p = ring[i].get();
        int32 len = int32(ring_fill[i]);
        if (trigger_armed) {
            const int32 start = edge_trigger_start(reinterpret_cast<int16*>(p), len / 2,
                                                   &trigger_ref);
            // The whole buffer came before the trigger. It still goes through the steps below, so
            // that it returns to the hook.
            if (start < 0) {
                len = 0;
            } else {
                trigger_armed = false;
                // start counts 16-bit samples, hence two bytes each.
                p += 2 * start;
                len -= 2 * start;
            }
        }
        if (len > 0 && ram_mode && !ram_full)
            ram_full = !StoreInRam(p, len);
        else if (len > 0 && !ram_mode)
            failure = WriteToFile(p, len);
        // Cleared before the write semaphore is released. The other way round, the hook could
        // refill and flag the buffer first, and this store would wipe that flag and make data look
        // like the stop's wake-up.
        ring_full[i].store(false, std::memory_order_release);
        release_sem(write_sem[i]);
        PostStatus(kFieldSize, int32(written.load()), kFieldFree, i);
        i = (i + 1) % kRingBuffers;
        // If StopHook answers false, the window stopped the recording first and its wake-up is
        // still to come, so the loop keeps draining without storing until it meets that.
        if (ram_full && StopHook())
            break; // nothing more fits; the hook is out
    }
    if (failure != B_OK)
        StopHook(); // the hook hands nothing more over; the window ends the recording
    BMessage done(MSG_RECORD_STATUS);
    done.AddInt32(kFieldFree, (i + 1) % kRingBuffers);
    done.AddBool(kFieldRingDone, true);
    window.SendMessage(&done);
    if (ram_mode) {
        DeliverRamRecording();
        return;
    }
    CloseFile();
    if (failure != B_OK) {
        BMessage failed(MSG_RECORDING_FAILED);
        failed.AddInt32(kFieldError, failure);
        failed.AddString(kFieldName, record_path.c_str());
        window.SendMessage(&failed);
    }
}

// Stores what still fits and reports the rest as not fitting: with 1000 bytes left and 88200
// offered, 1000 are copied. A buffer that fills the RAM exactly still counts as fitting, so the
// full message comes with the next one.
bool DolmetsRecorder::StoreInRam(const uint8* p, int32 len)
{
    bool fits = true;
    if (int64(ram_fill) + len > ram_size) {
        len = ram_size - ram_fill;
        fits = false;
        window.SendMessage(MSG_RAM_FULL);
    }
    std::memcpy(ram_buffer.get() + ram_fill, p, size_t(len));
    ram_fill += len;
    written += uint32(len);
    return fits;
}

// The swap changes the ring buffer itself, which is allowed because the save thread holds it until
// its write semaphore is released. The written count grows only after the sound is in the file, as
// WriteHeader derives all its sizes from it.
status_t DolmetsRecorder::WriteToFile(uint8* p, int32 len)
{
    auto* samples = reinterpret_cast<uint16*>(p);
    for (int32 k = 0; k < len / 2; ++k)
        samples[k] = B_HOST_TO_BENDIAN_INT16(samples[k]);
    const off_t at = off_t(kAiffHeaderSize) + written.load();
    // The header's sizes are 32 bits: the recording ends before they would overflow.
    const int32 frame = rec_channels * bytes_per_sample;
    const uint64 room = kMaxAiffData - written.load();
    bool too_large = false;
    if (uint64(len) > room) {
        // Cut to whole frames: with room for 10 bytes and 4-byte frames, 8 are written and
        // B_FILE_TOO_LARGE then ends the recording.
        len = int32(room - room % uint64(frame));
        too_large = true;
    }
    int32 done = 0;
    status_t status = B_OK;
    while (done < len) {
        // A short write is followed by one that tells why the rest did not fit.
        const ssize_t result = file.WriteAt(at + done, p + done, size_t(len - done));
        if (result <= 0) {
            status = result < 0 ? status_t(result) : B_IO_ERROR;
            break;
        }
        done += int32(result);
    }
    if (status != B_OK) {
        // The file ends with the last whole frame, so that header and data agree.
        done -= done % frame;
        file.SetSize(at + done);
    } else if (too_large) {
        status = B_FILE_TOO_LARGE;
    }
    written += uint32(done);
    // Sound first, sizes after: the header never claims sound that is not in the file.
    const status_t patched = WriteHeader();
    return status != B_OK ? status : patched;
}

// Fills a copy of the template, so the template stays unchanged. For 88200 bytes of 16-bit stereo
// the sizes come to 88246 for the FORM, 22050 frames, and 88208 for the sound chunk, whose size
// includes 8 bytes of its own fields.
status_t DolmetsRecorder::WriteHeader()
{
    const uint32 data = written.load();
    uint8 header[kAiffHeaderSize];
    std::memcpy(header, aiff_header, sizeof header);
    write_be32(header + 4, data + 46);
    header[20] = 0;
    header[21] = uint8(rec_channels);
    write_be32(header + 22, data / uint32(rec_channels * bytes_per_sample));
    header[26] = 0;
    header[27] = uint8(bytes_per_sample * 8);
    const double rate_value = rec_rate;
    iff_double_to_ext(&rate_value, header + 28);
    write_be32(header + 42, data + 8);
    const ssize_t result = file.WriteAt(0, header, sizeof header);
    if (result == ssize_t(sizeof header))
        return B_OK;
    return result < 0 ? status_t(result) : B_IO_ERROR;
}

void DolmetsRecorder::CloseFile()
{
    if (file.InitCheck() != B_OK)
        return;
    // The file is closed before its type is set through a separate node, and the entry is looked
    // up again because the file may have been removed while recording.
    file.Unset();
    if (!entry.IsFile())
        return; // gone meanwhile: nothing to type
    BNode node(&entry);
    if (node.InitCheck() == B_OK)
        SetFileType(&node, kFileTypeAiff);
}

void DolmetsRecorder::DeliverRamRecording()
{
    // An empty recording, such as one whose trigger never fired, sends no message. The RAM is
    // given up either way.
    if (ram_fill > 0) {
        BMessage done(MSG_RECORDING_DONE);
        done.AddData(kFieldSound, B_RAW_TYPE, ram_buffer.get(), ram_fill);
        done.AddInt32(kFieldRate, int32(std::lround(rec_rate)));
        done.AddInt8(kFieldChannels, rec_channels);
        application.SendMessage(&done);
    }
    ram_buffer.reset();
}
