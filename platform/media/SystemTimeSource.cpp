/*
 * Provides a clock node that already runs when its constructor returns, so its time can be read
 * before Run; the service thread only handles control messages.
 */
#include "platform/media/SystemTimeSource.h"

SystemTimeSource::SystemTimeSource() : BMediaNode("System Clock")
{
    SetRunningFromCreation();
}

SystemTimeSource::~SystemTimeSource()
{
    // Ends the thread before the object's parts go, since dispatch calls into them.
    service.Quit();
}

BMediaAddOn* SystemTimeSource::AddOn(int32* internal_id) const
{
    if (internal_id != nullptr)
        *internal_id = 0;
    return nullptr;
}

status_t SystemTimeSource::Run()
{
    return service.Start(ControlPort(), "System Clock", B_URGENT_DISPLAY_PRIORITY, dispatch, this);
}

void SystemTimeSource::dispatch(void* node, int32 code, const void* data, size_t size)
{
    auto* self = static_cast<SystemTimeSource*>(node);
    if (self->HandleMessage(code, data, size) != B_OK)
        self->HandleBadMessage(code, data, size);
}
