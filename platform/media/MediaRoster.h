#pragma once
// BMediaRoster: the process's registry of media nodes and the only way to connect, start and
// stop them. It talks to nodes only through their control ports. At its creation it makes
// the platform's own nodes: the system time source, the system mixer (the default audio
// output) and one live producer per input device of the input driver, the first being the
// default audio input. With no input device, GetAudioInput answers an error.
//
// Every call may come from any thread except a node's own service thread when the call
// addresses that node (it would wait for itself). Each answers B_OK or a negative status.

#include "platform/media/MediaDefs.h"
#include "platform/media/MediaNode.h"

#include <mutex>
#include <string>
#include <vector>

class AudioInputNode;
class BParameterWeb;
class BTimeSource;
class SystemMixer;
class SystemTimeSource;

class BMediaRoster
{
public:
    static BMediaRoster* Roster(status_t* out_error = nullptr);

    // These three add a reference to the node they name; ReleaseNode gives it back.
    status_t GetAudioInput(media_node* out_node); // B_NAME_NOT_FOUND without input device
    status_t GetAudioOutput(media_node* out_node);
    status_t GetSystemTimeSource(media_node* out_node);
    status_t GetNodeFor(media_node_id node, media_node* out_node);
    status_t ReleaseNode(const media_node& node);

    status_t RegisterNode(BMediaNode* node);
    status_t UnregisterNode(BMediaNode* node);

    // The outputs (inputs) of node that are not connected, of media type filter (any when
    // B_MEDIA_UNKNOWN_TYPE); at most max stored, their number in *out_count.
    status_t GetFreeOutputsFor(const media_node& node, media_output* out_outputs, int32 max,
                               int32* out_count, media_type filter = B_MEDIA_UNKNOWN_TYPE);
    status_t GetFreeInputsFor(const media_node& node, media_input* out_inputs, int32 max,
                              int32* out_count, media_type filter = B_MEDIA_UNKNOWN_TYPE);

    // Negotiates io_format (the producer's proposal, the consumer's AcceptFormat, the
    // producer's PrepareToConnect), then tells the consumer (Connected) and the producer
    // (Connect). On a format error io_format holds the counter-proposal.
    status_t Connect(const media_source& from, const media_destination& to, media_format* io_format,
                     media_output* out_output, media_input* out_input);
    status_t Disconnect(media_node_id source_node, const media_source& source,
                        media_node_id destination_node, const media_destination& destination);

    // The node's time source with a reference added (Release it); null for unknown nodes.
    BTimeSource* MakeTimeSourceFor(const media_node& for_node);
    status_t SetTimeSourceFor(media_node_id node, media_node_id time_source);

    status_t StartNode(const media_node& node, bigtime_t at_performance_time);
    status_t StopNode(const media_node& node, bigtime_t at_performance_time,
                      bool immediate = false);
    status_t SeekNode(const media_node& node, bigtime_t to_media_time,
                      bigtime_t at_performance_time);
    status_t SetRunModeNode(const media_node& node, BMediaNode::run_mode mode);

    // Live nodes that have all the kinds bits of node_kinds, an input (output) compatible with
    // has_input (has_output) when given, and the name when given (a trailing '*' matches any
    // rest). At most *io_count stored; *io_count becomes the number that match.
    status_t GetLiveNodes(live_node_info* out_nodes, int32* io_count,
                          const media_format* has_input = nullptr,
                          const media_format* has_output = nullptr, const char* name = nullptr,
                          uint64 node_kinds = 0);

    // A copy of the node's parameter web, talking to the node; the caller deletes it.
    status_t GetParameterWebFor(const media_node& node, BParameterWeb** out_web);

    // Reads the input driver's list of devices again: nodes come for new devices, and go for
    // devices no longer listed unless a consumer is connected to them.
    void RefreshInputs();

    // The platform's side: the time sources nodes read.
    BTimeSource* DefaultTimeSource() const;
    BTimeSource* TimeSourceByID(media_node_id id);

private:
    struct Entry
    {
        BMediaNode* node;
        media_node_id id;
        port_id port;
        uint64 kinds;
        std::string name;
        media_node_id time_source;
    };

    BMediaRoster();

    bool Find(media_node_id id, Entry* out);
    bool FindByPort(port_id port, Entry* out);
    media_node NodeOf(const Entry& entry) const;

    std::mutex lock; // guards nodes and last_id
    std::vector<Entry> nodes;
    media_node_id last_id = 0;
    std::mutex connection_lock; // one Connect or Disconnect at a time

    SystemTimeSource* system_time_source = nullptr;
    SystemMixer* mixer = nullptr;
    std::mutex inputs_lock; // guards inputs; taken before lock
    std::vector<AudioInputNode*> inputs;
};
