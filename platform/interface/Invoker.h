#pragma once
// BInvoker: a message and a target to send copies of it to. Controls, menu items and alerts
// (Go with an invoker) are invokers.

#include "platform/app/Message.h"
#include "platform/app/Messenger.h"

#include <memory>

class BHandler;
class BLooper;

class BInvoker
{
public:
    BInvoker() = default;
    // Takes ownership of message (may be null).
    BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper = nullptr);
    BInvoker(BMessage* message, BMessenger target);
    virtual ~BInvoker();
    BInvoker(const BInvoker&) = delete;
    BInvoker& operator=(const BInvoker&) = delete;

    // Replaces (and deletes) the message; the invoker owns the new one.
    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return message_.get(); }
    uint32 Command() const { return message_ ? message_->what : 0; }

    // A handler that has no looper yet is kept and resolved when invoked, so a target may be
    // set before it is added to a window. Null for both clears the target.
    virtual status_t SetTarget(const BHandler* handler, const BLooper* looper = nullptr);
    virtual status_t SetTarget(BMessenger messenger);
    // The target handler and its looper (null when none); only safe to use while it is locked.
    BHandler* Target(BLooper** looper = nullptr) const;
    // The target as a messenger; invalid when none is set or it is gone.
    BMessenger Messenger() const;

    // Sends a copy of message (or of Message() when null) to the target. B_BAD_VALUE without a
    // message, B_BAD_HANDLER without a live target.
    virtual status_t Invoke(BMessage* message = nullptr);

protected:
    // Sends a copy of message to the target, or to fallback when no target is set.
    status_t SendTo(const BMessage* message, const BMessenger& fallback) const;

private:
    std::unique_ptr<BMessage> message_;
    // A target set before it had a looper stays a pointer until it can be resolved; from
    // then on the messenger holds it, safe against the handler's deletion.
    mutable BMessenger target_;
    mutable const BHandler* pending_handler_ = nullptr;
};
