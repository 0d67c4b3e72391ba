#pragma once
// The service thread of one of the platform's own nodes: reads the node's control port and
// hands every message to the node's dispatch function until NODE_QUIT arrives.

#include "platform/kernel/OS.h"

class NodeService
{
public:
    using Dispatch = void (*)(void* node, int32 code, const void* data, size_t size);

    NodeService() = default;
    NodeService(const NodeService&) = delete;
    NodeService& operator=(const NodeService&) = delete;
    ~NodeService() { Quit(); }

    status_t Start(port_id port, const char* name, int32 priority, Dispatch dispatch, void* node);
    // Asks the loop to end and waits for it; nothing is dispatched afterwards.
    void Quit();

private:
    static int32 run(void* self);

    port_id port = -1;
    thread_id thread = -1;
    Dispatch dispatch = nullptr;
    void* node = nullptr;
};
