/*
 * Runs the process's main looper and sees its windows out. The constructor publishes the object in
 * be_app and be_app_messenger; Run then claims the calling thread, puts the queue in start-up
 * order and enters the inherited loop, which waits in WaitForWork and passes messages to
 * DispatchMessage. The arguments and the event pump are kept per process, not per object, so both
 * can be set before an application exists.
 */
#include "platform/app/Application.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/AppDefs.h"
#include "platform/app/QuitSignals.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

namespace {

std::mutex args_mutex;
std::vector<std::string> start_args;
std::atomic<BApplicationEventPump*> event_pump{nullptr};

} // namespace

BApplicationEventPump::~BApplicationEventPump() = default;

BApplication::BApplication(const char* signature)
    : BLooper("application"), signature_(signature ? signature : ""),
      windows_(std::make_shared<WindowList>())
{
    // New threads inherit their creator's signal mask, so this has to come before any window
    // starts its thread.
    block_quit_signals(&previous_signal_mask_);
    be_app = this;
    be_app_messenger = BMessenger(this);
    wakes_event_pump_.store(true);
}

BApplication::~BApplication()
{
    // The pump need only outlive the loop, so it may be gone by now; posts made while windows end
    // must not reach for it.
    wakes_event_pump_.store(false);
    WaitForEndingWindows();
    // Clears the globals only while they still name this object, so another application made since
    // keeps its own.
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
    // A signal mask belongs to one thread, so the restore works only on the thread that ran the
    // constructor.
    pthread_sigmask(SIG_SETMASK, &previous_signal_mask_, nullptr);
}

void BApplication::SetArgs(int argc, char** argv)
{
    std::lock_guard lock(args_mutex);
    start_args.clear();
    // A null argv leaves the list empty, and null entries are skipped, so the argc delivered later
    // counts only the strings kept.
    for (int i = 0; argv && i < argc; i++) {
        if (argv[i])
            start_args.emplace_back(argv[i]);
    }
}

void BApplication::SetQuitSignalMessage(uint32 what)
{
    quit_signal_what_ = what;
}

void BApplication::SetEventPump(BApplicationEventPump* pump)
{
    event_pump.store(pump);
}

void BApplication::WakeEventPump()
{
    // Loaded once, so the test and the call use the same pointer even if SetEventPump changes it
    // in between.
    if (BApplicationEventPump* pump = event_pump.load())
        pump->Wake();
}

thread_id BApplication::Run()
{
    if (Thread() >= 0)
        return B_BUSY;
    const thread_id self = find_thread(nullptr);
    SetLoopThread(self);
    QueueStartUpMessages();
    {
        // The block ends the watcher as soon as the loop returns, before the wait for windows.
        const QuitSignalWatcher quit_signals(BMessenger(this), quit_signal_what_);
        RunLoop();
    }
    WaitForEndingWindows();
    return self;
}

// Windows quitting on their own threads may still use the application while they end.
void BApplication::WaitForEndingWindows()
{
    if (!windows_->WaitForEnding(kWindowEndTimeout))
        std::fprintf(stderr, "application: a window is still ending after %d s; going on\n",
                     int(kWindowEndTimeout / 1000000));
}

// ArgvReceived, then the refs posted before Run, then ReadyToRun, then the rest in order.
void BApplication::QueueStartUpMessages()
{
    std::deque<QueuedMessage> start;
    {
        std::lock_guard lock(args_mutex);
        // A single entry is just the program name and is not delivered; with two or more, argc
        // counts the name too.
        if (start_args.size() > 1) {
            auto argv = std::make_unique<BMessage>(B_ARGV_RECEIVED);
            argv->AddInt32("argc", int32(start_args.size()));
            for (const std::string& arg : start_args)
                argv->AddString("argv", arg);
            start.push_back(QueuedMessage{std::move(argv), Token()});
        }
    }
    // Held until the sorted queue is back in place, so that a post from another thread cannot slip
    // in between and be lost.
    std::lock_guard lock(queue_mutex_);
    std::deque<QueuedMessage> rest;
    for (QueuedMessage& queued : queue_) {
        // Token 0 names no particular handler and counts as the application. Refs for another
        // handler keep their place in the rest: A, refs 1, B, refs 2 becomes refs 1, refs 2,
        // ready, A, B.
        const bool to_app = queued.handler_token == Token() || queued.handler_token == 0;
        if (queued.message && queued.message->what == B_REFS_RECEIVED && to_app)
            start.push_back(std::move(queued));
        else
            rest.push_back(std::move(queued));
    }
    start.push_back(QueuedMessage{std::make_unique<BMessage>(B_READY_TO_RUN), Token()});
    for (QueuedMessage& queued : rest)
        start.push_back(std::move(queued));
    queue_ = std::move(start);
}

