#pragma once
// BBufferConsumer: a node that receives buffers. Its HandleMessage decodes the consumer
// messages of the control port (format negotiation, connection, buffers, data status) into
// the hooks below and answers the requests that expect a reply.

#include "platform/media/MediaNode.h"

class BBuffer;

class BBufferConsumer : public virtual BMediaNode
{
public:
    media_type ConsumerType() const { return consumer_type; }

    // Decodes a consumer message; B_OK when it was one, B_ERROR otherwise.
    status_t HandleMessage(int32 code, const void* data, size_t size) override;

protected:
    explicit BBufferConsumer(media_type type);

    // May change format to a counter-proposal; B_OK when the format is acceptable.
    virtual status_t AcceptFormat(const media_destination& destination, media_format* format) = 0;
    // Inputs one by one: cookie starts at 0; an error ends the walk.
    virtual status_t GetNextInput(int32* cookie, media_input* out_input) = 0;
    virtual void DisposeInputCookie(int32 cookie) = 0;
    // The consumer recycles every buffer exactly once.
    virtual void BufferReceived(BBuffer* buffer) = 0;
    virtual void ProducerDataStatus(const media_destination& for_whom, int32 status,
                                    bigtime_t at_performance_time) = 0;
    virtual status_t GetLatencyFor(const media_destination& for_whom, bigtime_t* out_latency,
                                   media_node_id* out_time_source) = 0;
    virtual status_t Connected(const media_source& producer, const media_destination& where,
                               const media_format& with_format, media_input* out_input) = 0;
    virtual void Disconnected(const media_source& producer, const media_destination& where) = 0;
    virtual status_t FormatChanged(const media_source& producer, const media_destination& consumer,
                                   int32 change_tag, const media_format& format) = 0;

private:
    const media_type consumer_type;
};
