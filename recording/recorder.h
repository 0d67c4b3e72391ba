#pragma once
// The recording engine behind the record window. It connects an audio source node to the
// system's consumer node, whose service thread calls the record hook adc_reader for every
// input buffer. The hook feeds the monitor buffers and, while a recording runs, appends the
// buffer to a ring of eight buffers; the save thread "rec_savebuf" drains the ring in order
// into an AIFF file or one RAM buffer, behind an optional edge trigger.
//
// Threads: the window's thread calls every public operation; the consumer's service thread
// runs adc_reader; the save thread runs SaveBuffers. The ring is shared through the eight
// semaphore pairs only: the hook touches a buffer while it holds its write semaphore, the
// save thread after taking its read semaphore. Stopping hands the hook's buffer over and
// lets the save thread write everything it was given before it patches the file header or
// reports the RAM recording.
//
// A file recording is written in place and stays a valid AIFF file all along: the hook hands
// a buffer over at least every half second of sound, and the save thread brings the header's
// sizes up to date after every buffer it writes. A write error ends the recording with the
// header telling the sound that is on disk, and MSG_RECORDING_FAILED to the window.

#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "platform/media/MediaDefs.h"
#include "platform/media/ParameterWeb.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class BMenu;
class BMessage;
class BMediaRoster;
class SoundConsumer;
struct live_node_info;
struct sound_note;

// The edge trigger's scan of one buffer of len_samples 16-bit samples. ref is the reference
// sample (-1 until set: it becomes the buffer's first sample). Answers the first sample to
// keep once the trigger fires (the even sample at or below the first one whose running peak
// exceeds ref by more than 100, less 4, at least 0), or -1 when the whole buffer is discarded.
int32 edge_trigger_start(const int16* samples, int32 len_samples, int16* ref);

class DolmetsRecorder {
public:
    static constexpr int32 kRingBuffers = 8;
    static constexpr int32 kMonitorBuffers = 3;
    static constexpr int32 kMonitorSize = 8820; // 50 ms of 16-bit stereo at 44100 Hz
    static constexpr int32 kMaxLiveNodes = 64;

    // Progress (codes 52, 79, 50) and failures go to window; a finished RAM recording (51,
    // carrying its sound, rate and channel count) to application.
    DolmetsRecorder(const BMessenger& window, const BMessenger& application);
    // Ends a running recording and waits for its save thread first.
    ~DolmetsRecorder();

    DolmetsRecorder(const DolmetsRecorder&) = delete;
    DolmetsRecorder& operator=(const DolmetsRecorder&) = delete;

    // Allocates the ring, finds the default audio input and registers the consumer node.
    // -1 without media services, otherwise the failing media call's status.
    status_t Init();
    status_t StartStreaming();
    void StopStreaming();
    // Stops a recording and waits for its save thread, then releases the consumer.
    void Exit();

    // Ends a running recording and waits for its save thread, then empties the ring and the
    // drop count.
    void ResetBuffer();
    void StartAtTrigger(bool armed) { trigger_wanted = armed; }
    // Start a recording after ending the last one. OpenFile records into the file at path: a
    // new file is made (never through a link planted there), an existing regular file is
    // emptied; anything else (a folder, device, FIFO, socket or dangling link) is refused.
    // B_OK, or why nothing records.
    status_t OpenFile(const char* path);
    // A take recorded while the arrangement plays: a new file "Take N.aiff" in folder (N the
    // first number from 1 whose name is free; nothing is replaced), keeping only the frames
    // that TakeSync lets through. path and number get the file's.
    status_t OpenTake(const char* folder, std::string* path, int32* number);
    // OpenBuffer records at most seconds into memory; -1 for seconds <= 0 or no memory.
    status_t OpenBuffer(int32 seconds);
    // Both stop a running recording; the save thread finishes on its own.
    void SaveLast();
    void FinishRecord() { SaveLast(); }
    // Waits until the save thread of a stopped recording has ended (it writes what it was
    // given first).
    void WaitForSaveThread();

    // Input selection: the live physical inputs and their parameter webs.
    // Reads the list of inputs afresh (devices plugged in or removed).
    void RefreshInputs();
    void BuildInputMenu(BMenu* menu);
    void BuildInputSubMenu(const live_node_info& node, BMenu* submenu);
    void SetInput(BMessage* message);

    // The monitor buffer named by a MSG_MONITOR_BUFFER, for drawing: false when the hook has
    // taken it back meanwhile. While acquired the hook never writes it; give it back with
    // ReleaseMonitorBuffer.
    bool AcquireMonitorBuffer(int32 num, const uint8** data, int32* size);
    void ReleaseMonitorBuffer(int32 num);

