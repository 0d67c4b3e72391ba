#pragma once
// BBuffer: one buffer of a producer's BBufferGroup, lent to a consumer with each delivery.
// The consumer gives it back with Recycle, exactly once per delivery; a second Recycle of the
// same delivery is ignored.

#include "platform/media/MediaDefs.h"

#include <atomic>
#include <memory>

class BBufferGroup;

class BBuffer
{
public:
    void* Data() { return data.get(); }
    size_t SizeAvailable() const { return size; }
    size_t SizeUsed() const { return header.size_used; }
    void SetSizeUsed(size_t used) { header.size_used = used < size ? used : size; }
    media_header* Header() { return &header; }
    media_buffer_id ID() const { return id; }

    // Returns the buffer to its group; safe from any thread.
    void Recycle();

private:
    friend class BBufferGroup;
    BBuffer(BBufferGroup* group, media_buffer_id id, size_t size);

    std::atomic<BBufferGroup*> group; // null once the group is gone
    const media_buffer_id id;
    const size_t size;
    const std::unique_ptr<uint8[]> data;
    media_header header;
    std::atomic<bool> lent{false};
};
