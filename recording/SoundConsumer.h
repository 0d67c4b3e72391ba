#pragma once
// The system's input node: a buffer consumer with one raw-audio input that hands every buffer
// to a record hook and every node event to a notify hook. Its own service thread reads the
// control port and runs every base hook, so both user hooks are always called on that thread
// and never concurrently. Null hooks fall back to the virtual Record and Notify.

#include "platform/media/BufferConsumer.h"

#include <atomic>

// Codes of the notify hook.
enum : int32 {
    NOTE_START = 1,
    NOTE_STOP,
    NOTE_SEEK,
    NOTE_TIME_WARP,
    NOTE_CONNECTED,
    NOTE_DISCONNECTED,
    NOTE_FORMAT_CHANGED,
    NOTE_NODE_ENDS,
    NOTE_HOOKS_CHANGED,
    NOTE_TIMED_OUT,
    NOTE_DATA_STATUS,
};

// The node's own control-port messages.
enum : int32 {
    CONSUMER_QUIT = 0x60000000,
    CONSUMER_SET_HOOKS = 0x60000001,
};

// The arguments of one notification; which fields carry values depends on the code:
//   START        time = performance time
//   STOP         time = performance time, value = immediate (0 or 1)
//   SEEK         time = performance time, time2 = media time
//   TIME_WARP    time = at real time, time2 = to performance time
//   CONNECTED    pointer = the input's name (const char*)
//   FORMAT_CHANGED pointer = the input's new format (const media_raw_audio_format*)
//   NODE_ENDS    value = 0 at a normal end; after errors value = error count, status = last
//                read status, message_code = last code, pointer = the message buffer
//   TIMED_OUT    time = the wait that expired
//   DATA_STATUS  value = the producer's status, time = at performance time
struct sound_note {
    int32 code = 0;
    bigtime_t time = 0;
    bigtime_t time2 = 0;
    int32 value = 0;
    int32 status = 0;
    int32 message_code = 0;
    const void* pointer = nullptr;
};

using sound_record_hook = void (*)(void* cookie, bigtime_t time, const void* data, size_t size,
                                   const media_raw_audio_format& format);
using sound_notify_hook = void (*)(void* cookie, const sound_note& note);

class SoundConsumer : public BBufferConsumer {
public:
    static constexpr bigtime_t kTimeoutUnit = 1000000;
    static constexpr bigtime_t kSetHooksTimeout = 6000000;
    static constexpr size_t kMessageSize = 16384;

    // When the service thread starts: at once, or (for a subclass that overrides the virtual
    // hooks) when the subclass calls StartService at the end of its constructor, so that the
    // thread never calls a virtual of an object still being built.
    enum class ServiceStart { kNow, kLater };

    // name null: "SoundConsumer". timeout_unit is the first idle wait (later ones double);
    // tests shorten it.
    SoundConsumer(const char* name, sound_record_hook record_hook, sound_notify_hook notify_hook,
                  void* cookie, bigtime_t timeout_unit = kTimeoutUnit,
                  ServiceStart start = ServiceStart::kNow);

    // From another thread: sends the change through the control port and waits up to 6 s for
    // the service thread to make it, so that no buffer reaches the old record hook once this
    // returns B_OK. On the service thread itself the change happens at once.
    status_t SetHooks(sound_record_hook record_hook, sound_notify_hook notify_hook, void* cookie);

    port_id ControlPort() const override { return control_port; }
    BMediaAddOn* AddOn(int32* internal_id) const override;
    status_t HandleMessage(int32 code, const void* data, size_t size) override;

    thread_id ServiceThread() const { return service_thread; }

protected:
    ~SoundConsumer() override;

    void StartService() { resume_thread(service_thread); }

    virtual void Record(bigtime_t time, const void* data, size_t size,
                        const media_raw_audio_format& format);
    virtual void Notify(const sound_note& note);
    // The next idle wait: the unit, then twice the last one.
    virtual bigtime_t Timeout();
    virtual bigtime_t ProcessingLatency();
    virtual bigtime_t TotalLatency();

    void Start(bigtime_t performance_time) override;
    void Stop(bigtime_t performance_time, bool immediate) override;
    void Seek(bigtime_t media_time, bigtime_t performance_time) override;
    void SetRunMode(run_mode mode) override;
    void TimeWarp(bigtime_t at_real_time, bigtime_t to_performance_time) override;
    void Preroll() override {}
    void SetTimeSource(BTimeSource* time_source) override {}

    status_t AcceptFormat(const media_destination& destination, media_format* format) override;
    status_t GetNextInput(int32* cookie, media_input* out_input) override;
    void DisposeInputCookie(int32 cookie) override {}
    void BufferReceived(BBuffer* buffer) override;
    void ProducerDataStatus(const media_destination& for_whom, int32 status,
                            bigtime_t at_performance_time) override;
    status_t GetLatencyFor(const media_destination& for_whom, bigtime_t* out_latency,
                           media_node_id* out_time_source) override;
    status_t Connected(const media_source& producer, const media_destination& where,
                       const media_format& with_format, media_input* out_input) override;
    void Disconnected(const media_source& producer, const media_destination& where) override;
    status_t FormatChanged(const media_source& producer, const media_destination& consumer,
                           int32 change_tag, const media_format& format) override;

private:
    struct set_hooks_request {
        port_id reply;
        void* cookie;
        sound_record_hook record_hook;
        sound_notify_hook notify_hook;
    };

    static int32 service(void* node);
    void ServiceLoop();
    void DoHookChange(const set_hooks_request& request);
    void Note(const sound_note& note);
    bool IsServiceThread() const;

    // Hooks and cookie: changed only on the service thread.
    sound_record_hook record_hook;
    sound_notify_hook notify_hook;
    void* cookie;

    media_input input; // service thread
    port_id control_port;
    thread_id service_thread = -1;
    const bigtime_t timeout_unit;
    bigtime_t timeout = 0;
    bigtime_t seek_perf_time = 0;
    bigtime_t seek_media_time = 0;
    bigtime_t delta = 0;
    bool seeking = false;
};
