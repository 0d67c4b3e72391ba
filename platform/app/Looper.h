#pragma once
// A message loop with its own thread, queue and recursive lock.
//
// PostMessage copies the message into an unbounded queue and never waits behind the loop's
// work: the queue's lock is held only to push or pop one entry, so real-time threads may post.
// Messages from one thread arrive in the order they were posted. A post touches nothing of
// the looper once the message is queued, so posting a message that makes it quit is safe. The loop
// thread holds the looper's lock while it dispatches each message; other threads take it with
// Lock() to use the looper and its handlers.
//
// Ending a looper: Quit(). On the loop's own thread (typically from a handler) the loop ends
// after the current message and the loop thread deletes the looper. On another thread the
// caller must hold the lock (Quit takes it when not held); Quit then ends the loop, waits for
// the loop thread and deletes the looper. A looper that was never run is deleted at once.
// Once a looper is quitting, Lock() and LockWithTimeout() fail for every other thread.
//
// Seam for windows: a subclass overrides DispatchMessage (routing input, running its update
// pass) and DispatchFinished, which runs on the loop thread with the lock held after every
// dispatched message and after every WakeLoop(); WakeLoop() lets another thread have that
// hook run soon without posting a message (e.g. to schedule drawing).

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/app/Handler.h"
#include "platform/app/Message.h"
#include "platform/kernel/OS.h"

class LooperLock;
class WindowList;

class BLooper : public BHandler
{
public:
    // The queue is unbounded so that posting never waits; port_capacity is not a limit.
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                     int32 port_capacity = 200);
    ~BLooper() override; // drops queued messages; end a running looper with Quit()

    // Starts the loop on a thread named after the looper; its id, or an error (B_BUSY when
    // already running).
    virtual thread_id Run();
    virtual void Quit();
    // Asked on B_QUIT_REQUESTED to the looper itself; true lets it quit. Default: true.
    virtual bool QuitRequested();

    // Queue a copy for the looper itself (handler null) or for one of its handlers, whose
    // looper must be this one (else B_MISMATCHED_VALUES). Never waits.
    status_t PostMessage(uint32 what, BHandler* handler = nullptr, BHandler* reply_to = nullptr);
    status_t PostMessage(const BMessage* message, BHandler* handler = nullptr,
                         BHandler* reply_to = nullptr);

    // Default: B_QUIT_REQUESTED to the looper itself asks QuitRequested() and quits when it
    // agrees; everything else goes to target->MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* target);
    void MessageReceived(BMessage* message) override;
    // The message being dispatched (null outside dispatch); the loop deletes it afterwards
    // unless DetachCurrentMessage handed it to the caller.
    BMessage* CurrentMessage() const { return current_message_; }
    BMessage* DetachCurrentMessage();

    // Recursive, from any thread. Lock() is false and LockWithTimeout() B_BAD_VALUE when the
    // looper is quitting; LockWithTimeout answers B_TIMED_OUT (B_WOULD_BLOCK for 0) otherwise.
    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const; // held by the calling thread

    // Handlers; the looper itself is handler 0. Call with the lock held.
    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const { return int32(handlers_.size()); }
    BHandler* HandlerAt(int32 index) const;
    // Target of messages sent through a messenger that names the looper but no handler;
    // null means the looper itself.
    BHandler* PreferredHandler() const { return preferred_handler_; }
    void SetPreferredHandler(BHandler* handler) { preferred_handler_ = handler; }

    thread_id Thread() const { return thread_.load(std::memory_order_acquire); }
    // The looper whose loop runs on that thread, or null.
    static BLooper* LooperForThread(thread_id thread);

protected:
    virtual void DispatchFinished() {}
    void WakeLoop();

    // Waits until a message is queued, WakeLoop() was called or the loop should end.
    virtual void WaitForWork();
    bool HasWork(); // the condition WaitForWork waits for
    // Runs the loop on the calling thread until Quit; used by Run() and BApplication::Run().
    void RunLoop();
    // Marks the loop to end after the current message without deleting the looper.
    void EndLoop();
    bool IsLoopThread() const;

private:
    friend class BHandler;
    friend class BMessenger;
    friend class BApplication;

    struct QueuedMessage
    {
        std::unique_ptr<BMessage> message;
        int32 handler_token; // 0: the preferred handler
    };

    static int32 loop_thread_entry(void* looper);
    void SetLoopThread(thread_id thread);
    status_t Enqueue(std::unique_ptr<BMessage> message, int32 handler_token);
    void Notify();
    bool TakeNext(QueuedMessage* next);
    void DispatchQueued(QueuedMessage& next);
    void QuitFromOtherThread();

    const std::shared_ptr<LooperLock> lock_;
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<QueuedMessage> queue_;
    bool wake_pending_ = false;
    std::atomic<bool> end_requested_{false};
    std::atomic<bool> delete_on_exit_{false};
    std::atomic<bool> wakes_event_pump_{false}; // the application's queue also wakes the pump

    const int32 priority_;
    std::atomic<thread_id> thread_{-1};
    BMessage* current_message_ = nullptr;
    bool current_detached_ = false;
    std::vector<BHandler*> handlers_;
    BHandler* preferred_handler_ = nullptr;
    // The application's list when registered as a window (set by RegisterWindow).
    std::shared_ptr<WindowList> window_list_;
};
