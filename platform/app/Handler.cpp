/*
 * Keeps a handler's token registered for as long as it lives, passes unhandled messages down a
 * chain, and forwards locking to its current looper.
 */
#include "platform/app/Handler.h"

#include "platform/app/HandlerRegistry.h"
#include "platform/app/Looper.h"

BHandler::BHandler(const char* name)
    : name_(name ? name : ""), token_(HandlerRegistry::Default().Add(this))
{
}

BHandler::~BHandler()
{
    HandlerRegistry::Default().Remove(token_);
    BLooper* looper = Looper();
    // A looper is a handler too and must not remove itself from itself.
    if (looper && looper != this)
        looper->RemoveHandler(this);
}

void BHandler::SetName(const char* name)
{
    name_ = name ? name : "";
}

void BHandler::MessageReceived(BMessage* message)
{
    if (next_handler_)
        next_handler_->MessageReceived(message);
}

void BHandler::SetNextHandler(BHandler* handler)
{
    // A handler that was its own next would make the default MessageReceived recurse without end.
    if (handler != this)
        next_handler_ = handler;
}

bool BHandler::LockLooper()
{
    BLooper* looper = Looper();
    return looper && looper->Lock();
}

status_t BHandler::LockLooperWithTimeout(bigtime_t timeout)
{
    BLooper* looper = Looper();
    return looper ? looper->LockWithTimeout(timeout) : B_BAD_VALUE;
}

void BHandler::UnlockLooper()
{
    if (BLooper* looper = Looper())
        looper->Unlock();
}
