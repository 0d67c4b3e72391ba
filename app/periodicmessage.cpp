/*
 * Sends a message again and again from a low-priority thread whose clock is the timeout of a wait
 * on a semaphore that is never released. Each wait starts after the previous send. The destructor
 * deletes the semaphore, which ends the wait, and then joins the thread.
 */
#include "app/periodicmessage.h"

PeriodicMessage::PeriodicMessage(BMessenger message_target, uint32 message_what,
                                 bigtime_t message_period)
    : target(message_target), what(message_what), period(message_period)
{
    stop = create_sem(0, "periodic stop");
    if (stop < 0)
        return;
    thread = spawn_thread(Run, "periodic", B_LOW_PRIORITY, this);
    if (thread >= 0)
        resume_thread(thread);
}

PeriodicMessage::~PeriodicMessage()
{
    if (stop >= 0)
        delete_sem(stop);
    if (thread >= 0)
        wait_for_thread(thread, nullptr);
}

int32 PeriodicMessage::Run(void* data)
{
    auto* self = static_cast<PeriodicMessage*>(data);
    for (;;) {
        const status_t waited = acquire_sem_etc(self->stop, 1, B_RELATIVE_TIMEOUT, self->period);
        if (waited == B_BAD_SEM_ID)
            return 0;
        if (waited == B_TIMED_OUT)
            self->target.SendMessage(self->what);
    }
}
