/*
 * Keeps the table of registered nodes and carries out calls on them by sending messages to their
 * control ports. A call such as StartNode copies the node's Entry under lock, lets the lock go and
 * then posts; Connect, Disconnect and the searches by format instead wait for the nodes' replies.
 * Connections are serialised by connection_lock, separately from the table, so a node can look
 * things up in the roster while it answers. The constructor creates the time source and mixer, and
 * RefreshInputs keeps the input nodes in step with the driver's device list.
 */
#include "platform/media/MediaRoster.h"

#include "platform/backend/audio_driver.h"
#include "platform/media/AudioInputNode.h"
#include "platform/media/ParameterWeb.h"
#include "platform/media/SystemMixer.h"
#include "platform/media/SystemTimeSource.h"
#include "platform/media/TimeSource.h"
#include "platform/media/media_messages.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

using namespace media_protocol;

namespace {

constexpr int32 kMaxInputDevices = 16;

// A trailing '*' compares only what precedes it: "Mix*" has length 4, so the first 3 characters
// must be "Mix". "*" alone matches every name, while an empty pattern matches only an empty name.
bool name_matches(const char* pattern, const std::string& name)
{
    const size_t length = std::strlen(pattern);
    if (length > 0 && pattern[length - 1] == '*')
        return name.compare(0, length - 1, pattern, length - 1) == 0;
    return name == pattern;
}

// Walks a node's outputs (or inputs) with its cookie protocol; visit(item) for each.
template <class Item, class Reply, class Visit>
status_t walk(port_id port, int32 next_code, int32 dispose_code, Visit visit)
{
    // The cookie starts at 0 and is replaced by the one in each reply, so the node decides where
    // the walk continues. The first request that does not answer B_OK ends the walk, and the last
    // cookie goes back to the node for disposal, even when no item was visited.
    cookie_request r{-1, 0};
    for (;;) {
        Reply reply{};
        if (request(port, next_code, r, &reply) != B_OK)
            break;
        r.cookie = reply.cookie;
        // The two reply types name their item differently, so the choice must be made at compile
        // time; an ordinary if would not compile for either type.
        if constexpr (std::is_same_v<Item, media_output>)
            visit(reply.output);
        else
            visit(reply.input);
    }
    const dispose_cookie_request dispose{r.cookie};
    return post(port, dispose_code, &dispose, sizeof dispose);
}

template <class Visit> void walk_outputs(port_id port, Visit visit)
{
    walk<media_output, next_output_reply>(port, PRODUCER_GET_NEXT_OUTPUT,
                                          PRODUCER_DISPOSE_OUTPUT_COOKIE, visit);
}

template <class Visit> void walk_inputs(port_id port, Visit visit)
{
    walk<media_input, next_input_reply>(port, CONSUMER_GET_NEXT_INPUT,
                                        CONSUMER_DISPOSE_INPUT_COOKIE, visit);
}

bool type_passes(const media_format& format, media_type filter)
{
    // An open type on either side passes: filter B_MEDIA_RAW_AUDIO accepts a format of type 1 or
    // 0, and filter 0 accepts every format.
    return filter <= B_MEDIA_UNKNOWN_TYPE || format.type <= B_MEDIA_UNKNOWN_TYPE ||
           format.type == filter;
}

} // namespace

BMediaRoster* BMediaRoster::Roster(status_t* out_error)
{
    // Lives as long as the process, and so do its nodes: their threads may still run while
    // the process exits, and everything they touch stays allocated.
    static BMediaRoster* roster = new BMediaRoster;
    if (out_error != nullptr)
        *out_error = B_OK;
    return roster;
}

// Runs while Roster's static pointer is being initialised, so another thread that calls Roster()
// waits until this returns, and code run from here on this thread must not call it. The time
// source is registered first because RegisterNode gives later nodes its ID as their clock.
BMediaRoster::BMediaRoster()
{
    system_time_source = new ::SystemTimeSource;
    RegisterNode(system_time_source);
    system_time_source->Run();

    mixer = new SystemMixer;
    RegisterNode(mixer);
    mixer->Run();

    RefreshInputs();
}

