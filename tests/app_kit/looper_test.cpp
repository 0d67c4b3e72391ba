/*
 * Runs BLooper on real loop threads and checks delivery, locking, handlers, quitting and the hooks
 * around dispatch. A test typically creates a looper with new, starts it with Run, posts from the
 * test thread and then waits on an EventLog, a promise or the thread itself, so no result depends
 * on a sleep. Quit deletes the looper and is called with its lock held, which is why these loopers
 * are never deleted directly. The logs and promises are locals of the test that the looper only
 * points at, so the looper has to be gone before the test returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "tests/app_kit/event_log.h"

namespace {

// The number ends up in the log text: kWork is logged as "what 1" and kMarker as "what 2", which
// the tests spell out. The other two codes have their own branches in TestLooper and never produce
// a "what" line.
constexpr uint32 kWork = 1;
constexpr uint32 kMarker = 2;
constexpr uint32 kBlock = 3;
constexpr uint32 kQuitInside = 4;

// A looper that logs what reaches it and tells when it is destroyed.
class TestLooper : public BLooper
{
public:
    // Both pointers are borrowed and must outlive the looper; destroyed may be null when a test
    // does not watch for the deletion.
    TestLooper(EventLog* log, std::promise<void>* destroyed = nullptr)
        : BLooper("test looper"), log_(log), destroyed_(destroyed)
    {
    }
    // The promise is fulfilled before the BLooper destructor runs, so a ready future means that
    // destruction has begun, not that the loop thread has ended. Tests that need the latter also
    // call wait_for_thread.
    ~TestLooper() override
    {
        if (destroyed_)
            destroyed_->set_value();
    }

    void MessageReceived(BMessage* message) override
    {
        switch (message->what) {
        case kBlock:
            // Blocks the loop thread, with the looper locked, until the test sets the gate. A
            // promise gives out its future only once, so a looper can take one kBlock message in
            // its life.
            gate.get_future().wait();
            break;
        case kQuitInside:
            // Logged before Quit, so nothing here touches the looper after it has been told to end
            // on its own thread.
            log_->Add("quitting");
            Quit();
            break;
        default:
            log_->Add("what " + std::to_string(message->what));
            break;
        }
    }
    // Reached by posting B_QUIT_REQUESTED. Returning false keeps the loop running, returning true
    // ends it and deletes the looper; the log shows which answer was given.
    bool QuitRequested() override
    {
        log_->Add(allow_quit ? "quit yes" : "quit no");
        return allow_quit;
    }

    std::promise<void> gate;
    // Atomic because the test thread changes it while the loop thread may be reading it.
    std::atomic<bool> allow_quit{true};

private:
    EventLog* log_;
    std::promise<void>* destroyed_;
};

// Ends a looper from the test thread; the pointer is dangling afterwards. A failed ASSERT_TRUE
// leaves only this helper, not the test that called it.
void quit(BLooper* looper)
{
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(LooperDelivery, ManyPostersKeepTheirOrderAndLoseNothing)
{
    constexpr int32 kPosters = 8;
    constexpr int32 kPerPoster = 400;
    struct Recorder : BLooper
    {
        // One list per poster, because order is promised only among the messages of one thread;
        // how the eight threads interleave is left open.
        std::vector<std::vector<int32>> seen = std::vector<std::vector<int32>>(kPosters);
        std::promise<void> done;
        int32 total = 0;
        void MessageReceived(BMessage* message) override
        {
            int32 poster = -1;
            int32 seq = -1;
            if (message->FindInt32("poster", &poster) == B_OK &&
                message->FindInt32("seq", &seq) == B_OK && poster >= 0 && poster < kPosters)
                seen[size_t(poster)].push_back(seq);
            // Every message counts, even one whose fields are missing or out of range. A damaged
            // message therefore still lets the test finish at 8 * 400 = 3200, and the size check
            // per poster then reports it.
            if (++total == kPosters * kPerPoster)
                done.set_value();
        }
    };
    auto* looper = new Recorder;
    std::future<void> done = looper->done.get_future();
    ASSERT_GT(looper->Run(), 0);

    std::vector<std::thread> posters;
    for (int32 p = 0; p < kPosters; p++) {
        posters.emplace_back([looper, p] {
            BMessage message(kWork);
            message.AddInt32("poster", p);
            message.AddInt32("seq", 0);
            for (int32 i = 0; i < kPerPoster; i++) {
                // The same BMessage is changed and posted again each time, so the sequence check
                // also proves that PostMessage takes a copy.
                message.ReplaceInt32("seq", i);
                EXPECT_EQ(looper->PostMessage(&message), B_OK);
            }
        });
    }
    for (std::thread& t : posters)
        t.join();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);

    // The promise is set inside the handler, so the last dispatch may still be running. Taking the
    // lock waits for it to finish, and Quit needs the lock anyway.
    ASSERT_TRUE(looper->Lock());
    for (int32 p = 0; p < kPosters; p++) {
        SCOPED_TRACE(p);
        const std::vector<int32>& seen = looper->seen[size_t(p)];
        ASSERT_EQ(seen.size(), size_t(kPerPoster));
        // With exactly 400 entries, value i at position i rules out loss, duplicates and
        // reordering at once.
        for (int32 i = 0; i < kPerPoster; i++)
            ASSERT_EQ(seen[size_t(i)], i);
    }
    looper->Quit();
}

TEST(LooperDelivery, PostingNeverWaitsWhileTheLooperIsBusy)
{
    EventLog log;
    auto* looper = new TestLooper(&log);
    ASSERT_GT(looper->Run(), 0);
    BMessage block(kBlock);
    ASSERT_EQ(looper->PostMessage(&block), B_OK);

    // The loop thread holds the lock inside the blocked handler; once that is visible, every
    // post below must still return at once (a waiting post would hang this test).
    while (looper->LockWithTimeout(0) == B_OK) {
        // Getting the lock means the loop is not inside the blocked handler yet, so give it back
        // and try again.
        looper->Unlock();
        std::this_thread::yield();
    }
    EXPECT_EQ(looper->LockWithTimeout(0), B_WOULD_BLOCK);
    for (int32 i = 0; i < 1000; i++)
        ASSERT_EQ(looper->PostMessage(kWork), B_OK);
    // The kBlock branch logs nothing, so an empty log shows that none of the 1000 posts was
    // dispatched while the handler was blocked.
    EXPECT_TRUE(log.Events().empty());

    looper->gate.set_value();
    // Each kWork adds one event, so 1000 events mean the whole backlog arrived.
    ASSERT_TRUE(log.WaitFor(1000));
    quit(looper);
}

TEST(LooperLocking, RecursiveAndTimedFromAnotherThread)
{
    EventLog log;
    auto* looper = new TestLooper(&log);
    ASSERT_GT(looper->Run(), 0);

    // Locks nest and need as many unlocks. The depth goes to 1, 2 and 3 with the timed lock, back
    // to 2 right after it, to 1 at "one level left" and to 0 before the last wait.
    ASSERT_TRUE(looper->Lock());
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(looper->LockWithTimeout(0), B_OK) << "the holder may lock again without waiting";
    looper->Unlock();

    // Tries the lock from a fresh thread, since the holder would simply succeed. It also checks
    // that IsLocked speaks for the calling thread: if it were true here, the result would be
    // B_ERROR and match none of the expected values.
    auto other = [looper](bigtime_t timeout) {
        return std::async(std::launch::async, [looper, timeout] {
            const bool held_before = looper->IsLocked();
            const status_t status = looper->LockWithTimeout(timeout);
            if (status == B_OK)
                looper->Unlock();
            return held_before ? B_ERROR : status;
        });
    };
    // A timeout of zero fails with B_WOULD_BLOCK, while a timeout that runs out fails with
    // B_TIMED_OUT.
    EXPECT_EQ(other(0).get(), B_WOULD_BLOCK);
    EXPECT_EQ(other(2000).get(), B_TIMED_OUT);
    looper->Unlock(); // one level left
    EXPECT_TRUE(looper->IsLocked());
    EXPECT_EQ(other(0).get(), B_WOULD_BLOCK);

    // While held, the loop dispatches nothing; released, the waiting message arrives.
    ASSERT_EQ(looper->PostMessage(kMarker), B_OK);
    // This thread and the loop now both want the lock. Whichever gets it first, both have to get
    // their turn after the unlock.
    auto waiting = other(B_INFINITE_TIMEOUT);
    looper->Unlock();
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_EQ(waiting.get(), B_OK);
    ASSERT_TRUE(log.WaitFor("what 2"));
    quit(looper);
}

TEST(LooperHandlers, MessageForADeletedHandlerIsDropped)
{
    EventLog log;
    struct Target : BHandler
    {
        EventLog* log;
        explicit Target(EventLog* log) : BHandler("target"), log(log) {}
        void MessageReceived(BMessage* message) override { log->Add("handler"); }
    };
    auto* looper = new TestLooper(&log);
    auto* handler = new Target(&log);
    looper->AddHandler(handler);
    EXPECT_EQ(handler->Looper(), looper);
    // The looper counts as one of its own handlers, so one added handler makes two.
    EXPECT_EQ(looper->CountHandlers(), 2);
    ASSERT_GT(looper->Run(), 0);

    // The lock keeps the loop from dispatching anything until the handler is deleted and its
    // successor is in place.
    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(looper->PostMessage(kWork, handler), B_OK);
    BMessage work(kWork);
    ASSERT_EQ(looper->PostMessage(&work, handler), B_OK);
    delete handler; // queued messages still name it
    EXPECT_EQ(looper->CountHandlers(), 1);
    // The allocator may put the new object at the address just freed, so a queue that matched
    // targets by pointer alone would deliver the old messages to it.
    auto* newcomer = new Target(&log); // a later handler must not inherit them
    looper->AddHandler(newcomer);
    // Posted last, so once it is logged the two messages ahead of it have already been dealt with
    // and the log can be compared as final.
    ASSERT_EQ(looper->PostMessage(kMarker), B_OK);
    looper->Unlock();

    ASSERT_TRUE(log.WaitFor("what 2"));
    EXPECT_EQ(log.Events(), std::vector<std::string>{"what 2"});
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(newcomer);
    delete newcomer;
    looper->Quit();
}

TEST(LooperHandlers, PostingToAHandlerOfAnotherLooperIsRefused)
{
    EventLog log;
    BLooper other("other");
    BHandler handler("stray");
    other.AddHandler(&handler);
    auto* looper = new TestLooper(&log);
    // The answer is the same for a handler that belongs to another looper and, below, for one that
    // belongs to none.
    EXPECT_EQ(looper->PostMessage(kWork, &handler), B_MISMATCHED_VALUES);
    BHandler loose("loose");
    EXPECT_EQ(looper->PostMessage(kWork, &loose), B_MISMATCHED_VALUES);
    EXPECT_EQ(looper->PostMessage(nullptr), B_BAD_VALUE);
    other.RemoveHandler(&handler);
    quit(looper); // never run: deleted at once
}

TEST(LooperHandlers, UnhandledMessagesClimbTheHandlerChain)
{
    EventLog log;
    struct Parent : BHandler
    {
        EventLog* log;
        explicit Parent(EventLog* log) : BHandler("parent"), log(log) {}
        void MessageReceived(BMessage* message) override { log->Add("parent got it"); }
    };
    auto* looper = new TestLooper(&log);
    Parent parent(&log);
    BHandler child("child");
    looper->AddHandler(&parent);
    looper->AddHandler(&child);
    EXPECT_EQ(child.NextHandler(), looper) << "a new handler's next handler is its looper";
    // The chain is now child, parent. If the message skipped the parent and reached the looper,
    // the log would say "what 1" and the wait below would run out.
    child.SetNextHandler(&parent);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_EQ(looper->PostMessage(kWork, &child), B_OK);
    ASSERT_TRUE(log.WaitFor("parent got it"));
    ASSERT_TRUE(looper->Lock());
    // Both handlers live on the stack, so they are taken out before Quit deletes the looper.
    looper->RemoveHandler(&child);
    looper->RemoveHandler(&parent);
    looper->Quit();
}

TEST(LooperQuit, FromInsideEndsAfterTheCurrentMessage)
{
    EventLog log;
    std::promise<void> destroyed;
    auto* looper = new TestLooper(&log, &destroyed);
    const thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    EXPECT_EQ(BLooper::LooperForThread(thread), looper);
    // Held across both posts: the first message makes the looper delete itself, so without the
    // lock the second post could reach a deleted object.
    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(looper->PostMessage(kQuitInside), B_OK);
    ASSERT_EQ(looper->PostMessage(kWork), B_OK); // never dispatched: the loop ends first
    looper->Unlock();

    destroyed.get_future().wait();
    // Comes before the lookup below, which is expected to find nothing only once the thread has
    // ended.
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_EQ(BLooper::LooperForThread(thread), nullptr);
    EXPECT_EQ(log.Events(), std::vector<std::string>{"quitting"});
}

TEST(LooperQuit, FromOutsideWaitsForTheLoopAndDeletes)
{
    EventLog log;
    std::promise<void> destroyed;
    std::future<void> gone = destroyed.get_future();
    auto* looper = new TestLooper(&log, &destroyed);
    const thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    // How many of these get dispatched before the lock is taken depends on timing, so the log is
    // not checked.
    for (int32 i = 0; i < 100; i++)
        looper->PostMessage(kWork); // whatever is still queued is dropped
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
    // A wait of zero only looks: the destructor must already have run by the time Quit returned.
    EXPECT_EQ(gone.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "Quit from another thread returns after deleting the looper";
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_BAD_THREAD_ID) << "already waited for";
}

TEST(LooperQuit, QuitRequestedFalseKeepsTheLooperAlive)
{
    EventLog log;
    std::promise<void> destroyed;
    std::future<void> gone = destroyed.get_future();
    auto* looper = new TestLooper(&log, &destroyed);
    looper->allow_quit = false;
    const thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    // Queued behind the refused quit request, so its arrival proves that the loop went on.
    ASSERT_EQ(looper->PostMessage(kMarker), B_OK);
    ASSERT_TRUE(log.WaitFor("what 2"));
    EXPECT_EQ(gone.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // Set before the second request is posted, so the loop cannot read the old answer for it.
    looper->allow_quit = true;
    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    gone.wait();
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"quit no", "what 2", "quit yes"}));
}

TEST(LooperQuit, LockFailsOnceTheLooperIsQuitting)
{
    EventLog log;
    auto* looper = new TestLooper(&log);
    ASSERT_GT(looper->Run(), 0);
    ASSERT_TRUE(looper->Lock());
    // A thread already waiting for the lock wakes with a failure, not into a deleted looper.
    BMessenger messenger(looper);
    // Nothing makes sure that this thread is already waiting when Quit starts. It may also try the
    // lock only afterwards, and LockTarget must return false either way.
    auto waiter = std::async(std::launch::async, [&] { return messenger.LockTarget(); });
    looper->Quit();
    EXPECT_FALSE(waiter.get());
}

TEST(LooperSeam, DispatchFinishedRunsAfterMessagesAndWakeLoop)
{
    // The log is a member here and dies with the window, so it is read only before quit.
    struct Window : BLooper
    {
        EventLog log;
        void MessageReceived(BMessage* message) override { log.Add("message"); }
        void DispatchFinished() override
        {
            EXPECT_TRUE(IsLocked());
            log.Add("finished");
        }
        void Wake() { WakeLoop(); }
    };
    auto* window = new Window;
    ASSERT_GT(window->Run(), 0);
    // No message is posted, so the hook alone must run, exactly once.
    window->Wake();
    ASSERT_TRUE(window->log.WaitFor(1));
    EXPECT_EQ(window->log.Events(), std::vector<std::string>{"finished"});
    window->PostMessage(kWork);
    // One event from the wake plus two for the message, the handler first and the hook after it.
    ASSERT_TRUE(window->log.WaitFor(3));
    EXPECT_EQ(window->log.Events(), (std::vector<std::string>{"finished", "message", "finished"}));
    quit(window);
}

TEST(LooperSeam, CurrentAndDetachedMessage)
{
    struct Keeper : BLooper
    {
        std::promise<BMessage*> kept;
        void MessageReceived(BMessage* message) override
        {
            EXPECT_EQ(CurrentMessage(), message);
            // From here the test thread may delete the message, so it is not used again in this
            // handler. The looper itself stays alive, because quit needs the lock that the handler
            // still holds.
            kept.set_value(DetachCurrentMessage());
            EXPECT_EQ(CurrentMessage(), nullptr);
        }
    };
    auto* looper = new Keeper;
    std::future<BMessage*> kept = looper->kept.get_future();
    ASSERT_GT(looper->Run(), 0);
    BMessage message(kWork);
    message.AddInt32("id", 12);
    looper->PostMessage(&message);
    std::unique_ptr<BMessage> detached(kept.get()); // ours now; the loop did not delete it
    ASSERT_NE(detached, nullptr);
    int32 id = 0;
    EXPECT_EQ(detached->FindInt32("id", &id), B_OK);
    EXPECT_EQ(id, 12);
    quit(looper);
}

} // namespace
