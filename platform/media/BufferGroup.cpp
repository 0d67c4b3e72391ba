/*
 * Lends out a fixed set of buffers, using a semaphore to count the entries of free_list.
 * RequestBuffer takes a count before it pops, and Return pushes before it releases one, so whoever
 * gets past the semaphore finds an entry in the list.
 */
#include "platform/media/BufferGroup.h"

#include <atomic>
#include <new>

namespace {

media_buffer_id next_buffer_id()
{
    // Shared by all groups and atomic, so groups built on different threads still get distinct
    // ids, starting at 1.
    static std::atomic<media_buffer_id> last{0};
    return ++last;
}

} // namespace

BBufferGroup::BBufferGroup(size_t size, int32 count) : free_sem(create_sem(0, "buffer group"))
{
    if (free_sem < 0 || size == 0 || count <= 0) {
        init_status = free_sem < 0 ? free_sem : B_BAD_VALUE;
        return;
    }
    try {
        buffers.reserve(size_t(count));
        free_list.reserve(size_t(count));
        for (int32 i = 0; i < count; ++i) {
            buffers.emplace_back(new BBuffer(this, next_buffer_id(), size));
            free_list.push_back(buffers.back().get());
        }
    } catch (const std::bad_alloc&) {
        buffers.clear();
        free_list.clear();
        init_status = B_NO_MEMORY;
        return;
    }
    // The semaphore starts at 0 and is raised only now, when all buffers exist.
    release_sem_etc(free_sem, count, 0);
}

BBufferGroup::~BBufferGroup()
{
    if (ReclaimAllBuffers(1000000) != B_OK) {
        for (auto& buffer : buffers)
            if (buffer->lent.load()) {
                // With its group cleared, a late Recycle no longer calls into the destroyed group.
                buffer->group = nullptr;
                (void)buffer.release();
            }
    }
    delete_sem(free_sem);
}

BBuffer* BBufferGroup::RequestBuffer(size_t size, bigtime_t timeout)
{
    // All buffers have the same size, so the first one speaks for the rest.
    if (init_status != B_OK || buffers.empty() || size > buffers.front()->size)
        return nullptr;
    if (acquire_sem_etc(free_sem, 1, B_RELATIVE_TIMEOUT, timeout) != B_OK)
        return nullptr;
    BBuffer* buffer;
    {
        std::lock_guard guard(lock);
        buffer = free_list.back();
        free_list.pop_back();
    }
    buffer->header = media_header{};
    buffer->header.buffer = buffer->id;
    // Arms Recycle for this one loan; the first call clears the flag again.
    buffer->lent = true;
    return buffer;
}

int32 BBufferGroup::CountFreeBuffers() const
{
    std::lock_guard guard(lock);
    return int32(free_list.size());
}

void BBufferGroup::Return(BBuffer* buffer)
{
    {
        std::lock_guard guard(lock);
        free_list.push_back(buffer);
    }
    release_sem_etc(free_sem, 1, B_DO_NOT_RESCHEDULE);
}

status_t BBufferGroup::ReclaimAllBuffers(bigtime_t timeout)
{
    if (init_status != B_OK)
        return B_OK;
    const int32 count = CountBuffers();
    // Asks for all counts in one step: with 7 of 8 buffers back it keeps waiting. Once it
    // succeeds, the counts are returned below so the buffers can be requested again.
    const status_t status = acquire_sem_etc(free_sem, count, B_RELATIVE_TIMEOUT, timeout);
    if (status != B_OK)
        return status == B_WOULD_BLOCK ? B_TIMED_OUT : status;
    release_sem_etc(free_sem, count, 0);
    return B_OK;
}