// Brings the input nodes in line with the devices the driver lists now. Nodes are matched to
// devices by name: listed or connected ones are kept, the others retired, and devices without a
// node get one.
void BMediaRoster::RefreshInputs()
{
    const AudioDriverChoice input = audio_input_choice();
    AudioInputInfo found[kMaxInputDevices];
    // The driver's answer is capped at the array's size. With a count of 0 or less the loops below
    // do not run, so only connected nodes are kept.
    const int32 count = std::min(
        input.driver->list_inputs(found, kMaxInputDevices, input.arg.c_str()), kMaxInputDevices);
    const auto listed = [&](const char* name) {
        for (int32 i = 0; i < count; ++i)
            if (std::strcmp(found[i].name, name) == 0)
                return true;
        return false;
    };
    // Held to the end, while RegisterNode and UnregisterNode take lock inside it. Taking the two
    // in the opposite order elsewhere could deadlock.
    std::lock_guard guard(inputs_lock);
    std::vector<AudioInputNode*> kept;
    for (AudioInputNode* node : inputs) {
        if (listed(node->DeviceName()) || node->IsConnected())
            kept.push_back(node);
        else
        {
            // Out of the table first, so that no new lookup finds a node whose thread is about to
            // quit.
            UnregisterNode(node);
            node->Quit(); // stays allocated, as every node does (see Roster)
        }
    }
    for (int32 i = 0; i < count; ++i) {
        // Looks in kept rather than inputs, so a name the driver lists twice still gets a single
        // node.
        const bool known = std::any_of(kept.begin(), kept.end(), [&](AudioInputNode* node) {
            return std::strcmp(node->DeviceName(), found[i].name) == 0;
        });
        if (known)
            continue;
        auto* node = new AudioInputNode(input.driver, input.arg, i, found[i]);
        RegisterNode(node);
        node->Run();
        kept.push_back(node);
    }
    // The desktop's default input stays first: it is what GetAudioInput answers.
    std::stable_sort(kept.begin(), kept.end(), [&](AudioInputNode* a, AudioInputNode* b) {
        // Rank 0 goes to the node of the first listed device, 1 to the rest, and the stable sort
        // leaves equal ranks in order. If the nodes are A, B and the driver now lists B, A, then B
        // moves to the front without being created again. The count test keeps found[0] from being
        // read when nothing was listed.
        const auto rank = [&](AudioInputNode* node) {
            return count > 0 && std::strcmp(node->DeviceName(), found[0].name) == 0 ? 0 : 1;
        };
        return rank(a) < rank(b);
    });
    inputs = std::move(kept);
}

// Copies the entry so that the caller can use its port and kinds after lock is released. The copy
// adds no reference to the node, and out is left untouched when the ID is unknown. The mutex is
// not recursive, so callers must not hold lock.
bool BMediaRoster::Find(media_node_id id, Entry* out)
{
    std::lock_guard guard(lock);
    for (const Entry& entry : nodes)
        if (entry.id == id) {
            *out = entry;
            return true;
        }
    return false;
}

bool BMediaRoster::FindByPort(port_id port, Entry* out)
{
    std::lock_guard guard(lock);
    for (const Entry& entry : nodes)
        if (entry.port == port) {
            *out = entry;
            return true;
        }
    return false;
}

media_node BMediaRoster::NodeOf(const Entry& entry) const
{
    media_node node;
    node.node = entry.id;
    node.port = entry.port;
    node.kind = uint32(entry.kinds);
    return node;
}

// --- Registration and references --------------------------------------------------------------

status_t BMediaRoster::RegisterNode(BMediaNode* node)
{
    if (node == nullptr)
        return B_BAD_VALUE;
    // The entry keeps the port, kinds and name as they are now. A node must therefore have its
    // final control port and all its kinds before it registers; a kind added later does not show
    // up in lookups.
    const port_id port = node->ControlPort();
    if (port < 0)
        return B_MEDIA_BAD_NODE;
    std::lock_guard guard(lock);
    // Tested under lock, so two threads registering the same node cannot both add it.
    if (node->ID() >= 0)
        return B_MEDIA_NODE_ALREADY_EXISTS;
    const media_node_id id = ++last_id;
    // The system time source has no ID yet while it is itself being registered, so it falls back
    // to its own. As the first node it gets ID 1 and clock 1; the mixer then gets ID 2 and clock
    // 1.
    const media_node_id clock = system_time_source ? system_time_source->ID() : id;
    nodes.push_back(Entry{node, id, port, node->Kinds(), node->Name(), clock >= 0 ? clock : id});
    node->node_id = id;
    return B_OK;
}

