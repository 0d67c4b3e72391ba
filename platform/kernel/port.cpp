/*
 * Implements message ports as bounded queues that threads share by id. A writer copies its bytes
 * into a message, waits for room and appends it; a reader waits for a front message, moves it out
 * and copies it to its own buffer after unlocking. Both sides wait on the port's single condition
 * and check the queue again when woken. Calls hold a shared pointer to the port, so delete_port
 * can take it out of the table while others still wait on it; the deleted flag tells them.
 */
#include "platform/kernel/wait.h"

#include <cstring>
#include <deque>
#include <new>
#include <vector>

namespace {

struct PortMessage
{
    int32 code;
    std::vector<uint8> data;
};

struct Port : WaitPoint
{
    Port(int32 capacity, const char* name)
        : capacity(size_t(capacity)), name(name != nullptr ? name : "")
    {
    }

    const size_t capacity;
    // Guarded by lock.
    std::deque<PortMessage> queue;
    bool deleted = false;
    const std::string name;
};

IdTable<Port>& ports()
{
    static IdTable<Port>& table = *new IdTable<Port>;
    return table;
}

// Waits for a message at the front of the port's queue; B_OK with guard still held.
status_t wait_for_message(const std::shared_ptr<Port>& port, std::unique_lock<std::mutex>& guard,
                          uint32 flags, bigtime_t timeout)
{
    const status_t result = wait_for(port, guard, wait_limit(flags, timeout),
                                     [&] { return port->deleted || !port->queue.empty(); });
    // Deletion is tested before the result, so a wait that was interrupted or timed out on a port
    // deleted meanwhile still answers B_BAD_PORT_ID.
    if (port->deleted)
        return B_BAD_PORT_ID;
    return result;
}

} // namespace

port_id create_port(int32 capacity, const char* name)
{
    if (capacity < 1)
        return B_BAD_VALUE;
    std::shared_ptr<Port> port;
    try {
        port = std::make_shared<Port>(capacity, name);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return ports().Add(std::move(port), B_NO_MORE_PORTS);
}

status_t delete_port(port_id id)
{
    std::shared_ptr<Port> port = ports().Remove(id);
    if (port == nullptr)
        return B_BAD_PORT_ID;
    // Declared outside the locked block so that the messages' memory is freed after the lock is
    // released.
    std::deque<PortMessage> dropped;
    {
        std::lock_guard guard(port->lock);
        port->deleted = true;
        dropped.swap(port->queue);
    }
    port->changed.notify_all();
    return B_OK;
}

status_t write_port(port_id id, int32 code, const void* buffer, size_t size)
{
    return write_port_etc(id, code, buffer, size, 0, 0);
}

status_t write_port_etc(port_id id, int32 code, const void* buffer, size_t size, uint32 flags,
                        bigtime_t timeout)
{
    std::shared_ptr<Port> port = ports().Find(id);
    if (port == nullptr)
        return B_BAD_PORT_ID;
    if ((buffer == nullptr && size > 0) || size > size_t(INT32_MAX))
        return B_BAD_VALUE;
    // The bytes are copied before locking, so a large message does not hold up other users of the
    // port.
    PortMessage message{code, {}};
    try {
        const uint8* bytes = static_cast<const uint8*>(buffer);
        message.data.assign(bytes, bytes + size);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }

    std::unique_lock guard(port->lock);
    const status_t result = wait_for(port, guard, wait_limit(flags, timeout), [&] {
        return port->deleted || port->queue.size() < port->capacity;
    });
    if (port->deleted)
        return B_BAD_PORT_ID;
    if (result != B_OK)
        return result;
    try {
        port->queue.push_back(std::move(message));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    guard.unlock();
    // Readers, writers and port_buffer_size share one condition. Waking just one thread could pick
    // a size query, which leaves the message queued while a reader sleeps on.
    port->changed.notify_all();
    return B_OK;
}

ssize_t read_port(port_id id, int32* code, void* buffer, size_t size)
{
    return read_port_etc(id, code, buffer, size, 0, 0);
}

ssize_t read_port_etc(port_id id, int32* code, void* buffer, size_t size, uint32 flags,
                      bigtime_t timeout)
{
    std::shared_ptr<Port> port = ports().Find(id);
    if (port == nullptr)
        return B_BAD_PORT_ID;
    if (code == nullptr || (buffer == nullptr && size > 0))
        return B_BAD_VALUE;
    std::unique_lock guard(port->lock);
    const status_t result = wait_for_message(port, guard, flags, timeout);
    if (result != B_OK)
        return result;
    PortMessage message = std::move(port->queue.front());
    port->queue.pop_front();
    guard.unlock();
    port->changed.notify_all();

    *code = message.code;
    // The rest of a longer message is lost: with 100 bytes queued and a 64-byte buffer, 64 are
    // copied and answered and 36 are dropped. port_buffer_size tells the size beforehand.
    const size_t copied = std::min(size, message.data.size());
    if (copied > 0)
        std::memcpy(buffer, message.data.data(), copied);
    return ssize_t(copied);
}

ssize_t port_buffer_size(port_id id)
{
    return port_buffer_size_etc(id, 0, 0);
}

ssize_t port_buffer_size_etc(port_id id, uint32 flags, bigtime_t timeout)
{
    std::shared_ptr<Port> port = ports().Find(id);
    if (port == nullptr)
        return B_BAD_PORT_ID;
    std::unique_lock guard(port->lock);
    const status_t result = wait_for_message(port, guard, flags, timeout);
    if (result != B_OK)
        return result;
    // The message stays queued and the lock is released on return, so with several readers another
    // may take it before the caller reads.
    return ssize_t(port->queue.front().data.size());
}

ssize_t port_count(port_id id)
{
    std::shared_ptr<Port> port = ports().Find(id);
    if (port == nullptr)
        return B_BAD_PORT_ID;
    std::lock_guard guard(port->lock);
    // The port may have been deleted between Find and the lock.
    if (port->deleted)
        return B_BAD_PORT_ID;
    return ssize_t(port->queue.size());
}
