// SIGTERM and SIGINT reach a running application as a quit request. Each case runs in a process
// of its own under ctest, so the signal cannot reach threads of other tests.
#include "platform/app/AppDefs.h"
#include "platform/app/Application.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

constexpr uint32 kQuitAll = 90; // an application's own "quit everything" command

class SignalledApp : public BApplication {
public:
    explicit SignalledApp(int signal) : BApplication("application/x-vnd.test-signal"), signal_(signal) {}
    ~SignalledApp() override
    {
        if (sender_.joinable())
            sender_.join();
    }

    void ReadyToRun() override
    {
        sender_ = std::thread([this] { kill(getpid(), signal_); });
    }
    bool QuitRequested() override
    {
        quit_requests++;
        return BApplication::QuitRequested();
    }

    std::atomic<int> quit_requests{0};

private:
    const int signal_;
    std::thread sender_;
};

} // namespace

TEST(QuitSignals, EndTheApplicationThroughItsQuitRequest)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        SignalledApp app(signal);
        app.Run(); // returns only if the signal became a quit request
        EXPECT_EQ(app.quit_requests.load(), 1);
    }
}

TEST(QuitSignals, PostTheMessageTheApplicationChose)
{
    class QuitAllApp : public SignalledApp {
    public:
        QuitAllApp() : SignalledApp(SIGTERM) { SetQuitSignalMessage(kQuitAll); }
        void MessageReceived(BMessage* message) override
        {
            if (message->what == kQuitAll) {
                quit_all++;
                PostMessage(B_QUIT_REQUESTED);
                return;
            }
            BApplication::MessageReceived(message);
        }
        std::atomic<int> quit_all{0};
    };
    QuitAllApp app;
    app.Run();
    EXPECT_EQ(app.quit_all.load(), 1);
    EXPECT_EQ(app.quit_requests.load(), 1);
}

TEST(QuitSignals, AreBlockedOnlyWhileAnApplicationExists)
{
    sigset_t mask;
    {
        SignalledApp app(SIGTERM);
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        EXPECT_TRUE(sigismember(&mask, SIGTERM));
        EXPECT_TRUE(sigismember(&mask, SIGINT));
    }
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGTERM));
}
