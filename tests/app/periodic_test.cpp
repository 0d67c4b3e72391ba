// The timer behind the periodic keeping of unsaved work.

#include "app/periodicmessage.h"
#include "platform/app/Looper.h"
#include "platform/app/Message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

constexpr uint32 kTick = DOLMETS_FOURCC('t', 'i', 'c', 'k');
constexpr uint32 kMark = DOLMETS_FOURCC('m', 'a', 'r', 'k');

class Counter : public BLooper {
public:
    Counter() : BLooper("counter") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == kTick)
            ticks++;
        if (message->what == kMark)
            marked = true;
    }
    std::atomic<int32> ticks{0};
    std::atomic<bool> marked{false};
};

bool wait_for(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && !condition(); i++)
        snooze(10000);
    return condition();
}

TEST(PeriodicMessage, PostsUntilDestroyed)
{
    auto* counter = new Counter;
    counter->Run();
    {
        PeriodicMessage timer(BMessenger(counter), kTick, 5000);
        EXPECT_TRUE(wait_for([&] { return counter->ticks.load() >= 3; }));
    } // the thread has ended here: nothing more is posted
    counter->PostMessage(kMark); // behind every tick posted before
    ASSERT_TRUE(wait_for([&] { return counter->marked.load(); }));
    const int32 after = counter->ticks.load();
    snooze(50000);
    EXPECT_EQ(counter->ticks.load(), after);
    {
        // Destroyed long before its first period: returns at once.
        PeriodicMessage idle(BMessenger(counter), kTick, 3600000000LL);
    }
    counter->Lock();
    counter->Quit();
}

} // namespace
