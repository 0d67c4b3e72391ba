#pragma once
// A consumer node for the tests: one raw-audio input, its own service thread reading its
// control port (as every node has), and a record of what arrived: the samples in order and
// the buffers' start times. It holds on to the last kHeld buffers before recycling them, and
// counts every delivery of a buffer it still holds (a buffer lent twice).

#include "platform/media/BufferConsumer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

class TestConsumer : public BBufferConsumer
{
public:
    explicit TestConsumer(const char* name = "TestConsumer");
    ~TestConsumer() override;

    BMediaAddOn* AddOn(int32* internal_id) const override;
    port_id ControlPort() const override { return port; }

    struct Record
    {
        std::vector<int16> samples;
        std::vector<bigtime_t> start_times;
        std::vector<size_t> sizes;
        media_raw_audio_format format{};
        int32 buffers = 0;
        int32 lent_twice = 0;
        int32 connects = 0, disconnects = 0;
    };

    // A copy of the record, once at least samples samples arrived or after 5 s.
    Record WaitForSamples(size_t samples);
    Record Snapshot();
    void Clear();
    media_input Input();

protected:
    status_t AcceptFormat(const media_destination& destination, media_format* format) override;
    status_t GetNextInput(int32* cookie, media_input* out_input) override;
    void DisposeInputCookie(int32 cookie) override {}
    void BufferReceived(BBuffer* buffer) override;
    void ProducerDataStatus(const media_destination&, int32, bigtime_t) override {}
    status_t GetLatencyFor(const media_destination& for_whom, bigtime_t* out_latency,
                           media_node_id* out_time_source) override;
    status_t Connected(const media_source& producer, const media_destination& where,
                       const media_format& with_format, media_input* out_input) override;
    void Disconnected(const media_source& producer, const media_destination& where) override;
    status_t FormatChanged(const media_source&, const media_destination&, int32,
                           const media_format& format) override;

private:
    static int32 service(void* self);
    void RecycleHeld();

    static constexpr size_t kHeld = 3;

    port_id port;
    thread_id thread;
    media_input input; // service thread, and Input() under lock
    std::mutex lock;
    std::condition_variable arrived;
    Record record;
    std::deque<BBuffer*> held; // service thread
};
