#pragma once
// BBufferGroup: a producer's fixed set of equal buffers, all allocated up front. A buffer is
// requested, filled, sent, and comes back when its consumer recycles it.

#include "platform/kernel/OS.h"
#include "platform/media/Buffer.h"

#include <memory>
#include <mutex>
#include <vector>

class BBufferGroup
{
public:
    BBufferGroup(size_t size, int32 count);
    // Waits up to a second for lent buffers to come back. A buffer that a consumer still
    // holds after that is left allocated, so that its late Recycle stays harmless.
    ~BBufferGroup();

    BBufferGroup(const BBufferGroup&) = delete;
    BBufferGroup& operator=(const BBufferGroup&) = delete;

    status_t InitCheck() const { return init_status; }

    // A free buffer of at least size bytes with its header cleared, waiting up to timeout µs
    // (0: not at all); null when none came free. Safe from a real-time thread with timeout 0.
    BBuffer* RequestBuffer(size_t size, bigtime_t timeout = B_INFINITE_TIMEOUT);
    int32 CountBuffers() const { return int32(buffers.size()); }
    // Buffers not lent out right now.
    int32 CountFreeBuffers() const;

    // Waits until every buffer is back; B_OK or B_TIMED_OUT.
    status_t ReclaimAllBuffers(bigtime_t timeout);

private:
    friend class BBuffer;
    void Return(BBuffer* buffer);

    std::vector<std::unique_ptr<BBuffer>> buffers;
    mutable std::mutex lock; // held only to move a pointer in or out of free_list
    std::vector<BBuffer*> free_list;
    sem_id free_sem;
    status_t init_status = B_OK;
};
