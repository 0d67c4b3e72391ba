/*
 * Implements the part every node shares: its control port, its reference count and the decoding of
 * base messages. HandleMessage unpacks each request, updates the shared state where there is some,
 * then calls the matching virtual hook. The roster hands out the node's ID at registration, and a
 * non-negative ID is what tells Release and the destructor that there is still an entry to remove.
 */
#include "platform/media/MediaNode.h"

#include "platform/media/MediaRoster.h"
#include "platform/media/TimeSource.h"
#include "platform/media/media_messages.h"

#include <cstdio>

using namespace media_protocol;

// name is declared before own_port, so it is already set when the port's name is built from it. A
// null node_name gives an empty name; a longer one keeps 63 characters, leaving room for the
// terminator in the fixed name arrays.
BMediaNode::BMediaNode(const char* node_name)
    : name(node_name ? std::string(node_name).substr(0, B_MEDIA_NAME_LENGTH - 1) : std::string()),
      own_port(create_port(64, (name.substr(0, 20) + " port").c_str()))
{
}

BMediaNode::~BMediaNode()
{
    if (ID() >= 0)
        BMediaRoster::Roster()->UnregisterNode(this);
    if (own_port >= 0)
        delete_port(own_port);
}

BMediaNode* BMediaNode::Acquire()
{
    references.fetch_add(1);
    return this;
}

BMediaNode* BMediaNode::Release()
{
    // fetch_sub answers the count before the subtraction: 2 means one reference remains, 1 means
    // this was the last.
    if (references.fetch_sub(1) > 1)
        return this;
    // Unregistering here, before delete, takes the entry out while the derived object is still
    // whole; it also resets the ID, so the destructor does not repeat it.
    if (ID() >= 0)
        BMediaRoster::Roster()->UnregisterNode(this);
    delete this;
    return nullptr;
}

media_node BMediaNode::Node() const
{
    media_node node;
    node.node = ID();
    node.port = ControlPort();
    node.kind = uint32(Kinds());
    return node;
}

BTimeSource* BMediaNode::TimeSource() const
{
    if (BTimeSource* source = time_source.load())
        return source;
    return BMediaRoster::Roster()->DefaultTimeSource();
}

port_id BMediaNode::ControlPort() const
{
    return own_port;
}

status_t BMediaNode::HandleMessage(int32 code, const void* data, size_t size)
{
    // A known code answers B_OK even when take refuses the payload and no hook runs; B_ERROR says
    // only that the code belongs to another base.
    switch (code) {
    case NODE_START: {
        time_request r;
        if (take(data, size, r))
            Start(r.performance_time);
        return B_OK;
    }
    case NODE_STOP: {
        stop_request r;
        if (take(data, size, r))
            Stop(r.performance_time, r.immediate);
        return B_OK;
    }
    case NODE_SEEK: {
        seek_request r;
        if (take(data, size, r))
            Seek(r.media_time, r.performance_time);
        return B_OK;
    }
    case NODE_SET_RUN_MODE: {
        run_mode_request r;
        // The range is checked before the cast to the enum, and mode is stored before the hook, so
        // RunMode() inside SetRunMode already gives the new value.
        if (take(data, size, r) && r.mode >= B_OFFLINE && r.mode <= B_RECORDING) {
            mode = run_mode(r.mode);
            SetRunMode(run_mode(r.mode));
        }
        return B_OK;
    }
    case NODE_TIME_WARP: {
        time_warp_request r;
        if (take(data, size, r))
            TimeWarp(r.real_time, r.performance_time);
        return B_OK;
    }
    case NODE_PREROLL:
        Preroll();
        return B_OK;
    case NODE_SET_TIME_SOURCE: {
        time_source_request r;
        if (take(data, size, r)) {
            // An ID that names no registered time source leaves the present one in place.
            if (BTimeSource* source = BMediaRoster::Roster()->TimeSourceByID(r.time_source)) {
                time_source = source;
                SetTimeSource(source);
            }
        }
        return B_OK;
    }
    default:
        return B_ERROR;
    }
}

void BMediaNode::HandleBadMessage(int32 code, const void* data, size_t size)
{
    std::fprintf(stderr, "media node \"%s\": unknown message %#010x (%zu bytes)\n", Name(),
                 unsigned(code), size);
}
