/*
 * Turns a pair of tokens into a live looper and handler each time a messenger is used, so no
 * pointer is kept between calls. The constructor records the tokens, and the other operations
 * resolve them through resolve_locked under the mutex of the shared handler registry. Sending
 * copies the message and queues it while that mutex is held. Locking a target instead drops the
 * mutex before it waits, and so has to resolve the target a second time.
 */
#include "platform/app/Messenger.h"

#include <memory>

#include "platform/app/HandlerRegistry.h"
#include "platform/app/Looper.h"
#include "platform/app/LooperLock.h"

namespace {

// The target's looper, or null when the looper or the handler is gone. Call with the
// registry's mutex held.
BLooper* resolve_locked(const HandlerRegistry& registry, int32 handler_token, int32 looper_token)
{
    // The token may belong to a plain handler, whose entry has no looper, and that counts as gone
    // too.
    const HandlerRegistry::Entry* looper = registry.FindLocked(looper_token);
    if (!looper || !looper->looper)
        return nullptr;
    // Token 0 means the preferred handler and an equal token means the looper itself, so the
    // looper check is enough for both. Any other handler must still belong to this same looper;
    // one that has moved elsewhere no longer resolves.
    if (handler_token > 0 && handler_token != looper_token) {
        const HandlerRegistry::Entry* handler = registry.FindLocked(handler_token);
        if (!handler || handler->handler->Looper() != looper->looper)
            return nullptr;
    }
    return looper->looper;
}

} // namespace

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result)
{
    // On failure both tokens keep their default of -1. The handler and looper are used directly
    // here, so they must stay alive during construction.
    status_t status = B_OK;
    if (handler) {
        const BLooper* owner = handler->Looper();
        if (!owner) {
            status = B_BAD_HANDLER;
        } else if (looper && looper != owner) {
            status = B_MISMATCHED_VALUES;
        } else {
            handler_token_ = handler->Token();
            looper_token_ = owner->Token();
        }
    } else if (looper) {
        handler_token_ = 0;
        looper_token_ = looper->Token();
    } else {
        status = B_BAD_VALUE;
    }
    if (result)
        *result = status;
}

bool BMessenger::IsValid() const
{
    HandlerRegistry& registry = HandlerRegistry::Default();
    std::lock_guard lock(registry.Mutex());
    return resolve_locked(registry, handler_token_, looper_token_) != nullptr;
}

status_t BMessenger::SendMessage(uint32 what, BHandler* reply_to) const
{
    const BMessage message(what);
    return SendMessage(&message, reply_to);
}

status_t BMessenger::SendMessage(const BMessage* message, BHandler* reply_to) const
{
    if (!message)
        return B_BAD_VALUE;
    auto copy = std::make_unique<BMessage>(*message); // allocated before the registry is held
    // The reply address goes into the copy, so the caller's message stays unchanged.
    copy->SetReplyTo(reply_to);
    HandlerRegistry& registry = HandlerRegistry::Default();
    std::lock_guard lock(registry.Mutex());
    BLooper* looper = resolve_locked(registry, handler_token_, looper_token_);
    if (!looper)
        return B_BAD_HANDLER;
    // Still under the registry mutex, so the looper just resolved cannot be unregistered before
    // the message is queued.
    return looper->Enqueue(std::move(copy), handler_token_);
}

BHandler* BMessenger::Target(BLooper** looper) const
{
    HandlerRegistry& registry = HandlerRegistry::Default();
    std::lock_guard lock(registry.Mutex());
    BLooper* found = resolve_locked(registry, handler_token_, looper_token_);
    if (looper)
        *looper = found;
    if (!found || handler_token_ == 0)
        return nullptr;
    // Needs no null check, because resolve_locked found this entry under the same hold of the
    // mutex.
    return registry.FindLocked(handler_token_)->handler;
}

bool BMessenger::LockTarget() const
{
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const
{
    HandlerRegistry& registry = HandlerRegistry::Default();
    std::shared_ptr<LooperLock> looper_lock;
    {
        std::lock_guard lock(registry.Mutex());
        if (!resolve_locked(registry, handler_token_, looper_token_))
            return B_BAD_HANDLER;
        // Sharing ownership of the lock allows waiting on it after the registry mutex is released,
        // so a long wait does not block other users of the registry.
        looper_lock = registry.FindLocked(looper_token_)->lock;
    }
    // The lock object outlives the looper: a looper deleted meanwhile makes this fail.
    const status_t status = looper_lock->Acquire(timeout);
    if (status == B_BAD_VALUE)
        return B_BAD_HANDLER;
    if (status != B_OK)
        return status;
    // The handler may have been removed or moved to another looper during the wait, so the target
    // is resolved again now that the looper is locked.
    bool still_there = false;
    {
        std::lock_guard lock(registry.Mutex());
        still_there = resolve_locked(registry, handler_token_, looper_token_) != nullptr;
    }
    if (!still_there) {
        // The caller holds the lock only when the answer is B_OK, so it must be given back here.
        looper_lock->Release();
        return B_BAD_HANDLER;
    }
    return B_OK;
}
