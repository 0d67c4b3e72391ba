#pragma once
// BMediaNode: the virtual base of every media node. A node has a control port; the roster,
// producers and time sources talk to it only through messages on that port, which the node's
// own service thread reads and hands to HandleMessage. The bases' HandleMessage decode their
// messages into the virtual hooks below, so every hook runs on the service thread.
//
// A node is reference counted: it starts with one reference, Acquire adds one, and the
// Release that gives back the last one unregisters the node and deletes it.

#include "platform/media/MediaDefs.h"

#include <atomic>
#include <string>

class BMediaAddOn; // nodes of this platform never come from add-ons
class BTimeSource;

class BMediaNode
{
public:
    enum run_mode
    {
        B_OFFLINE = 1,
        B_DECREASE_PRECISION,
        B_INCREASE_LATENCY,
        B_DROP_DATA,
        B_RECORDING,
    };

    BMediaNode* Acquire();
    // Gives one reference back; the last one unregisters and deletes the node. Answers the
    // node while references remain, null once it is gone.
    BMediaNode* Release();

    const char* Name() const { return name.c_str(); }
    media_node_id ID() const { return node_id.load(); }
    uint64 Kinds() const { return kinds.load(); }
    media_node Node() const;
    run_mode RunMode() const { return mode.load(); }
    // The node's time source (the system time source until SetTimeSourceFor); never null.
    BTimeSource* TimeSource() const;

    // The port the node reads; the base's own unless a node overrides this.
    virtual port_id ControlPort() const;
    virtual BMediaAddOn* AddOn(int32* internal_id) const = 0;

    // Decodes a message of the node base; B_OK when it was one, B_ERROR otherwise.
    virtual status_t HandleMessage(int32 code, const void* data, size_t size);

protected:
    explicit BMediaNode(const char* name);
    virtual ~BMediaNode();

    // For messages that no base took.
    void HandleBadMessage(int32 code, const void* data, size_t size);
    void AddNodeKind(uint64 kind) { kinds.fetch_or(kind); }

    virtual void Start(bigtime_t performance_time) {}
    virtual void Stop(bigtime_t performance_time, bool immediate) {}
    virtual void Seek(bigtime_t media_time, bigtime_t performance_time) {}
    virtual void SetRunMode(run_mode mode) {}
    virtual void TimeWarp(bigtime_t at_real_time, bigtime_t to_performance_time) {}
    virtual void Preroll() {}
    virtual void SetTimeSource(BTimeSource* time_source) {}

private:
    friend class BMediaRoster;

    BMediaNode(const BMediaNode&) = delete;
    BMediaNode& operator=(const BMediaNode&) = delete;

    const std::string name;
    port_id own_port;
    std::atomic<int32> references{1};
    std::atomic<media_node_id> node_id{-1}; // set by RegisterNode
    std::atomic<uint64> kinds{0};
    std::atomic<run_mode> mode{B_INCREASE_LATENCY};
    std::atomic<BTimeSource*> time_source{nullptr}; // null: the system time source
};
