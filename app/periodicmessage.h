#pragma once
// Posts a message to a target at a fixed period, from a thread of its own, until destroyed.

#include "platform/app/Messenger.h"
#include "platform/kernel/OS.h"

class PeriodicMessage {
public:
    PeriodicMessage(BMessenger target, uint32 what, bigtime_t period);
    ~PeriodicMessage(); // the thread has ended when this returns
    PeriodicMessage(const PeriodicMessage&) = delete;
    PeriodicMessage& operator=(const PeriodicMessage&) = delete;

private:
    static int32 Run(void* data);

    const BMessenger target;
    const uint32 what;
    const bigtime_t period;
    sem_id stop = -1; // deleted to end the thread's wait
    thread_id thread = -1;
};
