/*
 * Runs a message loop per looper. Posting copies a message into queue_ under queue_mutex_ and
 * signals the loop; RunLoop takes one entry at a time, acquires the looper's lock, turns the
 * handler token into a target and dispatches. The queue mutex and the looper's lock are separate,
 * so a post does not wait for a handler at work. Quit on the loop thread sets flags and leaves
 * deletion to that thread; from another thread it retires the lock, waits for the loop to end and
 * deletes the looper itself.
 */
#include "platform/app/Looper.h"

#include <unordered_map>

#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/app/HandlerRegistry.h"
#include "platform/app/LooperLock.h"
#include "platform/app/WindowList.h"

namespace {

// The loopers by loop thread. Never destroyed: loop threads may still end while the process
// exits.
struct LooperTable
{
    std::mutex mutex;
    std::unordered_map<thread_id, BLooper*> by_thread;
};

LooperTable& loopers()
{
    static LooperTable& table = *new LooperTable;
    return table;
}

} // namespace

BLooper::BLooper(const char* name, int32 priority, int32 /*port_capacity*/)
    : BHandler(name), lock_(std::make_shared<LooperLock>()), priority_(priority)
{
    looper_.store(this, std::memory_order_release);
    handlers_.push_back(this);
    HandlerRegistry::Default().SetLooper(Token(), this, lock_);
}

BLooper::~BLooper()
{
    HandlerRegistry::Default().Remove(Token()); // messengers find nothing from here on
    lock_->Retire();
    // Handlers are detached, not deleted. A next handler is cleared just where it points here, so
    // other chains stay intact.
    for (BHandler* handler : handlers_) {
        if (handler == this)
            continue;
        handler->looper_.store(nullptr, std::memory_order_release);
        if (handler->next_handler_ == this)
            handler->next_handler_ = nullptr;
    }
    {
        std::lock_guard lock(loopers().mutex);
        const auto it = loopers().by_thread.find(Thread());
        // The comparison keeps an entry that another looper has made under the same thread id.
        if (it != loopers().by_thread.end() && it->second == this)
            loopers().by_thread.erase(it);
    }
    // Last: an application waiting for this window to end may go as soon as it has left.
    if (window_list_)
        window_list_->Remove(this);
}

thread_id BLooper::Run()
{
    // The end of the loop does not reset thread_, so a second Run answers B_BUSY even then.
    if (Thread() >= 0)
        return B_BUSY;
    const thread_id thread = spawn_thread(loop_thread_entry, Name(), priority_, this);
    if (thread < 0)
        return thread;
    // The spawned thread is suspended until resume_thread, so its id and table entry are in place
    // before the first dispatch.
    SetLoopThread(thread);
    const status_t status = resume_thread(thread);
    // Answers the local copy: a quick loop may already have deleted the looper.
    return status == B_OK ? thread : status;
}

void BLooper::SetLoopThread(thread_id thread)
{
    thread_.store(thread, std::memory_order_release);
    std::lock_guard lock(loopers().mutex);
    loopers().by_thread[thread] = this;
}

int32 BLooper::loop_thread_entry(void* data)
{
    auto* looper = static_cast<BLooper*>(data);
    looper->RunLoop();
    // Without the flag, deletion is left to others, such as QuitFromOtherThread waiting for this
    // thread.
    if (looper->delete_on_exit_.load())
        delete looper;
    return 0;
}

void BLooper::RunLoop()
{
    while (!end_requested_.load()) {
        QueuedMessage next;
        // The wait happens without the looper's lock, so other threads can lock an idle looper.
        if (!TakeNext(&next)) {
            WaitForWork();
            continue;
        }
        if (lock_->Acquire(B_INFINITE_TIMEOUT) != B_OK)
            break; // quit from another thread
        DispatchQueued(next);
        DispatchFinished();
        // EndLoop sets just the first flag; then the lock is released as usual and the looper
        // remains.
        if (end_requested_.load() && delete_on_exit_.load()) {
            lock_->Retire(); // quit on this thread: nobody may lock a looper about to go
            break;
        }
        lock_->Release();
    }
    std::lock_guard lock(loopers().mutex);
    loopers().by_thread.erase(Thread());
}

