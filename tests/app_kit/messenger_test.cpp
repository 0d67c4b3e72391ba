/*
 * Runs BMessenger against live loopers and handlers, from construction through delivery and
 * replies to targets that have gone away. Handlers and loopers write what they receive into a
 * shared EventLog from the looper's thread, and the test thread waits on that log before it
 * compares. Loopers are created with new and end through Quit() under their own lock, so a test
 * must not use the pointer afterwards. Handlers on the stack are detached first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"
#include "tests/app_kit/event_log.h"

namespace {

constexpr uint32 kPing = 10;
constexpr uint32 kPong = 11;

// Logs the handler's name and the message code, for example "server 10". A kPing is also answered
// with kPong through the return address, so the reply target chosen by the sender decides who logs
// 11. The log is borrowed and must outlive the handler.
class LoggingHandler : public BHandler
{
public:
    LoggingHandler(const char* name, EventLog* log) : BHandler(name), log_(log) {}
    void MessageReceived(BMessage* message) override
    {
        log_->Add(std::string(Name()) + " " + std::to_string(message->what));
        if (message->what == kPing)
            message->ReturnAddress().SendMessage(kPong);
    }

private:
    EventLog* log_;
};

class LoggingLooper : public BLooper
{
public:
    explicit LoggingLooper(EventLog* log) : BLooper("logging"), log_(log) {}
    void MessageReceived(BMessage* message) override
    {
        log_->Add("looper " + std::to_string(message->what));
    }

private:
    EventLog* log_;
};

// Quit() needs the looper locked and destroys it, so the lock is never given back here and the
// caller's pointer is dead on return.
void quit(BLooper* looper)
{
    ASSERT_TRUE(looper->Lock());
    looper->Quit();
}

TEST(Messenger, ConstructionResults)
{
    EventLog log;
    auto* looper = new LoggingLooper(&log);
    auto* other = new LoggingLooper(&log);
    LoggingHandler attached("attached", &log);
    LoggingHandler loose("loose", &log);
    looper->AddHandler(&attached);

    struct Case
    {
        const char* what;
        const BHandler* handler;
        const BLooper* looper;
        status_t expected;
    };
    for (const Case& c : {Case{"nothing", nullptr, nullptr, B_BAD_VALUE},
                          Case{"handler without looper", &loose, nullptr, B_BAD_HANDLER},
                          Case{"handler of another looper", &attached, other, B_MISMATCHED_VALUES},
                          Case{"handler", &attached, nullptr, B_OK},
                          Case{"handler and its looper", &attached, looper, B_OK},
                          Case{"looper", looper, nullptr, B_OK},
                          Case{"preferred handler", nullptr, looper, B_OK}}) {
        SCOPED_TRACE(c.what);
        // 1 is neither B_OK nor one of the expected errors, so a constructor that leaves the
        // result unwritten fails the comparison.
        status_t result = 1;
        const BMessenger messenger(c.handler, c.looper, &result);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(messenger.IsValid(), c.expected == B_OK);
        // The constructor's error tells why the target was refused, but sending reports
        // B_BAD_HANDLER for each of these reasons.
        if (c.expected != B_OK) {
            EXPECT_EQ(messenger.SendMessage(kPing), B_BAD_HANDLER);
        }
    }
    // The handler lives on the stack and the looper does not, so they are separated while both
    // still exist.
    looper->RemoveHandler(&attached);
    quit(looper);
    quit(other);
}

TEST(Messenger, ReachesHandlersLoopersAndPreferredHandlers)
{
    EventLog log;
    auto* looper = new LoggingLooper(&log);
    LoggingHandler handler("handler", &log);
    LoggingHandler preferred("preferred", &log);
    looper->AddHandler(&handler);
    looper->AddHandler(&preferred);
    looper->SetPreferredHandler(&preferred);
    ASSERT_GT(looper->Run(), 0);

    // All three messages go through one looper's queue, so the log must show them in sending
    // order. A null handler with a looper means the preferred handler, which is why 3 arrives at
    // "preferred".
    EXPECT_EQ(BMessenger(&handler).SendMessage(1), B_OK);
    EXPECT_EQ(BMessenger(looper).SendMessage(2), B_OK);
    EXPECT_EQ(BMessenger(nullptr, looper).SendMessage(3), B_OK);
    ASSERT_TRUE(log.WaitFor(3));
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"handler 1", "looper 2", "preferred 3"}));

    BLooper* found = nullptr;
    EXPECT_EQ(BMessenger(&handler).Target(&found), &handler);
    EXPECT_EQ(found, looper);
    // The looper is running, so its handlers are removed under its lock. Quit() then uses that
    // same lock.
    ASSERT_TRUE(looper->Lock());
    looper->RemoveHandler(&handler);
    looper->RemoveHandler(&preferred);
    looper->Quit();
}

TEST(Messenger, RepliesGoToTheReplyHandler)
{
    EventLog log;
    auto* server = new LoggingLooper(&log);
    auto* client = new LoggingLooper(&log);
    LoggingHandler answering("server", &log);
    LoggingHandler asking("client", &log);
    server->AddHandler(&answering);
    client->AddHandler(&asking);
    ASSERT_GT(server->Run(), 0);
    ASSERT_GT(client->Run(), 0);

    BMessage ping(kPing);
    // The last argument names the reply target: the server's handler receives 10 and its answer 11
    // must show up as "client 11", in another looper.
    ASSERT_EQ(server->PostMessage(&ping, &answering, &asking), B_OK);
    ASSERT_TRUE(log.WaitFor("client " + std::to_string(kPong)));
    for (BLooper* looper : {server, client}) {
        ASSERT_TRUE(looper->Lock());
        // A looper is its own handler at index 0, so the one added by the test is at index 1.
        looper->RemoveHandler(looper->HandlerAt(1));
        looper->Quit();
    }
}

TEST(Messenger, DeadTargetsAreDetected)
{
    EventLog log;
    auto* looper = new LoggingLooper(&log);
    auto* handler = new LoggingHandler("handler", &log);
    looper->AddHandler(handler);
    ASSERT_GT(looper->Run(), 0);
    const BMessenger to_looper(looper);
    const BMessenger to_handler(handler);
    ASSERT_TRUE(to_handler.IsValid());

    ASSERT_TRUE(looper->Lock());
    // The handler is still attached to a running looper, so it is deleted under the looper's lock.
    delete handler;
    looper->Unlock();
    EXPECT_FALSE(to_handler.IsValid());
    EXPECT_EQ(to_handler.SendMessage(kPing), B_BAD_HANDLER);
    // Even with an infinite timeout a dead target has to be answered at once; waiting would hang
    // the test.
    EXPECT_EQ(to_handler.LockTargetWithTimeout(B_INFINITE_TIMEOUT), B_BAD_HANDLER);
    EXPECT_TRUE(to_looper.IsValid());
    ASSERT_TRUE(to_looper.LockTarget());
    looper->Unlock();

    quit(looper);
    EXPECT_FALSE(to_looper.IsValid());
    EXPECT_EQ(to_looper.SendMessage(kPing), B_BAD_HANDLER);
    EXPECT_FALSE(to_looper.LockTarget());
    // A non-null start value proves that Target() itself clears the looper pointer.
    BLooper* found = reinterpret_cast<BLooper*>(1);
    EXPECT_EQ(to_looper.Target(&found), nullptr);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(BMessenger().SendMessage(kPing), B_BAD_HANDLER);
}

TEST(Messenger, SendingRacesWithQuittingSafely)
{
    // Senders keep posting while the looper quits itself; every send either queues or
    // answers B_BAD_HANDLER, and none touches the deleted looper (checked by the sanitizers).
    EventLog log;
    auto* looper = new LoggingLooper(&log);
    // The thread id is kept because the looper deletes itself later and can no longer be asked for
    // it.
    const thread_id thread = looper->Run();
    ASSERT_GT(thread, 0);
    const BMessenger messenger(looper);
    std::atomic<bool> saw_gone{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; i++) {
        senders.emplace_back([&] {
            // The limit of 5000 ends a sender even if the looper never quits; otherwise the first
            // B_BAD_HANDLER stops all four.
            for (int n = 0; n < 5000 && !saw_gone; n++) {
                const status_t status = messenger.SendMessage(kPing);
                EXPECT_TRUE(status == B_OK || status == B_BAD_HANDLER);
                if (status == B_BAD_HANDLER)
                    saw_gone = true;
            }
        });
    }
    // Waiting for 50 logged messages makes sure the quit request arrives after delivery has begun.
    ASSERT_TRUE(log.WaitFor(50));
    messenger.SendMessage(B_QUIT_REQUESTED);
    for (std::thread& t : senders)
        t.join();
    // Only when the looper's thread has ended is it certain that the messenger must be invalid.
    EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
    EXPECT_FALSE(messenger.IsValid());
}

} // namespace
