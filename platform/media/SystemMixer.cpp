/*
 * Implements a consumer node that answers format, latency and connection calls with errors. Run
 * starts the service thread, which hands each control-port message to dispatch.
 */
#include "platform/media/SystemMixer.h"

#include "platform/media/Buffer.h"

// BMediaNode is a virtual base, so the most derived class has to initialise it here.
SystemMixer::SystemMixer() : BMediaNode("System Mixer"), BBufferConsumer(B_MEDIA_RAW_AUDIO)
{
    AddNodeKind(B_SYSTEM_MIXER | B_PHYSICAL_OUTPUT);
}

SystemMixer::~SystemMixer()
{
    // Joins the thread while the object is still whole, as dispatch uses it. The later Quit from
    // ~NodeService finds no thread and returns.
    service.Quit();
}

BMediaAddOn* SystemMixer::AddOn(int32* internal_id) const
{
    if (internal_id != nullptr)
        *internal_id = 0;
    return nullptr;
}

status_t SystemMixer::Run()
{
    return service.Start(ControlPort(), "System Mixer", B_URGENT_DISPLAY_PRIORITY, dispatch, this);
}

void SystemMixer::dispatch(void* node, int32 code, const void* data, size_t size)
{
    auto* self = static_cast<SystemMixer*>(node);
    // The order matters: the node handler sees only what the consumer handler did not accept, and
    // HandleBadMessage only what both refused.
    if (self->BBufferConsumer::HandleMessage(code, data, size) != B_OK &&
        self->BMediaNode::HandleMessage(code, data, size) != B_OK)
        self->HandleBadMessage(code, data, size);
}

status_t SystemMixer::AcceptFormat(const media_destination&, media_format*)
{
    return B_MEDIA_BAD_DESTINATION;
}

status_t SystemMixer::GetNextInput(int32*, media_input*)
{
    return B_BAD_INDEX;
}

void SystemMixer::BufferReceived(BBuffer* buffer)
{
    // A buffer that arrives anyway is given back at once, unplayed, so that it can be used again.
    buffer->Recycle();
}

status_t SystemMixer::GetLatencyFor(const media_destination&, bigtime_t*, media_node_id*)
{
    return B_MEDIA_BAD_DESTINATION;
}

status_t SystemMixer::Connected(const media_source&, const media_destination&, const media_format&,
                                media_input*)
{
    return B_MEDIA_BAD_DESTINATION;
}

status_t SystemMixer::FormatChanged(const media_source&, const media_destination&, int32,
                                    const media_format&)
{
    return B_MEDIA_BAD_DESTINATION;
}
