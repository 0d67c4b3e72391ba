/*
 * Checks the order in which an application delivers its start-up hooks, how it asks its windows to
 * quit, how long it waits for windows ending on their own threads, and how its loop shares the
 * main thread with an event pump. The application and the window-like loopers write each hook to
 * an event log, and the tests compare the whole log with the expected order. Helper threads wait
 * for a log entry before they act, which fixes the order without relying on sleeps. Loopers
 * register with be_app in their constructors, so the application has to be built first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"
#include "platform/kernel/OS.h"
#include "platform/storage/Entry.h"
#include "tests/app_kit/event_log.h"

namespace {

constexpr uint32 kCustom = 100;
constexpr uint32 kMarker = 101;
constexpr char kSignature[] = "application/x-vnd.test-app";

// An application that logs its hooks; ReadyToRun runs `on_ready` if set.
class LoggingApp : public BApplication
{
public:
    LoggingApp() : BApplication(kSignature) {}

    void ArgvReceived(int32 argc, char** argv) override
    {
        std::string line = "argv";
        for (int32 i = 0; i < argc; i++)
            line += std::string(" ") + argv[i];
        log.Add(line);
    }
    void RefsReceived(BMessage* message) override
    {
        entry_ref ref;
        std::string line = "refs";
        // Only the leaf name is logged; the directory part of each ref is left out.
        for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; i++)
            line += " " + ref.name;
        log.Add(line);
    }
    void ReadyToRun() override
    {
        log.Add("ready");
        if (on_ready)
            on_ready();
    }
    void AboutRequested() override { log.Add("about"); }
    void MessageReceived(BMessage* message) override
    {
        log.Add("message " + std::to_string(message->what));
        // The quit request goes to the end of the queue, so whatever was posted before the marker
        // is still handled and logged.
        if (message->what == kMarker)
            PostMessage(B_QUIT_REQUESTED);
    }
    bool QuitRequested() override
    {
        // The base class asks the registered windows, so their own entries are logged before this
        // answer.
        const bool agreed = BApplication::QuitRequested();
        log.Add(agreed ? "app quits" : "app stays");
        return agreed;
    }

    EventLog log;
    std::function<void()> on_ready;
};

BMessage refs_message(const char* name)
{
    BMessage refs(B_REFS_RECEIVED);
    const entry_ref ref("/tmp", name);
    refs.AddRef("refs", &ref);
    return refs;
}

TEST(ApplicationStartUp, ArgvThenRefsThenReadyToRunThenTheRest)
{
    char program[] = "dolmets";
    char first[] = "-x";
    char second[] = "song.aiff";
    char* argv[] = {program, first, second, nullptr};
    // The arguments are static state, set before the application is built and cleared after Run so
    // that later tests start without any.
    BApplication::SetArgs(3, argv);
    LoggingApp app;
    EXPECT_EQ(be_app, &app);
    EXPECT_STREQ(app.Signature(), kSignature);

    // Queued before Run, from this thread and from another one through be_app_messenger.
    app.PostMessage(kCustom);
    const BMessage refs = refs_message("a.wav");
    // Joining at once fixes the place of this message in the queue: after kCustom and before the
    // about request. It is still expected ahead of kCustom in the log, since refs go before
    // ReadyToRun.
    std::thread([&] { EXPECT_EQ(be_app_messenger.SendMessage(&refs), B_OK); }).join();
    app.PostMessage(B_ABOUT_REQUESTED);
    app.PostMessage(kMarker);

    EXPECT_EQ(app.Run(), find_thread(nullptr)) << "the loop runs on the calling thread";
    BApplication::SetArgs(0, nullptr);
    EXPECT_EQ(app.log.Events(),
              (std::vector<std::string>{"argv dolmets -x song.aiff", "refs a.wav", "ready",
                                        "message 100", "about", "message 101", "app quits"}));
}

TEST(ApplicationStartUp, NoArgvWithoutArguments)
{
    char program[] = "dolmets";
    char* argv[] = {program, nullptr};
    // The program name alone does not count as an argument, so no argv entry is expected.
    BApplication::SetArgs(1, argv);
    LoggingApp app;
    app.on_ready = [&] { app.PostMessage(kMarker); };
    app.Run();
    BApplication::SetArgs(0, nullptr);
    EXPECT_EQ(app.log.Events(), (std::vector<std::string>{"ready", "message 101", "app quits"}));
}

TEST(ApplicationStartUp, QuitFromAnotherThreadEndsRun)
{
    LoggingApp app;
    std::thread quitter;
    // Quit() ends the loop without asking: no "app quits" entry follows "ready". The thread is
    // kept outside the hook so that it can be joined after Run.
    app.on_ready = [&] { quitter = std::thread([&] { app.Quit(); }); };
    app.Run();
    quitter.join();
    EXPECT_EQ(app.log.Events(), std::vector<std::string>{"ready"});
}

// A window-like looper that registers with the application and may refuse to quit.
class FakeWindow : public BLooper
{
public:
    FakeWindow(const char* name, bool agree, EventLog* log) : BLooper(name), agree(agree), log_(log)
    {
        be_app->RegisterWindow(this);
    }
    ~FakeWindow() override
    {
        be_app->UnregisterWindow(this);
        log_->Add(std::string(Name()) + " gone");
    }
    bool QuitRequested() override
    {
        EXPECT_TRUE(IsLocked()) << "asked while locked";
        log_->Add(std::string(Name()) + (agree ? " agrees" : " refuses"));
        return agree;
    }

    std::atomic<bool> agree;

private:
    EventLog* log_;
};

TEST(ApplicationQuit, AsksEveryWindowAndARefusalKeepsItRunning)
{
    LoggingApp app;
    EventLog windows;
    // Allocated with new and not deleted here, because a looper deletes itself when it quits.
    auto* first = new FakeWindow("first", true, &windows);
    auto* second = new FakeWindow("second", false, &windows);
    ASSERT_GT(first->Run(), 0);
    ASSERT_GT(second->Run(), 0);
    EXPECT_EQ(app.CountWindowLoopers(), 2);
    EXPECT_EQ(app.WindowLooperAt(1), second);
    EXPECT_EQ(app.WindowLooperAt(2), nullptr);

    // In the first round the first window agrees and is gone at once, although the second then
    // refuses. In the second round only the second window is left to ask.
    app.on_ready = [&] {
        app.PostMessage(B_QUIT_REQUESTED); // the second window refuses
        app.PostMessage(kCustom);          // so the application goes on
    };
    // Then the second window changes its mind and the application is asked again.
    const BMessenger second_window(second);
    std::thread changer([&] {
        // Message 100 was posted behind the first quit request, so its entry shows that the
        // refusal is over. Changing the answer earlier could let the first round succeed.
        ASSERT_TRUE(app.log.WaitFor("message 100"));
        // Holding the looper's lock keeps it from being asked while its answer changes.
        ASSERT_TRUE(second_window.LockTarget());
        second->agree = true;
        second->Unlock();
        app.PostMessage(B_QUIT_REQUESTED);
    });
    app.Run();
    changer.join();

    EXPECT_EQ(app.log.Events(),
              (std::vector<std::string>{"ready", "app stays", "message 100", "app quits"}));
    EXPECT_EQ(windows.Events(),
              (std::vector<std::string>{"first agrees", "first gone", "second refuses",
                                        "second agrees", "second gone"}));
    EXPECT_EQ(app.CountWindowLoopers(), 0);
}

// A registered looper whose destructor, on its own thread, waits until `gate` opens. Like a
// window it leaves the application's list by itself as it is destroyed.
class SlowWindow : public BLooper
{
public:
    SlowWindow(EventLog* log, std::atomic<bool>* gate) : BLooper("slow"), log_(log), gate_(gate)
    {
        be_app->RegisterWindow(this);
    }
    ~SlowWindow() override
    {
        log_->Add("window ending");
        while (!gate_->load())
            snooze(1000);
        snooze(20000); // an application that did not wait would be gone by now
        log_->Add("window gone");
    }

private:
    EventLog* log_;
    std::atomic<bool>* gate_;
};

// Opens the gate as its own destructor runs, before the application's.
class GateApp : public LoggingApp
{
public:
    explicit GateApp(std::atomic<bool>* gate) : gate_(gate) {}
    ~GateApp() override { gate_->store(true); }

private:
    std::atomic<bool>* gate_;
};

TEST(ApplicationWindows, RunWaitsForAWindowEndingOnItsOwnThread)
{
    EventLog log;
    // The gate is open from the start, so only the short sleep in the destructor holds the window
    // back.
    std::atomic<bool> gate{true};
    LoggingApp app;
    auto* window = new SlowWindow(&log, &gate);
    ASSERT_GT(window->Run(), 0);
    app.on_ready = [&] {
        window->PostMessage(B_QUIT_REQUESTED); // it quits on its own thread
        // The hook blocks the application's thread until the window is inside its destructor, so
        // that Quit() finds it half ended.
        ASSERT_TRUE(log.WaitFor("window ending"));
        app.Quit();
    };
    app.Run();
    log.Add("run returned");
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"window ending", "window gone", "run returned"}));
    EXPECT_EQ(app.CountWindowLoopers(), 0);
}

TEST(ApplicationWindows, DestructionWaitsForAWindowEndingOnItsOwnThread)
{
    // The log and the gate are declared before the application and so outlive it; the window's
    // thread uses both until its end.
    EventLog log;
    std::atomic<bool> gate{false};
    auto app = std::make_unique<GateApp>(&gate);
    auto* window = new SlowWindow(&log, &gate);
    ASSERT_GT(window->Run(), 0);
    window->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(log.WaitFor("window ending"));
    // ~GateApp opens the gate first, then the base destructor has to wait for the window. Without
    // that wait "application gone" would come before "window gone".
    app.reset();
    log.Add("application gone");
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"window ending", "window gone", "application gone"}));
}

// Past the bound the application goes without it; the window still leaves the list safely.
TEST(ApplicationWindows, AWindowStuckEndingIsLeftBehindAndEndsSafely)
{
    EventLog log;
    std::atomic<bool> gate{false};
    auto app = std::make_unique<LoggingApp>();
    auto* window = new SlowWindow(&log, &gate);
    // The thread id is kept because the window deletes itself, after which the pointer can't be
    // used to wait for it.
    const thread_id window_thread = window->Run();
    ASSERT_GT(window_thread, 0);
    window->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(log.WaitFor("window ending"));
    // The gate is still shut here, so this returns only because the wait has a limit.
    app.reset();
    log.Add("application gone");
    gate = true;
    // The window's thread still uses the log and the gate, which are locals of this test, so it
    // must have ended before they go.
    ASSERT_EQ(wait_for_thread(window_thread, nullptr), B_OK);
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"window ending", "application gone", "window gone"}));
}

// A pump standing in for the display: "OS events" are injected by the test and turned into
// messages to the application when pumped.
class FakePump : public BApplicationEventPump
{
public:
    void WaitAndPump(bigtime_t timeout) override
    {
        std::unique_lock lock(mutex_);
        waits++;
        pumping_thread = find_thread(nullptr);
        // The timeout is ignored: this sleeps until a wake-up or an event. The condition is
        // checked before sleeping, so a Wake() that came earlier is not lost.
        changed_.wait(lock, [&] { return woken_ || pending_events_ > 0; });
        woken_ = false;
        while (pending_events_ > 0) {
            pending_events_--;
            pumped++;
            // The mutex is not recursive and Wake() takes it too, so it is released in case the
            // post comes back through Wake(). Events injected meanwhile are picked up when the
            // loop checks the count again.
            lock.unlock();
            be_app->PostMessage(kCustom);
            lock.lock();
        }
    }
    void Wake() override
    {
        {
            std::lock_guard lock(mutex_);
            wakes++;
            // A flag and not a count: several wake-ups before the next wait end just that one
            // wait.
            woken_ = true;
        }
        changed_.notify_all();
    }
    void InjectEvent()
    {
        {
            std::lock_guard lock(mutex_);
            pending_events_++;
        }
        changed_.notify_all();
    }

    // Read after the loop ended.
    int32 waits = 0;
    int32 wakes = 0;
    int32 pumped = 0;
    thread_id pumping_thread = -1;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    int32 pending_events_ = 0;
};

TEST(ApplicationEventPump, LoopAlternatesBetweenMessagesAndThePump)
{
    FakePump pump;
    // Set before the application is built. The pump is declared first so that it outlives the
    // application.
    BApplication::SetEventPump(&pump);
    LoggingApp app;
    std::thread os;
    app.on_ready = [&] {
        os = std::thread([&] {
            pump.InjectEvent();
            // Waiting for the first message makes the two events arrive in separate rounds of the
            // pump.
            ASSERT_TRUE(app.log.WaitFor("message 100"));
            pump.InjectEvent();
            // The third entry is the second message 100, so the marker is posted only after both
            // events went through.
            ASSERT_TRUE(app.log.WaitFor(3));
            app.PostMessage(kMarker); // a post from another thread wakes the pump
        });
    };
    app.Run();
    os.join();
    BApplication::SetEventPump(nullptr);

    EXPECT_EQ(app.log.Events(), (std::vector<std::string>{"ready", "message 100", "message 100",
                                                          "message 101", "app quits"}));
    EXPECT_EQ(pump.pumped, 2);
    EXPECT_EQ(pump.pumping_thread, find_thread(nullptr)) << "the pump runs on the main thread";
    // Every wait ends with an event or a wake-up: the loop never spins on the pump.
    EXPECT_GE(pump.waits, 1);
    // Each wait uses up at least one wake-up or event, and the 1 is slack: with 2 events and 3
    // wake-ups, up to 6 waits pass.
    EXPECT_LE(pump.waits, pump.wakes + pump.pumped + 1);
}

} // namespace
