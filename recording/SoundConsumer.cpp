/*
 * Receives raw audio as a media node and passes it on to hooks. The service thread waits on the
 * control port, handles the node's own two messages itself and gives the rest to the base classes,
 * which call back into methods such as Connected, Seek and BufferReceived. Most of these send a
 * note; BufferReceived converts the buffer's start time to media time and passes the data to the
 * record hook. The connection, seek and hook state has no lock, because it is meant to be touched
 * on the service thread alone.
 */
#include "recording/SoundConsumer.h"

#include "platform/media/Buffer.h"
#include "platform/media/TimeSource.h"
#include "platform/media/scheduler.h"
#include "recording/SoundUtils.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

constexpr int32 kInputId = 1;
constexpr int32 kMaxErrors = 3; // the fourth read error in a row ends the thread

// Leaves the format's details open, so that the producer can settle them when connecting.
media_format wildcard_raw_audio()
{
    media_format format;
    format.type = B_MEDIA_RAW_AUDIO;
    format.u.raw_audio = media_raw_audio_format::wildcard;
    return format;
}

// The node name cut to 20 characters, followed by suffix.
std::string derived_name(const char* name, const char* suffix)
{
    return std::string(name).substr(0, 20) + suffix;
}

} // namespace

SoundConsumer::SoundConsumer(const char* name, sound_record_hook record, sound_notify_hook notify,
                             void* hook_cookie, bigtime_t unit, ServiceStart start)
    : BMediaNode(name ? name : "SoundConsumer"), BBufferConsumer(B_MEDIA_RAW_AUDIO),
      record_hook(record), notify_hook(notify), cookie(hook_cookie), timeout_unit(unit)
{
    const char* node_name = Name();
    // The port has to exist before the thread runs, since ServiceLoop reads it at once; it is also
    // half of the destination by which producers address this input.
    control_port = create_port(10, derived_name(node_name, " Control").c_str());
    input.destination = {control_port, kInputId};
    input.format = wildcard_raw_audio();
    std::snprintf(input.name, sizeof input.name, "%.20s Input", node_name);
    // A spawned thread stays suspended until it is resumed, which is what lets kLater put off the
    // first virtual call.
    service_thread = spawn_thread(service, derived_name(node_name, " Service").c_str(),
                                  B_URGENT_PRIORITY, this);
    if (start == ServiceStart::kNow)
        resume_thread(service_thread);
}

// Asks the service thread to end through the same queue as other messages, so those already
// waiting are handled first. The port is deleted only after the thread has ended, because the
// thread reads from it.
SoundConsumer::~SoundConsumer()
{
    write_port(control_port, CONSUMER_QUIT, nullptr, 0);
    status_t result;
    // A signal can interrupt the wait, so it is repeated until the thread has really ended.
    while (wait_for_thread(service_thread, &result) == B_INTERRUPTED) {
    }
    delete_port(control_port);
}

BMediaAddOn* SoundConsumer::AddOn(int32* internal_id) const
{
    // No add-on made this node, so there is neither an add-on nor an id to report.
    if (internal_id != nullptr)
        *internal_id = 0;
    return nullptr;
}

bool SoundConsumer::IsServiceThread() const { return find_thread(nullptr) == service_thread; }

status_t SoundConsumer::SetHooks(sound_record_hook record, sound_notify_hook notify,
                                 void* hook_cookie)
{
    set_hooks_request request{-1, hook_cookie, record, notify};
    // The service thread cannot wait for its own reply: it would block until the time-out with the
    // request still unread.
    if (IsServiceThread()) {
        DoHookChange(request);
        return B_OK;
    }
    request.reply = create_port(1, "SetHooks reply");
    if (request.reply < 0)
        return request.reply;
    status_t status = write_port(ControlPort(), CONSUMER_SET_HOOKS, &request, sizeof request);
    if (status == B_OK) {
        int32 code;
        const ssize_t read = read_port_etc(request.reply, &code, nullptr, 0, B_RELATIVE_TIMEOUT,
                                           kSetHooksTimeout);
        // The reply is an empty message, so a read size of 0 means success. A time-out does not
        // withdraw the request, which may still be carried out later.
        status = read >= 0 ? B_OK : status_t(read);
    }
    delete_port(request.reply);
    return status;
}

void SoundConsumer::DoHookChange(const set_hooks_request& request)
{
    // The note goes out before the swap, so the old notify hook hears, with its old cookie, that
    // it is being replaced.
    sound_note note;
    note.code = NOTE_HOOKS_CHANGED;
    Note(note);
    record_hook = request.record_hook;
    notify_hook = request.notify_hook;
    cookie = request.cookie;
}

void SoundConsumer::Note(const sound_note& note)
{
    if (notify_hook != nullptr)
        notify_hook(cookie, note);
    else
        Notify(note);
}

void SoundConsumer::Record(bigtime_t, const void*, size_t, const media_raw_audio_format&) {}

void SoundConsumer::Notify(const sound_note&) {}