// Removes the entry and resets the ID but leaves the reference count alone. It compares pointers
// only, which is why the node's destructor can call it too. A second call finds nothing and
// answers B_MEDIA_BAD_NODE.
status_t BMediaRoster::UnregisterNode(BMediaNode* node)
{
    if (node == nullptr)
        return B_BAD_VALUE;
    std::lock_guard guard(lock);
    for (auto it = nodes.begin(); it != nodes.end(); ++it)
        if (it->node == node) {
            nodes.erase(it);
            node->node_id = -1;
            return B_OK;
        }
    return B_MEDIA_BAD_NODE;
}

// Adds the reference under lock, together with the lookup; the caller gives it back through
// ReleaseNode. out_node is written only on success.
status_t BMediaRoster::GetNodeFor(media_node_id id, media_node* out_node)
{
    if (out_node == nullptr)
        return B_BAD_VALUE;
    std::lock_guard guard(lock);
    for (const Entry& entry : nodes)
        if (entry.id == id) {
            entry.node->Acquire();
            *out_node = NodeOf(entry);
            return B_OK;
        }
    return B_MEDIA_BAD_NODE;
}

status_t BMediaRoster::GetAudioInput(media_node* out_node)
{
    // Held across GetNodeFor so that RefreshInputs cannot retire the front node between reading
    // its ID and adding the reference.
    std::lock_guard guard(inputs_lock);
    if (inputs.empty())
        return B_NAME_NOT_FOUND;
    return GetNodeFor(inputs.front()->ID(), out_node);
}

status_t BMediaRoster::GetAudioOutput(media_node* out_node)
{
    return GetNodeFor(mixer->ID(), out_node);
}

status_t BMediaRoster::GetSystemTimeSource(media_node* out_node)
{
    return GetNodeFor(system_time_source->ID(), out_node);
}

status_t BMediaRoster::ReleaseNode(const media_node& node)
{
    Entry entry;
    if (!Find(node.node, &entry))
        return B_MEDIA_BAD_NODE;
    // Find has let go of lock by now, as it must: giving back the last reference calls
    // UnregisterNode, which takes it again.
    entry.node->Release();
    return B_OK;
}

// --- Inputs and outputs -----------------------------------------------------------------------

status_t BMediaRoster::GetFreeOutputsFor(const media_node& node, media_output* out_outputs,
                                         int32 max, int32* out_count, media_type filter)
{
    // A null array is accepted when max is 0; the count is then 0 as well, since only stored
    // outputs are counted.
    if (out_count == nullptr || (max > 0 && out_outputs == nullptr))
        return B_BAD_VALUE;
    Entry entry;
    if (!Find(node.node, &entry) || !(entry.kinds & B_BUFFER_PRODUCER))
        return B_MEDIA_BAD_NODE;
    int32 count = 0;
    walk_outputs(entry.port, [&](const media_output& output) {
        // Free means that both port and id of the destination are still -1. Once max is reached
        // the walk goes on to its end but stores nothing more: with 3 free outputs and max 2, the
        // count is 2.
        if (output.destination == media_destination::null && type_passes(output.format, filter) &&
            count < max)
            out_outputs[count++] = output;
    });
    *out_count = count;
    return B_OK;
}

status_t BMediaRoster::GetFreeInputsFor(const media_node& node, media_input* out_inputs, int32 max,
                                        int32* out_count, media_type filter)
{
    if (out_count == nullptr || (max > 0 && out_inputs == nullptr))
        return B_BAD_VALUE;
    Entry entry;
    if (!Find(node.node, &entry) || !(entry.kinds & B_BUFFER_CONSUMER))
        return B_MEDIA_BAD_NODE;
    int32 count = 0;
    walk_inputs(entry.port, [&](const media_input& input) {
        // The mirror of the test for outputs: an input is free while its source is null.
        if (input.source == media_source::null && type_passes(input.format, filter) && count < max)
            out_inputs[count++] = input;
    });
    *out_count = count;
    return B_OK;
}

