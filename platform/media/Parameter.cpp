/*
 * Builds single controls and moves their values through the control port of the owning web's node.
 * GetValue makes a round trip, SetValue posts one message, and both look the port up in the web on
 * every call, so a web whose node has no port yields B_MEDIA_BAD_NODE. The list of choices is kept
 * locally and is read without asking the node.
 */
#include "platform/media/Parameter.h"

#include "platform/media/ParameterWeb.h"
#include "platform/media/media_messages.h"

#include <algorithm>
#include <cstring>

using namespace media_protocol;

namespace {

// Known kinds map to their constants so that Kind() may be compared by pointer.
const char* canonical_kind(const char* kind)
{
    for (const char* known : {B_WEB_PHYSICAL_INPUT, B_WEB_PHYSICAL_OUTPUT, B_INPUT_MUX, B_GENERIC})
        if (std::strcmp(kind, known) == 0)
            return known;
    return nullptr;
}

} // namespace

BParameter::BParameter(BParameterWeb* owner, media_parameter_type parameter_type,
                       int32 parameter_id, media_type media_kind, const char* parameter_name,
                       const char* parameter_kind)
    : web(owner), type(parameter_type), id(parameter_id), media(media_kind),
      name(parameter_name ? parameter_name : ""), kind(nullptr)
{
    if (parameter_kind == nullptr)
        parameter_kind = B_GENERIC;
    kind = canonical_kind(parameter_kind);
    if (kind == nullptr) {
        // The caller's string may be short-lived, as in BParameterWeb::Unflatten, so an unknown
        // kind is copied first and kind points into that copy.
        own_kind = parameter_kind;
        kind = own_kind.c_str();
    }
}

const char* BParameter::ItemNameAt(int32 index) const
{
    return index >= 0 && index < CountItems() ? items[size_t(index)].second.c_str() : nullptr;
}

// A bad index also gives 0, so check it against CountItems to tell that from a stored 0.
int32 BParameter::ItemValueAt(int32 index) const
{
    return index >= 0 && index < CountItems() ? items[size_t(index)].first : 0;
}

status_t BParameter::AddItem(int32 value, const char* item_name)
{
    if (type != B_DISCRETE_PARAMETER)
        return B_BAD_VALUE;
    items.emplace_back(value, item_name ? item_name : "");
    return B_OK;
}

status_t BParameter::GetValue(void* buffer, size_t* io_size, bigtime_t* when)
{
    if (buffer == nullptr || io_size == nullptr)
        return B_BAD_VALUE;
    const port_id port = web->Node().port;
    if (port < 0)
        return B_MEDIA_BAD_NODE;
    // The -1 is a placeholder: request() overwrites it with the reply port it creates.
    get_value_request r{-1, id};
    value_message reply{};
    const status_t status = request(port, CONTROLLABLE_GET_VALUE, r, &reply);
    if (status != B_OK)
        return status;
    // The size comes from the node, so it is checked against the caller's buffer and the message's
    // array before the copy. With *io_size 4, a reply of 8 bytes gives B_NO_MEMORY and leaves the
    // buffer untouched.
    if (reply.size > *io_size || reply.size > kMaxValueSize)
        return B_NO_MEMORY;
    std::memcpy(buffer, reply.value, reply.size);
    *io_size = reply.size;
    if (when != nullptr)
        *when = reply.when;
    return B_OK;
}

status_t BParameter::SetValue(const void* buffer, size_t size, bigtime_t when)
{
    if (buffer == nullptr || size > kMaxValueSize)
        return B_BAD_VALUE;
    const port_id port = web->Node().port;
    if (port < 0)
        return B_MEDIA_BAD_NODE;
    // Zeroed because the whole struct is sent, including the part of value beyond size.
    value_message message{};
    message.id = id;
    message.when = when;
    message.size = uint32(size);
    std::memcpy(message.value, buffer, size);
    return post(port, CONTROLLABLE_SET_VALUE, &message, sizeof message);
}
