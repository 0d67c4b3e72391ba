/*
 * Turns SIGINT and SIGTERM into a message to the application; block_quit_signals has to run before
 * other threads start, as the sigwait in Watch needs both signals blocked everywhere.
 */
#include "platform/app/QuitSignals.h"

#include <pthread.h>


namespace {

sigset_t quit_signals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

} // namespace

void block_quit_signals(sigset_t* previous)
{
    const sigset_t set = quit_signals();
    pthread_sigmask(SIG_BLOCK, &set, previous);
}

// thread_ is declared last, so the members Watch reads are ready before it runs.
QuitSignalWatcher::QuitSignalWatcher(const BMessenger& application, uint32 what)
    : application_(application), what_(what), thread_([this] { Watch(); })
{
}

QuitSignalWatcher::~QuitSignalWatcher()
{
    // Set before the signal goes out, so that the woken Watch returns instead of sending what_.
    ending_.store(true);
    // A signal directed at the waiting thread itself wakes its sigwait.
    pthread_kill(thread_.native_handle(), SIGTERM);
    thread_.join();
}

void QuitSignalWatcher::Watch()
{
    const sigset_t set = quit_signals();
    for (int received = 0;;) {
        int signal = 0;
        if (sigwait(&set, &signal) != 0)
            continue;
        if (ending_.load())
            return;
        if (++received == 1) {
            application_.SendMessage(what_);
            continue;
        }
        // Asked twice: end now, with the signal's own default action.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        // While blocked, the raised signal would only stay pending and the process would go on.
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
    }
}