    bool Recording() const;
    // Whether the input has delivered a buffer since streaming started.
    bool HasInput() const { return has_input.load(std::memory_order_relaxed); }
    int32 Dropped() const { return dropped.load(std::memory_order_relaxed); }
    uint32 Written() const { return written.load(std::memory_order_relaxed); }
    int32 RingSize() const { return ring_size; }
    float Rate() const { return rate; }
    int8 Channels() const { return channels; }
    SoundConsumer* Consumer() const { return consumer; }
    const media_node& SourceNode() const { return source_node; }
    // The input selector found for a listed node, or null.
    BParameter* MuxParameterFor(media_node_id node) const;

    static void adc_reader(void* cookie, bigtime_t time, const void* data, size_t size,
                           const media_raw_audio_format& format);
    // The consumer's events: during a recording, an input that has sent nothing for 3 s (a
    // time-out of 2 s after the first one of 1 s) or that disconnected is reported to the
    // window as MSG_INPUT_LOST, which ends the recording as its stop button does.
    static void adc_notify(void* cookie, const sound_note& note);
    static int32 savebuffers(void* cookie);

private:
    // The recording as the hook sees it: running (the hook may record), in the hook (it is
    // recording one chunk now), stopped or idle (it must not). A stop moves running to stopped
    // only while the hook is out, so afterwards the ring index and fills are the stopper's.
    enum RecordState : int32 { kIdle, kRunning, kInHook, kStopped };
    // Monitor buffer states: the hook fills, publishes (ready), the window draws.
    enum MonitorState : int32 { kMonFree, kMonFilling, kMonReady, kMonDrawing };

    struct MuxEntry {
        media_node_id node;
        std::unique_ptr<BParameterWeb> web; // owns parameter
        BParameter* parameter;
    };

    status_t StartRecording();
    status_t OpenRecordFile(const char* path, bool must_be_new);
    bool CreateSemaphores();
    void DeleteSemaphores();
    // Moves the state from running to stopped, waiting out a hook that is inside; false when
    // the recording was not running.
    bool StopHook();
    void EndRecording();
    void SaveBuffers();
    // Copies len bytes at p into RAM; false when RAM is full.
    bool StoreInRam(const uint8* p, int32 len);
    // Appends len bytes at p (host order, swapped in place) to the file and patches the
    // header; on an error the file ends with the last whole frame written.
    status_t WriteToFile(uint8* p, int32 len);
    // Writes the whole header for the written bytes in place, in one write.
    status_t WriteHeader();
    void DeliverRamRecording();
    // The hook's part of a recording; false when the chunk was dropped.
    bool RecordChunk(const uint8* data, int32 size);
    void ClearRing();
    void CloseFile();
    void PostStatus(const char* field, int32 value, const char* field2 = nullptr,
                    int32 value2 = 0);
    void Monitor(const uint8* data, int32 size);

    const BMessenger window;
    const BMessenger application;

    std::atomic<int32> state{kIdle};
    int32 ring_size = 0;
    std::array<std::unique_ptr<uint8[]>, kRingBuffers> ring;
    std::array<uint32, kRingBuffers> ring_fill{};
    int32 ring_index = 0;
    // Set before a buffer's read semaphore is released with data; a wake of the save thread
    // on a buffer that is not full is the stop's: everything before it was written.
    std::array<std::atomic<bool>, kRingBuffers> ring_full{};
    std::array<sem_id, kRingBuffers> write_sem;
    std::array<sem_id, kRingBuffers> read_sem;
    std::atomic<int32> dropped{0};
    std::atomic<bool> has_input{false};

    std::unique_ptr<int8[]> ram_buffer;
    int32 ram_size = 0;
    int32 ram_fill = 0;
    bool ram_mode = false;

    BMediaRoster* roster = nullptr;
    SoundConsumer* consumer = nullptr;
    media_node source_node;
    media_output source_output;
    media_input consumer_input;
    std::vector<MuxEntry> mux_param; // window thread

    float rate = 44100.0f;
    int8 bytes_per_sample = 2;
    int8 channels = 2;

    BFile file;
    BEntry entry;
    std::atomic<uint32> written{0};
    int16 trigger_ref = -1;
    bool trigger_wanted = false; // window thread; copied when a recording starts
    bool trigger_armed = false;  // save thread
    float rec_rate = 44100.0f;   // the format of the running recording (save thread)
    int8 rec_channels = 2;
    int32 handoff_bytes = 0;     // the hook hands a buffer over once it holds this much
    std::string record_path;     // the file of the running file recording
    bool take_mode = false; // set before a recording starts; the hook reads it
    bool hook_handed = false; // the hook's buffer was handed over but the next one not taken
    thread_id save_thread = -1;

    std::array<std::unique_ptr<uint8[]>, kMonitorBuffers> mon_buffer;
    std::array<int32, kMonitorBuffers> mon_fill{};
    std::array<std::atomic<int32>, kMonitorBuffers> mon_state{};
    int32 mon_index = 0; // hook
};
