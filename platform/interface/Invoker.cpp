/*
 * Holds a message and a target and sends the one to the other. The target is kept as a messenger,
 * or as a bare pointer in pending_handler_ while the handler belongs to no looper yet; Messenger()
 * turns that pointer into a messenger once it can. Such a handler must therefore stay alive until
 * it is resolved or replaced.
 */
#include "platform/interface/Invoker.h"

#include "platform/app/Handler.h"
#include "platform/app/Looper.h"

BInvoker::BInvoker(BMessage* message, const BHandler* handler, const BLooper* looper)
    : message_(message)
{
    SetTarget(handler, looper);
}

BInvoker::BInvoker(BMessage* message, BMessenger target) : message_(message), target_(target) {}

BInvoker::~BInvoker() = default;

status_t BInvoker::SetMessage(BMessage* message)
{
    message_.reset(message);
    return B_OK;
}

status_t BInvoker::SetTarget(const BHandler* handler, const BLooper* looper)
{
    // Both are cleared first, so a failed call leaves no target rather than the old one.
    target_ = BMessenger();
    pending_handler_ = nullptr;
    if (handler == nullptr && looper == nullptr)
        return B_OK;
    status_t result = B_OK;
    BMessenger messenger(handler, looper, &result);
    if (result == B_BAD_HANDLER && looper == nullptr) {
        pending_handler_ = handler;
        return B_OK;
    }
    if (result == B_OK)
        target_ = messenger;
    return result;
}

status_t BInvoker::SetTarget(BMessenger messenger)
{
    pending_handler_ = nullptr;
    target_ = messenger;
    return B_OK;
}

BMessenger BInvoker::Messenger() const
{
    if (pending_handler_ != nullptr) {
        status_t result = B_OK;
        const BMessenger resolved(pending_handler_, nullptr, &result);
        if (result != B_OK)
            return BMessenger();
        // The resolved messenger is stored, so later calls skip the lookup; a failed try keeps the
        // pointer for the next one.
        target_ = resolved;
        pending_handler_ = nullptr;
    }
    return target_;
}

BHandler* BInvoker::Target(BLooper** looper) const
{
    BLooper* found = nullptr;
    BHandler* handler = nullptr;
    const BMessenger messenger = Messenger();
    if (messenger.IsValid())
        handler = messenger.Target(&found);
    if (handler == nullptr)
        handler = found; // a messenger naming the looper's preferred handler
    if (looper != nullptr)
        *looper = found;
    return handler;
}

status_t BInvoker::SendTo(const BMessage* message, const BMessenger& fallback) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    // A handler still without a looper counts as a target, so the send fails with B_BAD_HANDLER
    // instead of going to the fallback.
    const bool has_target = pending_handler_ != nullptr || target_ != BMessenger();
    const BMessenger messenger = has_target ? Messenger() : fallback;
    if (!messenger.IsValid())
        return B_BAD_HANDLER;
    return messenger.SendMessage(message);
}

status_t BInvoker::Invoke(BMessage* message)
{
    // The empty fallback makes an invoker with no target answer B_BAD_HANDLER.
    return SendTo(message != nullptr ? message : Message(), BMessenger());
}