void BApplication::Quit()
{
    EndLoop();
}

bool BApplication::QuitRequested()
{
    // Windows that are free are asked first, in order, and busy ones after them: a busy window
    // may be waiting for another one (an alert it runs), which must be asked to go first.
    std::vector<BMessenger> busy;
    for (const BMessenger& messenger : windows_->Messengers()) {
        // A zero time-out only tries the lock. A result that is neither success nor "held
        // elsewhere" means the window cannot be asked, and it is skipped.
        const status_t locked = messenger.LockTargetWithTimeout(0);
        if (locked == B_OK) {
            // A refusal stops here, but windows that agreed earlier have already been told to
            // quit.
            if (!AskWindowToQuit(messenger))
                return false;
        } else if (locked == B_WOULD_BLOCK || locked == B_TIMED_OUT) {
            busy.push_back(messenger);
        }
    }
    for (const BMessenger& messenger : busy) {
        // This waits for the lock without a limit; a window that has gone meanwhile fails to lock
        // and does not count as a refusal.
        if (messenger.LockTarget() && !AskWindowToQuit(messenger))
            return false;
    }
    return true;
}

// With the window locked: QuitRequested, then Quit when it agrees.
bool BApplication::AskWindowToQuit(const BMessenger& locked)
{
    BLooper* window = nullptr;
    locked.Target(&window);
    if (!window->QuitRequested()) {
        window->Unlock();
        return false;
    }
    // Quit takes over the lock and may delete the window, so nothing may touch it afterwards, not
    // even to unlock.
    window->Quit();
    return true;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* target)
{
    if (message && target == this) {
        switch (message->what) {
        case B_ARGV_RECEIVED: {
            std::vector<std::string> args;
            std::string arg;
            for (int32 i = 0; message->FindString("argv", i, &arg) == B_OK; i++)
                args.push_back(arg);
            // Pointers are taken only once args is complete, since a growing vector moves its
            // strings and would leave earlier pointers dangling.
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            // The closing null follows main's convention and is not counted in argc. The strings
            // die when this case returns, so ArgvReceived must copy what it keeps.
            argv.push_back(nullptr);
            ArgvReceived(int32(args.size()), argv.data());
            return;
        }
        case B_REFS_RECEIVED:
            RefsReceived(message);
            return;
        case B_READY_TO_RUN:
            ReadyToRun();
            return;
        case B_ABOUT_REQUESTED:
            AboutRequested();
            return;
        default:
            break;
        }
    }
    BLooper::DispatchMessage(message, target);
}

void BApplication::RegisterWindow(BLooper* window)
{
    if (!window)
        return;
    // The window shares ownership of the list, so it can still leave it after the application is
    // gone.
    window->window_list_ = windows_;
    windows_->Add(window);
}

void BApplication::UnregisterWindow(BLooper* window)
{
    if (window)
        windows_->Remove(window);
}

int32 BApplication::CountWindowLoopers() const
{
    return windows_->Count();
}

BLooper* BApplication::WindowLooperAt(int32 index) const
{
    BLooper* window = nullptr;
    windows_->At(index).Target(&window);
    return window;
}

BMessenger BApplication::WindowMessengerAt(int32 index) const
{
    return windows_->At(index);
}

void BApplication::WaitForWork()
{
    BApplicationEventPump* pump = event_pump.load();
    if (!pump) {
        BLooper::WaitForWork();
        return;
    }
    // A post that arrives between this check and the wait has already called Wake, which makes the
    // wait return at once.
    if (!HasWork())
        pump->WaitAndPump(B_INFINITE_TIMEOUT);
}