void BLooper::Quit()
{
    if (window_list_)
        window_list_->MarkEnding(this);
    // The caller may be a handler this looper is dispatching to, so deleting here would pull the
    // looper from under it.
    if (IsLoopThread()) {
        delete_on_exit_.store(true);
        end_requested_.store(true);
        return;
    }
    // With no time limit, Acquire fails once the lock is retired. Of two threads quitting at once,
    // the second returns here and leaves deletion to the first.
    if (!lock_->IsHeldByCaller() && lock_->Acquire(B_INFINITE_TIMEOUT) != B_OK)
        return; // already going away
    QuitFromOtherThread();
}

void BLooper::QuitFromOtherThread()
{
    // The order matters. The loop may be blocked in Acquire, since the caller holds the lock, or
    // asleep in WaitForWork: Retire ends the first wait and Notify the second, and both find the
    // flag set. Waiting for the thread before either would deadlock.
    end_requested_.store(true);
    lock_->Retire();
    Notify();
    const thread_id thread = Thread();
    if (thread >= 0) {
        // An interrupted wait is repeated, because the looper must not be deleted while its loop
        // still runs.
        while (wait_for_thread(thread, nullptr) == B_INTERRUPTED) {
        }
    }
    delete this;
}

bool BLooper::QuitRequested()
{
    return true;
}

void BLooper::EndLoop()
{
    end_requested_.store(true);
    Notify();
}

bool BLooper::IsLoopThread() const
{
    return Thread() >= 0 && Thread() == find_thread(nullptr);
}

// --- Posting ------------------------------------------------------------------------------

status_t BLooper::PostMessage(uint32 what, BHandler* handler, BHandler* reply_to)
{
    const BMessage message(what);
    return PostMessage(&message, handler, reply_to);
}

status_t BLooper::PostMessage(const BMessage* message, BHandler* handler, BHandler* reply_to)
{
    if (!message)
        return B_BAD_VALUE;
    if (handler && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    auto copy = std::make_unique<BMessage>(*message);
    copy->SetReplyTo(reply_to);
    // The queue keeps a token, not a pointer, so a handler deleted before dispatch is simply not
    // found. A null handler becomes the looper's own token rather than 0, which bypasses the
    // preferred handler.
    return Enqueue(std::move(copy), handler ? handler->Token() : Token());
}

status_t BLooper::Enqueue(std::unique_ptr<BMessage> message, int32 handler_token)
{
    bool wake_pump = false;
    {
        // Notified under the mutex: the message may make the loop delete this looper as soon
        // as the mutex is free, so nothing of it is touched afterwards.
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(QueuedMessage{std::move(message), handler_token});
        queue_changed_.notify_one();
        wake_pump = wakes_event_pump_.load();
    }
    if (wake_pump)
        BApplication::WakeEventPump();
    return B_OK;
}

void BLooper::WakeLoop()
{
    {
        std::lock_guard lock(queue_mutex_);
        // A flag, not a count: several calls before the loop comes round are served by one pass.
        wake_pending_ = true;
    }
    Notify();
}

void BLooper::Notify()
{
    bool wake_pump = false;
    {
        // end_requested_ is set without this mutex. Taking it before signalling keeps the wake-up
        // from falling between the loop's test of its condition and its sleep.
        std::lock_guard lock(queue_mutex_);
        queue_changed_.notify_one();
        wake_pump = wakes_event_pump_.load();
    }
    if (wake_pump)
        BApplication::WakeEventPump();
}

bool BLooper::TakeNext(QueuedMessage* next)
{
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty() && !wake_pending_)
        return false;
    // Cleared even when a message is taken, as DispatchFinished runs after that message too. Two
    // messages and one wake give two passes, not three. A wake alone leaves next->message null.
    wake_pending_ = false;
    if (!queue_.empty()) {
        *next = std::move(queue_.front());
        queue_.pop_front();
    }
    return true;
}