// --- Connections ------------------------------------------------------------------------------

status_t BMediaRoster::Connect(const media_source& from, const media_destination& to,
                               media_format* io_format, media_output* out_output,
                               media_input* out_input)
{
    if (io_format == nullptr || out_output == nullptr || out_input == nullptr)
        return B_BAD_VALUE;
    Entry producer, consumer;
    if (from.port < 0 || !FindByPort(from.port, &producer) || !(producer.kinds & B_BUFFER_PRODUCER))
        return B_MEDIA_BAD_SOURCE;
    if (to.port < 0 || !FindByPort(to.port, &consumer) || !(consumer.kinds & B_BUFFER_CONSUMER))
        return B_MEDIA_BAD_DESTINATION;
    // Held through the whole negotiation, so the steps of two connections never interleave. The
    // table's lock is not held, because the nodes may need the roster while they answer.
    std::lock_guard guard(connection_lock);

    format_proposal_request proposal{-1, from, *io_format};
    // Starts as a copy of the caller's format, so copying it back below changes nothing if the
    // request fails without filling in a reply. accepted is set up in the same way.
    format_reply proposed{*io_format};
    status_t status = request(producer.port, PRODUCER_FORMAT_PROPOSAL, proposal, &proposed);
    *io_format = proposed.format;
    if (status != B_OK)
        return status;

    // The consumer is asked about the format as the producer left it, not as the caller first gave
    // it.
    accept_format_request accept{-1, to, *io_format};
    format_reply accepted{*io_format};
    status = request(consumer.port, CONSUMER_ACCEPT_FORMAT, accept, &accepted);
    *io_format = accepted.format;
    if (status != B_OK)
        return status;

    prepare_request prepare{-1, from, to, *io_format};
    prepare_reply prepared{};
    // From here on prepared.source replaces from: the producer may answer with another source than
    // the one asked for, and later messages must name that one.
    status = request(producer.port, PRODUCER_PREPARE_TO_CONNECT, prepare, &prepared);
    if (status != B_OK)
        return status;
    *io_format = prepared.format;

    connected_request connected{-1, prepared.source, to, *io_format};
    connected_reply input{};
    status = request(consumer.port, CONSUMER_CONNECTED, connected, &input);

    // Sent even when the consumer refused, with its status in error, so that a producer that has
    // prepared always learns how the attempt ended.
    connect_request connect{};
    connect.error = status;
    connect.source = prepared.source;
    // The consumer's reply may name another destination than the one asked for. It is used only on
    // success, since a failed reply may hold nothing valid.
    connect.destination = status == B_OK ? input.input.destination : to;
    connect.format = *io_format;
    std::memcpy(connect.name, prepared.name, sizeof connect.name);
    const status_t told = request(producer.port, PRODUCER_CONNECT, connect);
    // The consumer's error takes precedence over whatever the producer answered to it.
    if (status != B_OK)
        return status;
    if (told != B_OK) {
        // The producer did not take the connection: undo the consumer's side.
        disconnected_request undo{-1, prepared.source, connect.destination};
        // The answer is ignored: the caller gets the producer's error either way.
        request(consumer.port, CONSUMER_DISCONNECTED, undo);
        return told;
    }

    *out_input = input.input;
    // Filled in from the table only if the consumer left the node's ID at its default of -1.
    // Source and format are always overwritten with the negotiated ones.
    if (out_input->node.node < 0)
        out_input->node = NodeOf(consumer);
    out_input->source = prepared.source;
    out_input->format = *io_format;
    *out_output = media_output{};
    out_output->node = NodeOf(producer);
    out_output->source = prepared.source;
    out_output->destination = connect.destination;
    out_output->format = *io_format;
    std::memcpy(out_output->name, connect.name, sizeof out_output->name);
    return B_OK;
}

