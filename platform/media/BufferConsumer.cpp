/*
 * Turns messages from the control port into calls of the consumer hooks. Each case copies the
 * request out with take, calls one hook and, where the sender expects a reply, answers with the
 * hook's status and results. No state is kept between messages, so a walk over the inputs carries
 * its cookie back and forth.
 */
#include "platform/media/BufferConsumer.h"

#include "platform/media/Buffer.h"
#include "platform/media/media_messages.h"

using namespace media_protocol;

BBufferConsumer::BBufferConsumer(media_type type) : BMediaNode("consumer"), consumer_type(type)
{
    AddNodeKind(B_BUFFER_CONSUMER);
}

status_t BBufferConsumer::HandleMessage(int32 code, const void* data, size_t size)
{
    switch (code) {
    case CONSUMER_ACCEPT_FORMAT: {
        accept_format_request r;
        // A request that take refuses still counts as handled: it gets no answer here and is not
        // offered to another decoder.
        if (!take(data, size, r))
            return B_OK;
        // The reply starts as a copy of the proposed format, and the hook edits it in place; a
        // counter-proposal therefore travels back even with an error status.
        format_reply reply{r.format};
        const status_t status = AcceptFormat(r.destination, &reply.format);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case CONSUMER_GET_NEXT_INPUT: {
        cookie_request r;
        if (!take(data, size, r))
            return B_OK;
        next_input_reply reply{};
        reply.cookie = r.cookie;
        const status_t status = GetNextInput(&reply.cookie, &reply.input);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case CONSUMER_DISPOSE_INPUT_COOKIE: {
        dispose_cookie_request r;
        if (take(data, size, r))
            DisposeInputCookie(r.cookie);
        return B_OK;
    }
    case CONSUMER_BUFFER_RECEIVED: {
        buffer_message r;
        // A null pointer is dropped here, so BufferReceived can rely on having a buffer to
        // recycle.
        if (take(data, size, r) && r.buffer != nullptr)
            BufferReceived(r.buffer);
        return B_OK;
    }
    case CONSUMER_PRODUCER_DATA_STATUS: {
        data_status_message r;
        if (take(data, size, r))
            ProducerDataStatus(r.destination, r.status, r.performance_time);
        return B_OK;
    }
    case CONSUMER_GET_LATENCY_FOR: {
        latency_request r;
        if (!take(data, size, r))
            return B_OK;
        // Latency 0 and time source -1 are what the sender sees if the hook sets neither.
        latency_reply reply{0, -1};
        const status_t status = GetLatencyFor(r.destination, &reply.latency, &reply.time_source);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case CONSUMER_CONNECTED: {
        connected_request r;
        if (!take(data, size, r))
            return B_OK;
        connected_reply reply{};
        const status_t status = Connected(r.source, r.destination, r.format, &reply.input);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case CONSUMER_DISCONNECTED: {
        disconnected_request r;
        if (!take(data, size, r))
            return B_OK;
        Disconnected(r.source, r.destination);
        // Sent after the hook returns, so the reply tells the sender that the consumer has
        // finished disconnecting.
        answer(r.reply, B_OK);
        return B_OK;
    }
    case CONSUMER_FORMAT_CHANGED: {
        format_changed_request r;
        if (!take(data, size, r))
            return B_OK;
        const status_t status = FormatChanged(r.source, r.destination, r.change_tag, r.format);
        answer(r.reply, status);
        return B_OK;
    }
    default:
        // Tells a derived HandleMessage that the code is not a consumer message and another base
        // may try it.
        return B_ERROR;
    }
}