bool BLooper::HasWork()
{
    std::lock_guard lock(queue_mutex_);
    return !queue_.empty() || wake_pending_ || end_requested_.load();
}

void BLooper::WaitForWork()
{
    std::unique_lock lock(queue_mutex_);
    // The condition is spelled out because HasWork would lock queue_mutex_ again, and that mutex
    // is not recursive.
    queue_changed_.wait(lock,
                        [&] { return !queue_.empty() || wake_pending_ || end_requested_.load(); });
}

// --- Dispatch -----------------------------------------------------------------------------

void BLooper::DispatchQueued(QueuedMessage& next)
{
    if (!next.message)
        return; // a WakeLoop()
    BHandler* target = nullptr;
    if (next.handler_token == 0) {
        target = preferred_handler_ ? preferred_handler_ : this;
    } else if (next.handler_token == Token()) {
        target = this;
    } else {
        HandlerRegistry& registry = HandlerRegistry::Default();
        // Held for the lookup only, so code run by the message can use the registry. A handler
        // that has moved to another looper since the post is treated as gone.
        std::lock_guard lock(registry.Mutex());
        const HandlerRegistry::Entry* entry = registry.FindLocked(next.handler_token);
        if (entry && entry->handler->Looper() == this)
            target = entry->handler;
    }
    if (!target)
        return; // the handler is gone: the message is dropped
    // Saved and restored so that a dispatch nested in a handler leaves the outer message current.
    BMessage* const previous = current_message_;
    const bool previous_detached = current_detached_;
    current_message_ = next.message.get();
    current_detached_ = false;
    DispatchMessage(current_message_, target);
    if (current_detached_)
        next.message.release(); // now owned by whoever detached it
    current_message_ = previous;
    current_detached_ = previous_detached;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target)
{
    if (!message || !target)
        return;
    if (message->what == B_QUIT_REQUESTED && target == this) {
        // On the loop thread BLooper::Quit only sets flags, so the looper still exists when
        // DispatchQueued restores its state.
        if (QuitRequested())
            Quit();
        return;
    }
    target->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

BMessage* BLooper::DetachCurrentMessage()
{
    BMessage* message = current_message_;
    if (message)
        current_detached_ = true;
    // A second call during the same dispatch answers null, while the detached flag stays set for
    // DispatchQueued.
    current_message_ = nullptr;
    return message;
}

// --- Locking ------------------------------------------------------------------------------

bool BLooper::Lock()
{
    return lock_->Acquire(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    return lock_->Acquire(timeout);
}

void BLooper::Unlock()
{
    lock_->Release();
}

bool BLooper::IsLocked() const
{
    return lock_->IsHeldByCaller();
}

// --- Handlers -----------------------------------------------------------------------------

void BLooper::AddHandler(BHandler* handler)
{
    if (!handler || handler->Looper())
        return; // already in a looper (this one or another)
    handlers_.push_back(handler);
    handler->looper_.store(this, std::memory_order_release);
    if (!handler->next_handler_)
        handler->next_handler_ = this;
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler == this || handler->Looper() != this)
        return false;
    std::erase(handlers_, handler);
    handler->looper_.store(nullptr, std::memory_order_release);
    if (handler->next_handler_ == this)
        handler->next_handler_ = nullptr;
    // Messages with token 0 then fall back to the looper instead of a removed handler.
    if (preferred_handler_ == handler)
        preferred_handler_ = nullptr;
    return true;
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    if (index < 0 || size_t(index) >= handlers_.size())
        return nullptr;
    return handlers_[size_t(index)];
}

BLooper* BLooper::LooperForThread(thread_id thread)
{
    // The mutex covers the lookup only; it does not keep the looper alive for the caller.
    std::lock_guard lock(loopers().mutex);
    const auto it = loopers().by_thread.find(thread);
    return it == loopers().by_thread.end() ? nullptr : it->second;
}
