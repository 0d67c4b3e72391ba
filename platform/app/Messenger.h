#pragma once
// A safe address of a handler in a looper. It names both by token, so sending to a target
// that has been deleted answers B_BAD_HANDLER instead of touching freed memory.

#include "platform/app/Message.h"
#include "platform/support/SupportDefs.h"

class BHandler;
class BLooper;

class BMessenger
{
public:
    BMessenger() = default;
    // Targets `handler` in its looper; `looper` alone targets that looper's preferred handler;
    // a looper passed as `handler` targets the looper itself. `result`: B_OK, B_BAD_VALUE (both
    // null), B_BAD_HANDLER (the handler has no looper), B_MISMATCHED_VALUES (the handler belongs
    // to another looper). A failed messenger is invalid.
    BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
               status_t* result = nullptr);

    // The target still exists (it may be gone by the time a message arrives).
    bool IsValid() const;
    // Queues a copy for the target without waiting; B_BAD_HANDLER when the target is gone.
    status_t SendMessage(uint32 what, BHandler* reply_to = nullptr) const;
    status_t SendMessage(const BMessage* message, BHandler* reply_to = nullptr) const;

    // The target handler (null for the preferred handler) and its looper. The pointers are
    // only safe to use while the looper is locked, e.g. after LockTarget().
    BHandler* Target(BLooper** looper) const;
    // Locks the target's looper; false (or B_BAD_HANDLER) when it is gone or quitting.
    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;

    bool operator==(const BMessenger& other) const = default;

private:
    friend class BMessage;

    BMessenger(int32 handler_token, int32 looper_token)
        : handler_token_(handler_token), looper_token_(looper_token)
    {
    }

    int32 handler_token_ = -1; // 0: the looper's preferred handler
    int32 looper_token_ = -1;
};
