/*
 * Runs a raw-audio consumer node whose service thread reads the control port and offers each
 * message to the consumer's handler and then to the node's. The hooks below update input and
 * record under lock, and the tests get copies of them through WaitForSamples, Snapshot and Input.
 * The queue of held buffers is not guarded that way: apart from the service thread, the destructor
 * uses it, after that thread has ended.
 */
#include "tests/media/TestConsumer.h"

#include "platform/media/Buffer.h"
#include "platform/media/TimeSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr int32 kQuit = 0x7fff0001;
}

TestConsumer::TestConsumer(const char* name)
    : BMediaNode(name), BBufferConsumer(B_MEDIA_RAW_AUDIO), port(create_port(10, "test consumer"))
{
    input.destination = {port, 1};
    input.format.type = B_MEDIA_RAW_AUDIO;
    std::strcpy(input.name, "test input");
    // Started last, because the thread uses port at once and its handlers need input.
    thread = spawn_thread(service, "test consumer", B_NORMAL_PRIORITY, this);
    resume_thread(thread);
}

TestConsumer::~TestConsumer()
{
    // The order matters: the message ends the service loop, the wait makes sure nobody else
    // touches held, and the port goes last because the thread was reading it.
    write_port(port, kQuit, nullptr, 0);
    status_t result;
    wait_for_thread(thread, &result);
    RecycleHeld();
    delete_port(port);
}

BMediaAddOn* TestConsumer::AddOn(int32* internal_id) const
{
    if (internal_id)
        *internal_id = 0;
    return nullptr;
}

int32 TestConsumer::service(void* cookie)
{
    auto* self = static_cast<TestConsumer*>(cookie);
    std::vector<uint8> buffer(16384);
    for (;;) {
        int32 code;
        const ssize_t size = read_port(self->port, &code, buffer.data(), buffer.size());
        // A failed read, for instance from a deleted port, ends the thread too.
        if (size < 0 || code == kQuit)
            return 0;
        // The qualified names pick each base class's own handler instead of a virtual override. A
        // message that neither accepts goes to HandleBadMessage.
        if (self->BBufferConsumer::HandleMessage(code, buffer.data(), size_t(size)) != B_OK &&
            self->BMediaNode::HandleMessage(code, buffer.data(), size_t(size)) != B_OK)
            self->HandleBadMessage(code, buffer.data(), size_t(size));
    }
}

TestConsumer::Record TestConsumer::WaitForSamples(size_t samples)
{
    std::unique_lock guard(lock);
    // The outcome of the wait is dropped: after a timeout the record simply holds fewer samples,
    // so the caller has to check how many came.
    arrived.wait_for(guard, std::chrono::seconds(5),
                     [&] { return record.samples.size() >= samples; });
    return record;
}

TestConsumer::Record TestConsumer::Snapshot()
{
    std::lock_guard guard(lock);
    return record;
}

// Empties the lists but keeps the format and the counters, so buffers, lent_twice and the
// connection counts run on across a Clear.
void TestConsumer::Clear()
{
    std::lock_guard guard(lock);
    record.samples.clear();
    record.start_times.clear();
    record.sizes.clear();
}

media_input TestConsumer::Input()
{
    std::lock_guard guard(lock);
    media_input copy = input;
    copy.node = Node();
    return copy;
}

status_t TestConsumer::AcceptFormat(const media_destination& destination, media_format* format)
{
    if (!(destination == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    // An unspecified type becomes raw audio. Nothing but the type is examined, so a rate or
    // channel count is accepted as proposed.
    if (format->type <= B_MEDIA_UNKNOWN_TYPE)
        format->type = B_MEDIA_RAW_AUDIO;
    return format->type == B_MEDIA_RAW_AUDIO ? B_OK : B_MEDIA_BAD_FORMAT;
}

status_t TestConsumer::GetNextInput(int32* cookie, media_input* out_input)
{
    // The cookie is 0 before the one input has been handed out and 1 after it.
    if (*cookie != 0)
        return B_BAD_INDEX;
    *out_input = Input();
    *cookie = 1;
    return B_OK;
}

void TestConsumer::BufferReceived(BBuffer* buffer)
{
    {
        std::lock_guard guard(lock);
        const auto* data = static_cast<const int16*>(buffer->Data());
        // SizeUsed is in bytes and a sample takes two, so 2048 bytes add 1024 samples.
        record.samples.insert(record.samples.end(), data, data + buffer->SizeUsed() / 2);
        record.start_times.push_back(buffer->Header()->start_time);
        record.sizes.push_back(buffer->SizeUsed());
        record.format = input.format.u.raw_audio;
        ++record.buffers;
        // Looked up before the buffer joins held; a match means it came again without having been
        // recycled here.
        if (std::find(held.begin(), held.end(), buffer) != held.end())
            ++record.lent_twice;
    }
    held.push_back(buffer);
    // With kHeld at 3, the fourth delivery sends the oldest buffer back, so three stay out of the
    // producer's group between deliveries.
    if (held.size() > kHeld) {
        held.front()->Recycle();
        held.pop_front();
    }
    arrived.notify_all();
}

status_t TestConsumer::GetLatencyFor(const media_destination& for_whom, bigtime_t* out_latency,
                                     media_node_id* out_time_source)
{
    if (!(for_whom == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    *out_latency = 500;
    *out_time_source = TimeSource()->ID();
    return B_OK;
}

status_t TestConsumer::Connected(const media_source& producer, const media_destination& where,
                                 const media_format& with_format, media_input* out_input)
{
    std::lock_guard guard(lock);
    // Takes one connection at a time: while a source is set, a second producer is refused.
    if (!(input.source == media_source::null) || !(where == input.destination))
        return B_MEDIA_BAD_DESTINATION;
    input.source = producer;
    input.format = with_format;
    ++record.connects;
    *out_input = input;
    out_input->node = Node();
    return B_OK;
}

void TestConsumer::Disconnected(const media_source& producer, const media_destination& where)
{
    std::lock_guard guard(lock);
    if (producer == input.source && where == input.destination) {
        input.source = media_source::null;
        ++record.disconnects;
        // Returns the buffers still held from this connection; a call that names another
        // connection leaves them alone.
        RecycleHeld();
    }
}

// Must not take lock: Disconnected calls this while holding it, and std::mutex is not recursive.
void TestConsumer::RecycleHeld()
{
    for (BBuffer* buffer : held)
        buffer->Recycle();
    held.clear();
}

status_t TestConsumer::FormatChanged(const media_source&, const media_destination&, int32,
                                     const media_format& format)
{
    std::lock_guard guard(lock);
    input.format = format;
    return B_OK;
}