status_t BMediaRoster::Disconnect(media_node_id source_node, const media_source& source,
                                  media_node_id destination_node,
                                  const media_destination& destination)
{
    Entry producer, consumer;
    if (!Find(source_node, &producer) || !Find(destination_node, &consumer))
        return B_MEDIA_BAD_NODE;
    // Each endpoint carries its node's control port, so a mismatch means that the source or
    // destination belongs to a different node than the ID given with it.
    if (source.port != producer.port)
        return B_MEDIA_BAD_SOURCE;
    if (destination.port != consumer.port)
        return B_MEDIA_BAD_DESTINATION;
    std::lock_guard guard(connection_lock);
    // The producer stops sending first; the consumer's answer then comes after every buffer
    // that was already on its way, since its port delivers in order.
    disconnect_request stop{-1, source, destination};
    const status_t producer_status = request(producer.port, PRODUCER_DISCONNECT, stop);
    disconnected_request gone{-1, source, destination};
    const status_t consumer_status = request(consumer.port, CONSUMER_DISCONNECTED, gone);
    // The consumer has been told even if the producer failed; when both fail, the producer's error
    // is the one answered.
    return producer_status != B_OK ? producer_status : consumer_status;
}

// --- Time sources and running -----------------------------------------------------------------

BTimeSource* BMediaRoster::DefaultTimeSource() const
{
    return system_time_source;
}

// Adds no reference, unlike MakeTimeSourceFor. Nodes call this from their service thread on
// NODE_SET_TIME_SOURCE, so whoever waits for a node's reply must not hold lock.
BTimeSource* BMediaRoster::TimeSourceByID(media_node_id id)
{
    Entry entry;
    if (!Find(id, &entry) || !(entry.kinds & B_TIME_SOURCE))
        return nullptr;
    // The cast must be dynamic: BMediaNode is a virtual base, from which static_cast cannot go
    // down.
    return dynamic_cast<BTimeSource*>(entry.node);
}

BTimeSource* BMediaRoster::MakeTimeSourceFor(const media_node& for_node)
{
    Entry entry;
    if (!Find(for_node.node, &entry))
        return nullptr;
    // Find has taken and released lock already, so it can be taken again here for the search and
    // the added reference.
    std::lock_guard guard(lock);
    for (const Entry& candidate : nodes)
        if (candidate.id == entry.time_source && (candidate.kinds & B_TIME_SOURCE)) {
            auto* source = dynamic_cast<BTimeSource*>(candidate.node);
            if (source != nullptr)
                source->Acquire();
            return source;
        }
    return nullptr;
}

status_t BMediaRoster::SetTimeSourceFor(media_node_id node, media_node_id time_source)
{
    Entry clock;
    if (!Find(time_source, &clock) || !(clock.kinds & B_TIME_SOURCE))
        return B_MEDIA_BAD_NODE;
    // Doubles as the "not found" mark, since RegisterNode refuses negative ports.
    port_id port = -1;
    {
        std::lock_guard guard(lock);
        for (Entry& entry : nodes)
            if (entry.id == node) {
                // The table changes at once, so MakeTimeSourceFor answers the new clock
                // immediately; the node itself switches when its service thread reads the message
                // posted below.
                entry.time_source = time_source;
                port = entry.port;
            }
    }
    if (port < 0)
        return B_MEDIA_BAD_NODE;
    const time_source_request r{time_source};
    return post(port, NODE_SET_TIME_SOURCE, &r, sizeof r);
}

status_t BMediaRoster::StartNode(const media_node& node, bigtime_t at_performance_time)
{
    Entry entry;
    if (!Find(node.node, &entry))
        return B_MEDIA_BAD_NODE;
    const time_request r{at_performance_time};
    // Posted without waiting for a reply: B_OK means that the message was sent, not that the node
    // has started. StopNode, SeekNode and SetRunModeNode work the same way.
    return post(entry.port, NODE_START, &r, sizeof r);
}

status_t BMediaRoster::StopNode(const media_node& node, bigtime_t at_performance_time,
                                bool immediate)
{
    Entry entry;
    if (!Find(node.node, &entry))
        return B_MEDIA_BAD_NODE;
    const stop_request r{at_performance_time, immediate};
    return post(entry.port, NODE_STOP, &r, sizeof r);
}

