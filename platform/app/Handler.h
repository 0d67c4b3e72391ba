#pragma once
// A receiver of messages inside a looper.
//
// Every handler gets a token at construction that is never reused; messengers and queued
// messages name handlers by token, so a message for a handler deleted in the meantime is
// dropped at dispatch instead of reaching freed memory. Delete a handler that belongs to a
// running looper only while holding that looper's lock.

#include <atomic>
#include <string>

#include "platform/support/SupportDefs.h"

class BLooper;
class BMessage;

class BHandler
{
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler(); // leaves its looper and unregisters the token
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    const char* Name() const { return name_.c_str(); }
    void SetName(const char* name);

    // Default: hands the message to the next handler; without one the message is dropped.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return looper_.load(std::memory_order_acquire); }
    void SetNextHandler(BHandler* handler);
    BHandler* NextHandler() const { return next_handler_; }

    // Lock the looper this handler belongs to; false when it has none or it is going away.
    bool LockLooper();
    status_t LockLooperWithTimeout(bigtime_t timeout);
    void UnlockLooper();

    int32 Token() const { return token_; }

private:
    friend class BLooper;

    std::string name_;
    std::atomic<BLooper*> looper_{nullptr};
    BHandler* next_handler_ = nullptr;
    const int32 token_;
};
