#pragma once
// The application: the process's main looper, run on the thread that calls Run() (main).
//
// Start-up: Run() first delivers ArgvReceived (when SetArgs gave arguments beyond the program
// name), then RefsReceived for every B_REFS_RECEIVED posted before Run, then ReadyToRun, then
// every other message in the order it was queued.
//
// Seams for the interface kit:
// - Window registration: every window looper calls RegisterWindow when it is made; it leaves
//   the list when it is destroyed (UnregisterWindow takes it out earlier). The default
//   QuitRequested asks each registered window. A window that ends on its own thread may still
//   be ending when Run returns: Run, and the destructor, wait for such windows (at most
//   kWindowEndTimeout each time); one that takes longer is reported on stderr and left to end
//   on its own, which stays safe because the list outlives the application.
// - The display event pump: with a pump set (before Run), the loop alternates between
//   dispatching its queued messages and pump->WaitAndPump(); every post to the application
//   calls pump->Wake(). Without a pump the loop waits on its queue. Neither busy-waits.

#include <csignal>

#include "platform/app/AppDefs.h"
#include <memory>
#include <string>

#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "platform/app/WindowList.h"

// Turns the display's OS events into messages on the main thread.
class BApplicationEventPump
{
public:
    virtual ~BApplicationEventPump();
    // Blocks until an OS event arrives (and pumps it), Wake() is called or the time-out (µs)
    // passes. A Wake() that comes while no wait is in progress makes the next one return at
    // once, so no post is missed.
    virtual void WaitAndPump(bigtime_t timeout) = 0;
    // Any thread; never waits.
    virtual void Wake() = 0;
};

class BApplication : public BLooper
{
public:
    static constexpr bigtime_t kWindowEndTimeout = 2000000;

    explicit BApplication(const char* signature);
    ~BApplication() override;

    // The command line to deliver through ArgvReceived; call from main before Run.
    static void SetArgs(int argc, char** argv);
    // The pump stays owned by the caller and must outlive the application's loop.
    static void SetEventPump(BApplicationEventPump* pump);
    // What SIGINT and SIGTERM post to the application while Run runs (B_QUIT_REQUESTED unless
    // set; call before Run). A second signal ends the process at once.
    void SetQuitSignalMessage(uint32 what);

    // Runs the loop on the calling thread; returns (the thread's id) once the loop has ended.
    thread_id Run() override;
    // Ends the loop; never deletes the application (main owns it).
    void Quit() override;
    // Default: asks every registered window in turn (locked: QuitRequested, then Quit when it
    // agrees), those whose lock is held elsewhere after the others; the first refusal stops
    // and answers false.
    bool QuitRequested() override;
    void DispatchMessage(BMessage* message, BHandler* target) override;

    virtual void ArgvReceived(int32 argc, char** argv) {}
    virtual void RefsReceived(BMessage* message) {}
    virtual void ReadyToRun() {}
    virtual void AboutRequested() {}

    const char* Signature() const { return signature_.c_str(); }

    // Any thread. A window looper that is gone by the time it is asked is skipped.
    void RegisterWindow(BLooper* window);
    void UnregisterWindow(BLooper* window);
    int32 CountWindowLoopers() const;
    BLooper* WindowLooperAt(int32 index) const; // only safe to use while it is locked
    BMessenger WindowMessengerAt(int32 index) const; // safe with windows that go meanwhile

protected:
    void WaitForWork() override;

private:
    friend class BLooper;

    static void WakeEventPump();
    void QueueStartUpMessages();
    void WaitForEndingWindows();
    static bool AskWindowToQuit(const BMessenger& locked);

    const std::string signature_;
    const std::shared_ptr<WindowList> windows_;
    sigset_t previous_signal_mask_; // restored when the application goes
    uint32 quit_signal_what_ = B_QUIT_REQUESTED;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
