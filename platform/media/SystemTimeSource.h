#pragma once
// The system time source: performance time is system_time(); it runs from its creation.

#include "platform/media/NodeService.h"
#include "platform/media/TimeSource.h"

class SystemTimeSource : public BTimeSource
{
public:
    SystemTimeSource();
    ~SystemTimeSource() override;

    BMediaAddOn* AddOn(int32* internal_id) const override;
    status_t Run();

protected:
    // Always running: a stop request is ignored.
    void Stop(bigtime_t performance_time, bool immediate) override {}

private:
    static void dispatch(void* node, int32 code, const void* data, size_t size);

    NodeService service;
};
