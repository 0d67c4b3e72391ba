/*
 * Runs a thread that blocks on a control port and passes each message to a function pointer,
 * reusing one buffer for every read. Start fills the fields before the thread exists, since run
 * reads them without a lock, and Quit ends the loop by a message and then joins it.
 */
#include "platform/media/NodeService.h"

#include "platform/media/media_messages.h"

#include <memory>

using namespace media_protocol;

status_t NodeService::Start(port_id control_port, const char* name, int32 priority,
                            Dispatch dispatch_function, void* target)
{
    port = control_port;
    dispatch = dispatch_function;
    node = target;
    thread = spawn_thread(run, name, priority, this);
    if (thread < 0)
        return thread;
    return resume_thread(thread);
}

void NodeService::Quit()
{
    if (thread < 0)
        return;
    // Waits for room in the port: the quit must not be lost.
    write_port(port, NODE_QUIT, nullptr, 0);
    status_t result;
    // An interrupted wait is repeated, because returning early would let the object go while run
    // still reads it.
    while (wait_for_thread(thread, &result) == B_INTERRUPTED) {
    }
    thread = -1;
}

int32 NodeService::run(void* cookie)
{
    auto* self = static_cast<NodeService*>(cookie);
    std::unique_ptr<uint8[]> buffer(new uint8[kMaxMessageSize]);
    for (;;) {
        int32 code = 0;
        const ssize_t size = read_port(self->port, &code, buffer.get(), kMaxMessageSize);
        if (size == B_INTERRUPTED)
            continue;
        // A failed read, such as one from a deleted port, ends the loop just as NODE_QUIT does.
        if (size < 0 || code == NODE_QUIT)
            return 0;
        self->dispatch(self->node, code, buffer.get(), size_t(size));
    }
}
