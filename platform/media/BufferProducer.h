#pragma once
// BBufferProducer: a node that sends buffers. Its HandleMessage decodes the producer messages
// of the control port (format proposal, outputs, connection) into the hooks below; SendBuffer
// delivers a buffer to a consumer's port.

#include "platform/media/MediaNode.h"

class BBuffer;

class BBufferProducer : public virtual BMediaNode
{
public:
    media_type ProducerType() const { return producer_type; }

    // Decodes a producer message; B_OK when it was one, B_ERROR otherwise.
    status_t HandleMessage(int32 code, const void* data, size_t size) override;

protected:
    explicit BBufferProducer(media_type type);

    // May narrow format; B_OK when the output can produce it.
    virtual status_t FormatProposal(const media_source& output, media_format* format) = 0;
    virtual status_t GetNextOutput(int32* cookie, media_output* out_output) = 0;
    virtual status_t DisposeOutputCookie(int32 cookie) = 0;
    // Reserves the output for where; may fix the format's open fields, names the source that
    // will send and the connection.
    virtual status_t PrepareToConnect(const media_source& what, const media_destination& where,
                                      media_format* format, media_source* out_source,
                                      char* out_name) = 0;
    // Completes (error B_OK) or abandons (error < 0) a prepared connection.
    virtual void Connect(status_t error, const media_source& source,
                         const media_destination& destination, const media_format& format,
                         char* io_name) = 0;
    virtual void Disconnect(const media_source& what, const media_destination& where) = 0;

    // Sends the buffer to the consumer without waiting; on an error the buffer is still the
    // caller's to recycle. Safe from a real-time thread.
    status_t SendBuffer(BBuffer* buffer, const media_destination& destination);
    status_t SendDataStatus(int32 status, const media_destination& destination, bigtime_t at_time);

private:
    const media_type producer_type;
};
