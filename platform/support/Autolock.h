#pragma once
// Holds a lock for the lifetime of a scope: a BLocker, or any object whose Lock() returns bool
// and which has Unlock() (a BLooper or a window).

#include "platform/support/Locker.h"

#include <concepts>

template <class T>
concept Lockable = requires(T& object)
{
    {
        object.Lock()
        } -> std::same_as<bool>;
    object.Unlock();
};

class BAutolock
{
public:
    // A null object is never locked; IsLocked() tells.
    template <Lockable T>
    explicit BAutolock(T* object)
        : object(object), unlock_object([](void* o) { static_cast<T*>(o)->Unlock(); })
    {
        locked = object != nullptr && object->Lock();
    }
    template <Lockable T> explicit BAutolock(T& object) : BAutolock(&object) {}
    BAutolock(const BAutolock&) = delete;
    BAutolock& operator=(const BAutolock&) = delete;
    ~BAutolock()
    {
        if (locked)
            unlock_object(object);
    }

    bool IsLocked() const { return locked; }

private:
    void* object;
    void (*unlock_object)(void*);
    bool locked = false;
};
