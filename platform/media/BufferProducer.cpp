/*
 * Carries both directions of a producer's traffic. Incoming control messages are copied out with
 * take, passed to one hook each and answered where a reply is expected. Outgoing buffers and
 * status notices are posted straight to the consumer's port, where BBufferConsumer decodes them.
 */
#include "platform/media/BufferProducer.h"

#include "platform/media/Buffer.h"
#include "platform/media/media_messages.h"

#include <cstring>

using namespace media_protocol;

BBufferProducer::BBufferProducer(media_type type) : BMediaNode("producer"), producer_type(type)
{
    AddNodeKind(B_BUFFER_PRODUCER);
}

status_t BBufferProducer::SendBuffer(BBuffer* buffer, const media_destination& destination)
{
    // A negative port means there is nowhere to send; the buffer is untouched and stays with the
    // caller.
    if (buffer == nullptr || destination.port < 0)
        return B_MEDIA_BAD_DESTINATION;
    // Written before the post, because the consumer may read the header as soon as the message
    // arrives.
    buffer->Header()->destination = destination.id;
    // The message holds a pointer, not the samples, so the buffer must not be refilled until the
    // consumer has recycled it.
    const buffer_message message{buffer, destination};
    return post(destination.port, CONSUMER_BUFFER_RECEIVED, &message, sizeof message, 0);
}

status_t BBufferProducer::SendDataStatus(int32 status, const media_destination& destination,
                                         bigtime_t at_time)
{
    if (destination.port < 0)
        return B_MEDIA_BAD_DESTINATION;
    const data_status_message message{destination, status, at_time};
    return post(destination.port, CONSUMER_PRODUCER_DATA_STATUS, &message, sizeof message);
}

status_t BBufferProducer::HandleMessage(int32 code, const void* data, size_t size)
{
    switch (code) {
    case PRODUCER_FORMAT_PROPOSAL: {
        format_proposal_request r;
        // As in the consumer, a request that take refuses is used up without an answer.
        if (!take(data, size, r))
            return B_OK;
        // The hook narrows this copy in place, and it is sent back whatever the status, so a
        // refused caller can see what the output offers.
        format_reply reply{r.format};
        const status_t status = FormatProposal(r.source, &reply.format);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case PRODUCER_GET_NEXT_OUTPUT: {
        cookie_request r;
        if (!take(data, size, r))
            return B_OK;
        next_output_reply reply{};
        reply.cookie = r.cookie;
        const status_t status = GetNextOutput(&reply.cookie, &reply.output);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case PRODUCER_DISPOSE_OUTPUT_COOKIE: {
        dispose_cookie_request r;
        if (take(data, size, r))
            DisposeOutputCookie(r.cookie);
        return B_OK;
    }
    case PRODUCER_PREPARE_TO_CONNECT: {
        prepare_request r;
        if (!take(data, size, r))
            return B_OK;
        prepare_reply reply{};
        // Format and source are preset from the request, so the hook only has to change what
        // differs.
        reply.format = r.format;
        reply.source = r.source;
        const status_t status =
            PrepareToConnect(r.source, r.destination, &reply.format, &reply.source, reply.name);
        // The hook fills the name as it likes; this ends it within the array before it is sent.
        reply.name[B_MEDIA_NAME_LENGTH - 1] = '\0';
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case PRODUCER_CONNECT: {
        connect_request r;
        if (!take(data, size, r))
            return B_OK;
        // The name comes out of a message, so it is terminated before the hook can read it as a
        // string.
        r.name[B_MEDIA_NAME_LENGTH - 1] = '\0';
        Connect(r.error, r.source, r.destination, r.format, r.name);
        // Connect returns no status, so B_OK says only that the hook has run.
        answer(r.reply, B_OK);
        return B_OK;
    }
    case PRODUCER_DISCONNECT: {
        disconnect_request r;
        if (!take(data, size, r))
            return B_OK;
        Disconnect(r.source, r.destination);
        answer(r.reply, B_OK);
        return B_OK;
    }
    default:
        // Lets a node with several bases offer the message to the next one.
        return B_ERROR;
    }
}