bigtime_t SoundConsumer::Timeout()
{
    // With a unit of 1000000 the waits are 1 s, 2 s, 4 s and so on. ServiceLoop sets timeout back
    // to 0 after each message, which makes the next wait one unit again.
    timeout = timeout >= timeout_unit ? timeout * 2 : timeout_unit;
    return timeout;
}

// In microseconds, like all bigtime_t values here.
bigtime_t SoundConsumer::ProcessingLatency() { return 500; }

bigtime_t SoundConsumer::TotalLatency() { return ProcessingLatency(); }

int32 SoundConsumer::service(void* node)
{
    static_cast<SoundConsumer*>(node)->ServiceLoop();
    return 0;
}

void SoundConsumer::ServiceLoop()
{
    // If the allocation fails the thread ends without a NODE_ENDS note.
    std::unique_ptr<uint8[]> buffer(new (std::nothrow) uint8[kMessageSize]);
    if (!buffer)
        return;
    int32 errors = 0;
    for (;;) {
        const bigtime_t wait = Timeout();
        int32 code = 0;
        const ssize_t size = read_port_etc(control_port, &code, buffer.get(), kMessageSize,
                                           B_RELATIVE_TIMEOUT, wait);
        if (size >= 0) {
            // Any message that arrives ends a run of errors and of growing waits. A time-out does
            // not reset the error count.
            timeout = 0;
            errors = 0;
            if (code == CONSUMER_QUIT) {
                sound_note note;
                note.code = NOTE_NODE_ENDS;
                Note(note);
                return;
            }
            if (code == CONSUMER_SET_HOOKS) {
                set_hooks_request request;
                // A request that is too short is dropped without a reply, as its reply port cannot
                // be relied on.
                if (size_t(size) >= sizeof request) {
                    std::memcpy(&request, buffer.get(), sizeof request);
                    DoHookChange(request);
                    // Sent after the change, so a successful return from SetHooks means the new
                    // hooks are in place.
                    write_port(request.reply, 0, nullptr, 0);
                }
                continue;
            }
            HandleMessage(code, buffer.get(), size_t(size));
        } else if (size == B_TIMED_OUT) {
            sound_note note;
            note.code = NOTE_TIMED_OUT;
            note.time = wait;
            Note(note);
        } else {
            std::fprintf(stderr, "SoundConsumer: error %#010lx\n", (unsigned long)(uint32(size)));
            // Errors 1 to 3 are only logged; the fourth makes the count 4, above kMaxErrors, and
            // ends the thread.
            if (++errors > kMaxErrors) {
                sound_note note;
                note.code = NOTE_NODE_ENDS;
                note.value = errors;
                note.status = int32(size);
                note.message_code = code;
                // The buffer is freed when this function returns, so the hook may use the pointer
                // only during the call.
                note.pointer = buffer.get();
                Note(note);
                return;
            }
        }
    }
}

// Offers the message to the consumer base first, then to the general node base; a negative result
// means that it was not handled. CONSUMER_QUIT and CONSUMER_SET_HOOKS do not come here from
// ServiceLoop, which deals with them first.
status_t SoundConsumer::HandleMessage(int32 code, const void* data, size_t size)
{
    if (BBufferConsumer::HandleMessage(code, data, size) >= 0)
        return B_OK;
    if (BMediaNode::HandleMessage(code, data, size) >= 0)
        return B_OK;
    HandleBadMessage(code, data, size);
    return B_ERROR;
}

void SoundConsumer::Start(bigtime_t performance_time)
{
    // A start settles a pending seek: the sought media time falls on the start time. After a seek
    // to media time 2000000, starting at 6000000 gives delta 4000000, so a buffer stamped 6000000
    // is recorded at 2000000.
    if (seeking) {
        delta = performance_time - seek_media_time;
        seeking = false;
    }
    sound_note note;
    note.code = NOTE_START;
    note.time = performance_time;
    Note(note);
}

void SoundConsumer::Stop(bigtime_t performance_time, bool immediate)
{
    sound_note note;
    note.code = NOTE_STOP;
    note.time = performance_time;
    note.value = immediate ? 1 : 0;
    Note(note);
}

void SoundConsumer::Seek(bigtime_t media_time, bigtime_t performance_time)
{
    sound_note note;
    note.code = NOTE_SEEK;
    note.time = performance_time;
    note.time2 = media_time;
    Note(note);
    // The seek is only noted here, since buffers from before performance_time still need the old
    // delta. Start or the first buffer at or after that time applies it, whichever comes first;
    // another seek before then replaces this one.
    seek_perf_time = performance_time;
    seek_media_time = media_time;
    seeking = true;
}

