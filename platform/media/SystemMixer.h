#pragma once
// The system's audio output as a node. Sound players play to the output driver directly, so
// the mixer takes no connections and offers no outputs; it exists so that the default audio
// output can be named and found.

#include "platform/media/BufferConsumer.h"
#include "platform/media/NodeService.h"

class SystemMixer : public BBufferConsumer
{
public:
    SystemMixer();
    ~SystemMixer() override;

    BMediaAddOn* AddOn(int32* internal_id) const override;
    status_t Run();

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
    void Disconnected(const media_source&, const media_destination&) override {}
    status_t FormatChanged(const media_source&, const media_destination&, int32,
                           const media_format&) override;

private:
    static void dispatch(void* node, int32 code, const void* data, size_t size);

    NodeService service;
};
