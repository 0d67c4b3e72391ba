/*
 * Owns a node's parameter web and serves it over the control port. Requests for the web are
 * answered here from its flattened form, while reading and setting values is left to the derived
 * class's hooks.
 */
#include "platform/media/Controllable.h"

#include "platform/media/ParameterWeb.h"
#include "platform/media/media_messages.h"

#include <vector>

using namespace media_protocol;

BControllable::BControllable() : BMediaNode("controllable")
{
    AddNodeKind(B_CONTROLLABLE);
}

BControllable::~BControllable() = default;

status_t BControllable::SetParameterWeb(BParameterWeb* new_web)
{
    // Deletes the web held before, so pointers obtained from Web() end with it.
    web.reset(new_web);
    return B_OK;
}

status_t BControllable::HandleMessage(int32 code, const void* data, size_t size)
{
    switch (code) {
    case CONTROLLABLE_GET_WEB: {
        web_request r;
        if (!take(data, size, r))
            return B_OK;
        if (web == nullptr) {
            answer(r.reply, B_MEDIA_BAD_NODE);
            return B_OK;
        }
        // Filled in at each request, because the web may have been set before the node was
        // registered.
        web->node = Node();
        std::vector<uint8> flat(kMaxMessageSize);
        const ssize_t length = web->Flatten(flat.data(), flat.size());
        // A negative length is Flatten's error code and goes back as the status, without data.
        if (length < 0)
            answer(r.reply, status_t(length));
        else
            answer(r.reply, B_OK, flat.data(), size_t(length));
        return B_OK;
    }
    case CONTROLLABLE_GET_VALUE: {
        get_value_request r;
        if (!take(data, size, r))
            return B_OK;
        value_message reply{};
        reply.id = r.id;
        // Goes in as the room available and comes back as the size used: an int32 value returns 4.
        // A size beyond the array is reported as 0.
        size_t value_size = kMaxValueSize;
        const status_t status = GetParameterValue(r.id, &reply.when, reply.value, &value_size);
        reply.size = uint32(value_size <= kMaxValueSize ? value_size : 0);
        answer(r.reply, status, &reply, sizeof reply);
        return B_OK;
    }
    case CONTROLLABLE_SET_VALUE: {
        value_message r;
        // The size is checked first, so the hook is never told of more bytes than the message's
        // array holds. Setting a value sends no reply.
        if (take(data, size, r) && r.size <= kMaxValueSize)
            SetParameterValue(r.id, r.when, r.value, r.size);
        return B_OK;
    }
    default:
        return B_ERROR;
    }
}
