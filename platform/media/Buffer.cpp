/*
 * Allocates a buffer's zeroed memory and hands the buffer back to its group when it is recycled.
 */
#include "platform/media/Buffer.h"

#include "platform/media/BufferGroup.h"

BBuffer::BBuffer(BBufferGroup* owner, media_buffer_id buffer_id, size_t bytes)
    : group(owner), id(buffer_id), size(bytes), data(new uint8[bytes]())
{
}

void BBuffer::Recycle()
{
    // The exchange lets one of two racing calls through, so the buffer cannot enter the free list
    // twice.
    if (!lent.exchange(false))
        return;
    if (BBufferGroup* owner = group.load())
        owner->Return(this);
}