void SoundConsumer::SetRunMode(run_mode mode)
{
    int32 priority;
    if (mode == B_OFFLINE) {
        priority = suggest_thread_priority(B_OFFLINE_PROCESSING, 0, 0, 0);
    } else {
        // Until the format is complete buffer_duration gives 0, and 10 ms stands in for the
        // period.
        bigtime_t period = buffer_duration(input.format.u.raw_audio);
        if (period == 0)
            period = 10000;
        priority = suggest_thread_priority(B_AUDIO_RECORDING, int32(period), period / 2,
                                           ProcessingLatency());
    }
    set_thread_priority(service_thread, priority);
}

void SoundConsumer::TimeWarp(bigtime_t at_real_time, bigtime_t to_performance_time)
{
    sound_note note;
    note.code = NOTE_TIME_WARP;
    note.time = at_real_time;
    note.time2 = to_performance_time;
    Note(note);
}

// Whenever a format is refused for its type or details, it is overwritten with one this input
// would take, so the caller can try again with it. A format with no type yet is filled in with the
// wildcard and then checked like the others.
status_t SoundConsumer::AcceptFormat(const media_destination& destination, media_format* format)
{
    if (!(destination == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    if (format->type <= B_MEDIA_UNKNOWN_TYPE) {
        *format = wildcard_raw_audio();
    } else if (format->type != B_MEDIA_RAW_AUDIO) {
        *format = wildcard_raw_audio();
        return B_MEDIA_BAD_FORMAT;
    }
    if (format_is_compatible(*format, input.format))
        return B_OK;
    *format = input.format;
    return B_MEDIA_BAD_FORMAT;
}

status_t SoundConsumer::GetNextInput(int32* cookie_io, media_input* out_input)
{
    // There is a single input: cookie 0 returns it and becomes 1, and the next call ends the
    // iteration.
    if (*cookie_io != 0)
        return B_BAD_INDEX;
    // While unconnected, the format of an earlier connection is dropped here, because Disconnected
    // leaves it in place.
    if (input.source == media_source::null) {
        input.format = wildcard_raw_audio();
        input.node = Node();
        input.destination = {ControlPort(), kInputId};
    }
    *out_input = input;
    *cookie_io = 1;
    return B_OK;
}

void SoundConsumer::BufferReceived(BBuffer* buffer)
{
    const bigtime_t start = buffer->Header()->start_time;
    // Without a Start in between, the first buffer at or after the seek's time applies it. Seeking
    // to media time 2000000 at 5000000 gives delta 3000000, so a buffer stamped 5000000 is
    // recorded at 2000000.
    if (seeking && start >= seek_perf_time) {
        delta = seek_perf_time - seek_media_time;
        seeking = false;
    }
    if (record_hook != nullptr)
        record_hook(cookie, start - delta, buffer->Data(), buffer->SizeUsed(),
                    input.format.u.raw_audio);
    else
        Record(start - delta, buffer->Data(), buffer->SizeUsed(), input.format.u.raw_audio);
    // Gives the buffer back to its owner, so it must follow the hook, and the hook must copy any
    // samples it wants to keep.
    buffer->Recycle();
}

void SoundConsumer::ProducerDataStatus(const media_destination& for_whom, int32 status,
                                       bigtime_t at_performance_time)
{
    if (!(for_whom == input.destination))
        return;
    sound_note note;
    note.code = NOTE_DATA_STATUS;
    note.value = status;
    note.time = at_performance_time;
    Note(note);
}

status_t SoundConsumer::GetLatencyFor(const media_destination& for_whom, bigtime_t* out_latency,
                                      media_node_id* out_time_source)
{
    if (!(for_whom == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    *out_latency = TotalLatency();
    *out_time_source = TimeSource()->ID();
    return B_OK;
}

status_t SoundConsumer::Connected(const media_source& producer, const media_destination& where,
                                  const media_format& with_format, media_input* out_input)
{
    // A non-null source marks the input as taken, so a second producer is refused until
    // Disconnected clears it.
    if (!(input.source == media_source::null) || !(where == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    input.source = producer;
    input.format = with_format;
    input.node = Node();
    sound_note note;
    note.code = NOTE_CONNECTED;
    note.pointer = input.name;
    Note(note);
    *out_input = input;
    return B_OK;
}

void SoundConsumer::Disconnected(const media_source& producer, const media_destination& where)
{
    if (!(where == input.destination) || !(producer == input.source))
        return;
    // Sent while input.source is still set; only afterwards is the input free for another
    // producer.
    sound_note note;
    note.code = NOTE_DISCONNECTED;
    Note(note);
    input.source = media_source::null;
}

status_t SoundConsumer::FormatChanged(const media_source&, const media_destination&, int32,
                                      const media_format& format)
{
    // An unconnected input takes any format; a connected one only a format compatible with the
    // current one.
    if (!(input.source == media_source::null) && !format_is_compatible(format, input.format))
        return B_MEDIA_BAD_FORMAT;
    input.format = format;
    sound_note note;
    note.code = NOTE_FORMAT_CHANGED;
    // Points into the node's own input, so the format must be stored before the note is sent.
    note.pointer = &input.format.u.raw_audio;
    Note(note);
    return B_OK;
}
