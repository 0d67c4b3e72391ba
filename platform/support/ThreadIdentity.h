#pragma once
// Process-wide thread ids shared by the lock and the kernel, so that BLocker::LockingThread()
// and find_thread(nullptr) name a thread the same way. Ids are never reused within a run.

#include "platform/support/SupportDefs.h"

using thread_id = int32;

// The calling thread's id; a thread that has none yet (e.g. main) gets the next free one.
thread_id current_thread_id();

// A fresh id for a thread about to start, or B_NO_MORE_THREADS when the ids are used up.
thread_id allocate_thread_id();

// Gives the calling thread the id that allocate_thread_id() handed out for it.
void adopt_thread_id(thread_id id);