status_t BMediaRoster::SeekNode(const media_node& node, bigtime_t to_media_time,
                                bigtime_t at_performance_time)
{
    Entry entry;
    if (!Find(node.node, &entry))
        return B_MEDIA_BAD_NODE;
    const seek_request r{to_media_time, at_performance_time};
    return post(entry.port, NODE_SEEK, &r, sizeof r);
}

status_t BMediaRoster::SetRunModeNode(const media_node& node, BMediaNode::run_mode mode)
{
    Entry entry;
    if (!Find(node.node, &entry))
        return B_MEDIA_BAD_NODE;
    // The mode travels as a plain int32; the node checks its range before turning it back into the
    // enum.
    const run_mode_request r{int32(mode)};
    return post(entry.port, NODE_SET_RUN_MODE, &r, sizeof r);
}

// --- Finding nodes ----------------------------------------------------------------------------

status_t BMediaRoster::GetLiveNodes(live_node_info* out_nodes, int32* io_count,
                                    const media_format* has_input, const media_format* has_output,
                                    const char* name, uint64 node_kinds)
{
    if (io_count == nullptr || (*io_count > 0 && out_nodes == nullptr))
        return B_BAD_VALUE;
    // The search runs on a copy of the table. Walking inputs or outputs waits for each node's
    // reply, and a node whose service thread was itself waiting for lock could never send one.
    std::vector<Entry> candidates;
    {
        std::lock_guard guard(lock);
        candidates = nodes;
    }
    const int32 max = *io_count;
    int32 found = 0;
    for (const Entry& entry : candidates) {
        // Every requested bit must be present: asking for 0x3 rejects a node with only 0x1, while
        // 0 lets every node through. This test and the name test come first because they need no
        // messages.
        if ((entry.kinds & node_kinds) != node_kinds)
            continue;
        if (name != nullptr && !name_matches(name, entry.name))
            continue;
        if (has_output != nullptr) {
            if (!(entry.kinds & B_BUFFER_PRODUCER))
                continue;
            bool any = false;
            walk_outputs(entry.port, [&](const media_output& output) {
                // Connected outputs count as well, unlike in GetFreeOutputsFor; only the format
                // decides.
                any = any || format_is_compatible(output.format, *has_output);
            });
            if (!any)
                continue;
        }
        if (has_input != nullptr) {
            if (!(entry.kinds & B_BUFFER_CONSUMER))
                continue;
            bool any = false;
            walk_inputs(entry.port, [&](const media_input& input) {
                any = any || format_is_compatible(input.format, *has_input);
            });
            if (!any)
                continue;
        }
        // Matches beyond max are counted but not stored: with room for 2 and 5 matches, two are
        // written and *io_count becomes 5, so a caller can retry with a larger array.
        if (found < max) {
            out_nodes[found] = live_node_info{};
            out_nodes[found].node = NodeOf(entry);
            // Copies at most 63 characters into the array just zeroed, so the name always ends in
            // a zero.
            std::strncpy(out_nodes[found].name, entry.name.c_str(), B_MEDIA_NAME_LENGTH - 1);
        }
        ++found;
    }
    *io_count = found;
    return B_OK;
}

status_t BMediaRoster::GetParameterWebFor(const media_node& node, BParameterWeb** out_web)
{
    if (out_web == nullptr)
        return B_BAD_VALUE;
    *out_web = nullptr;
    Entry entry;
    if (!Find(node.node, &entry) || !(entry.kinds & B_CONTROLLABLE))
        return B_MEDIA_BAD_NODE;
    // On the heap, sized for the largest message, because the web's flat length is known only from
    // the reply. unique_ptr frees it on each return below.
    std::unique_ptr<uint8[]> flat(new uint8[kMaxMessageSize]);
    web_request r{-1};
    ssize_t length = 0;
    status_t status = request(entry.port, CONTROLLABLE_GET_WEB, &r, sizeof r, flat.get(),
                              kMaxMessageSize, &r.reply, &length);
    if (status != B_OK)
        return status;
    // Owned here until Unflatten succeeds; on failure it is deleted and the caller's pointer stays
    // null.
    auto web = std::make_unique<BParameterWeb>();
    status = web->Unflatten(flat.get(), size_t(length));
    if (status != B_OK)
        return status;
    *out_web = web.release();
    return B_OK;
}
