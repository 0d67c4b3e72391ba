/*
 * Carries requests and answers over ports. Each request creates its own reply port, puts its id
 * into the payload, sends it, waits for one answer and deletes the port.
 */
#include "platform/media/media_messages.h"

namespace media_protocol {

status_t request(port_id port, int32 code, void* request_data, size_t request_size, void* reply,
                 size_t reply_size, port_id* reply_field, ssize_t* reply_length)
{
    const port_id reply_port = create_port(1, "media reply");
    if (reply_port < 0)
        return reply_port;
    *reply_field = reply_port;
    // The write copies the payload, so the reply port must be in it by now. Sending and waiting
    // each have their own timeout, so a call may last about twice kReplyTimeout.
    status_t status =
        write_port_etc(port, code, request_data, request_size, B_RELATIVE_TIMEOUT, kReplyTimeout);
    if (status == B_OK) {
        int32 answer_code = B_ERROR;
        const ssize_t got = read_port_etc(reply_port, &answer_code, reply, reply_size,
                                          B_RELATIVE_TIMEOUT, kReplyTimeout);
        // A short payload becomes B_BAD_REPLY only if the answer reports success; an error may
        // come without payload and keeps its own code.
        if (got < 0)
            status = status_t(got);
        else if (reply_length != nullptr) {
            *reply_length = got;
            status = answer_code;
        } else if (size_t(got) < reply_size && answer_code >= B_OK)
            status = B_BAD_REPLY;
        else
            status = answer_code;
    }
    delete_port(reply_port);
    return status;
}

void answer(port_id reply_port, status_t status, const void* reply, size_t size)
{
    // The reply port has room for its one answer, so a zero timeout suffices and the node never
    // waits on a requester.
    if (reply_port >= 0)
        write_port_etc(reply_port, status, reply, reply ? size : 0, B_RELATIVE_TIMEOUT, 0);
}

status_t post(port_id port, int32 code, const void* data, size_t size, bigtime_t timeout)
{
    return write_port_etc(port, code, data, size, B_RELATIVE_TIMEOUT, timeout);
}

} // namespace media_protocol
