/*
 * Holds one ClipBuffer behind a mutex and passes it by value, so callers never share the guarded
 * object.
 */
#include "window/copybuffer.h"

#include <mutex>

namespace {

std::mutex buffer_lock;
ClipBuffer buffer; // guarded by buffer_lock

} // namespace

ClipBuffer copy_buffer()
{
    std::lock_guard<std::mutex> guard(buffer_lock);
    return buffer;
}

void set_copy_buffer(ClipBuffer clips)
{
    std::lock_guard<std::mutex> guard(buffer_lock);
    buffer = std::move(clips);
}
