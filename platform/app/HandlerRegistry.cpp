/*
 * Maps integer tokens to handlers under one mutex. Add hands out a token, SetLooper completes the
 * entry when the handler is a looper, and Remove ends it. FindLocked takes no lock itself, so its
 * caller must hold Mutex().
 */
#include "platform/app/HandlerRegistry.h"

HandlerRegistry& HandlerRegistry::Default()
{
    // Never destroyed: loop threads may still unregister while the process exits.
    static HandlerRegistry* const registry = new HandlerRegistry;
    return *registry;
}

int32 HandlerRegistry::Add(BHandler* handler)
{
    std::lock_guard lock(mutex_);
    const int32 token = next_token_++;
    entries_[token].handler = handler;
    return token;
}

void HandlerRegistry::SetLooper(int32 token, BLooper* looper, std::shared_ptr<LooperLock> lock)
{
    std::lock_guard guard(mutex_);
    const auto it = entries_.find(token);
    // An unknown or removed token is ignored; no entry is made for it here.
    if (it == entries_.end())
        return;
    it->second.looper = looper;
    it->second.lock = std::move(lock);
}

void HandlerRegistry::Remove(int32 token)
{
    std::lock_guard lock(mutex_);
    entries_.erase(token);
}

const HandlerRegistry::Entry* HandlerRegistry::FindLocked(int32 token) const
{
    const auto it = entries_.find(token);
    return it == entries_.end() ? nullptr : &it->second;
}
