#pragma once
// SIGINT and SIGTERM end the program the way "Quit" does: as a message to the application
// (B_QUIT_REQUESTED unless the application chose another), so that windows close and
// recordings are finished. The signals are blocked in the thread that
// constructs the application and so in every thread started after it; while the application's
// loop runs, one thread waits for them. A second signal ends the process at once.

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/app/Messenger.h"

// Blocks SIGINT and SIGTERM in the calling thread; *previous receives the mask it had.
void block_quit_signals(sigset_t* previous);

class QuitSignalWatcher {
public:
    QuitSignalWatcher(const BMessenger& application, uint32 what);
    ~QuitSignalWatcher(); // stops and joins the waiting thread

    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

private:
    void Watch();

    const BMessenger application_;
    const uint32 what_;
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
