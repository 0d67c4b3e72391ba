#pragma once
// BControllable: a node with a parameter web. Its HandleMessage answers requests for the web
// and for parameter values, and hands new values to SetParameterValue.

#include "platform/media/MediaNode.h"

#include <memory>

class BParameterWeb;

class BControllable : public virtual BMediaNode
{
public:
    ~BControllable() override;

    // Decodes a controllable message; B_OK when it was one, B_ERROR otherwise.
    status_t HandleMessage(int32 code, const void* data, size_t size) override;

protected:
    BControllable();

    BParameterWeb* Web() const { return web.get(); }
    // Takes the web over; called before the node is registered or on its service thread.
    status_t SetParameterWeb(BParameterWeb* new_web);

    // Copies parameter id's value into value (*io_size bytes available; set to the size).
    virtual status_t GetParameterValue(int32 id, bigtime_t* last_change, void* value,
                                       size_t* io_size) = 0;
    virtual void SetParameterValue(int32 id, bigtime_t when, const void* value, size_t size) = 0;

private:
    std::unique_ptr<BParameterWeb> web;
};
