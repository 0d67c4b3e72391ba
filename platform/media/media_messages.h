#pragma once
// The control-port protocol between the roster, producers, consumers, controllables and
// their nodes. Every payload is a plain struct copied through the port. A request that wants
// an answer names a reply port; the answer's code is the status and its payload the reply
// struct.

#include "platform/media/MediaDefs.h"

#include <cstring>

class BBuffer;

namespace media_protocol {

constexpr size_t kMaxMessageSize = 16384;
constexpr bigtime_t kReplyTimeout = 5000000; // µs a requester waits for a node's answer

enum : int32
{
    // BMediaNode
    NODE_START = 0x40000001,
    NODE_STOP,
    NODE_SEEK,
    NODE_SET_RUN_MODE,
    NODE_TIME_WARP,
    NODE_PREROLL,
    NODE_SET_TIME_SOURCE,
    NODE_QUIT, // the platform's own nodes end their service thread

    // BBufferConsumer
    CONSUMER_ACCEPT_FORMAT = 0x40000101,
    CONSUMER_GET_NEXT_INPUT,
    CONSUMER_DISPOSE_INPUT_COOKIE,
    CONSUMER_BUFFER_RECEIVED,
    CONSUMER_PRODUCER_DATA_STATUS,
    CONSUMER_GET_LATENCY_FOR,
    CONSUMER_CONNECTED,
    CONSUMER_DISCONNECTED,
    CONSUMER_FORMAT_CHANGED,

    // BBufferProducer
    PRODUCER_FORMAT_PROPOSAL = 0x40000201,
    PRODUCER_GET_NEXT_OUTPUT,
    PRODUCER_DISPOSE_OUTPUT_COOKIE,
    PRODUCER_PREPARE_TO_CONNECT,
    PRODUCER_CONNECT,
    PRODUCER_DISCONNECT,

    // BControllable
    CONTROLLABLE_GET_WEB = 0x40000301,
    CONTROLLABLE_GET_VALUE,
    CONTROLLABLE_SET_VALUE,
};

struct time_request
{
    bigtime_t performance_time;
};
struct stop_request
{
    bigtime_t performance_time;
    bool immediate;
};
struct seek_request
{
    bigtime_t media_time;
    bigtime_t performance_time;
};
struct run_mode_request
{
    int32 mode;
};
struct time_warp_request
{
    bigtime_t real_time;
    bigtime_t performance_time;
};
struct time_source_request
{
    media_node_id time_source;
};

struct accept_format_request
{
    port_id reply;
    media_destination destination;
    media_format format;
};
struct format_reply
{
    media_format format;
};
struct cookie_request
{
    port_id reply;
    int32 cookie;
};
struct next_input_reply
{
    int32 cookie;
    media_input input;
};
struct dispose_cookie_request
{
    int32 cookie;
};
struct buffer_message
{
    BBuffer* buffer;
    media_destination destination;
};
struct data_status_message
{
    media_destination destination;
    int32 status;
    bigtime_t performance_time;
};
struct latency_request
{
    port_id reply;
    media_destination destination;
};
struct latency_reply
{
    bigtime_t latency;
    media_node_id time_source;
};
struct connected_request
{
    port_id reply;
    media_source source;
    media_destination destination;
    media_format format;
};
struct connected_reply
{
    media_input input;
};
struct disconnected_request
{
    port_id reply;
    media_source source;
    media_destination destination;
};
struct format_changed_request
{
    port_id reply;
    media_source source;
    media_destination destination;
    int32 change_tag;
    media_format format;
};

struct format_proposal_request
{
    port_id reply;
    media_source source;
    media_format format;
};
struct next_output_reply
{
    int32 cookie;
    media_output output;
};
struct prepare_request
{
    port_id reply;
    media_source source;
    media_destination destination;
    media_format format;
};
struct prepare_reply
{
    media_format format;
    media_source source;
    char name[B_MEDIA_NAME_LENGTH];
};
struct connect_request
{
    port_id reply;
    status_t error;
    media_source source;
    media_destination destination;
    media_format format;
    char name[B_MEDIA_NAME_LENGTH];
};
struct disconnect_request
{
    port_id reply;
    media_source source;
    media_destination destination;
};

constexpr size_t kMaxValueSize = 64;
struct get_value_request
{
    port_id reply;
    int32 id;
};
struct value_message
{
    int32 id;
    bigtime_t when;
    uint32 size;
    uint8 value[kMaxValueSize];
};
struct web_request
{
    port_id reply;
};

// Sends a request to port and waits for the answer; the answer's status (negative also when
// the port is gone or the node does not answer in time). reply may be null. Without
// reply_length a successful answer must fill reply; with it, its length is stored there.
status_t request(port_id port, int32 code, void* request_data, size_t request_size, void* reply,
                 size_t reply_size, port_id* reply_field, ssize_t* reply_length = nullptr);

// Typed form: the request's first field is its reply port.
template <class Request, class Reply>
status_t request(port_id port, int32 code, Request& data, Reply* reply)
{
    return request(port, code, &data, sizeof data, reply, reply ? sizeof *reply : 0, &data.reply);
}

template <class Request> status_t request(port_id port, int32 code, Request& data)
{
    return request(port, code, &data, sizeof data, nullptr, 0, &data.reply);
}

// Answers a request: code = status, payload = reply (may be null).
void answer(port_id reply_port, status_t status, const void* reply = nullptr, size_t size = 0);

// Writes a message that needs no answer, waiting at most timeout µs while the port is full.
status_t post(port_id port, int32 code, const void* data, size_t size,
              bigtime_t timeout = kReplyTimeout);

// Copies the payload of a message of size bytes into out; false when it is too short.
template <class T> bool take(const void* data, size_t size, T& out)
{
    if (data == nullptr || size < sizeof(T))
        return false;
    std::memcpy(static_cast<void*>(&out), data, sizeof(T));
    return true;
}

} // namespace media_protocol
