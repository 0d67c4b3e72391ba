#pragma once
// Kernel services: threads, counting semaphores, message ports, add-on images and time.
// Every call answers a status for a bad id or a null pointer; ids are never reused in a run.
// A wait (semaphore, port, wait_for_thread, snooze) returns B_INTERRUPTED when send_signal
// reaches its thread while it waits, or before it starts a wait that could block.

#include "platform/support/SupportDefs.h"
#include "platform/support/ThreadIdentity.h"

#include <sys/types.h>

using sem_id = int32;
using port_id = int32;
using image_id = int32;

using thread_func = int32 (*)(void*);

constexpr int32 B_OS_NAME_LENGTH = 32; // names are kept up to 31 bytes

// Thread priorities; 100 and above ask for real-time scheduling where the OS allows it.
enum : int32
{
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

// Flags of the *_etc calls. Without a time-out flag a call waits as long as it takes.
enum : uint32
{
    B_CAN_INTERRUPT = 0x01,     // accepted; every wait can be interrupted by send_signal
    B_DO_NOT_RESCHEDULE = 0x02, // accepted by release_sem_etc; no effect
    B_TIMEOUT = 0x08,           // the time-out is relative, in µs from now
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10, // the time-out is a system_time() deadline
};

// --- Time ---------------------------------------------------------------------------------
// Microseconds on a monotonic clock.
bigtime_t system_time();
// Sleeps for the given µs; B_OK, or B_INTERRUPTED when send_signal woke the thread.
status_t snooze(bigtime_t microseconds);
// Sleeps until the system_time() deadline; B_OK or B_INTERRUPTED.
status_t snooze_until(bigtime_t deadline);

// --- Threads ------------------------------------------------------------------------------
// Creates a suspended thread that will run entry(data) once resumed; its id or
// B_BAD_VALUE (null entry) / B_NO_MORE_THREADS. The name (15 bytes) goes to the OS.
thread_id spawn_thread(thread_func entry, const char* name, int32 priority, void* data);
// Lets a spawned thread start; B_BAD_THREAD_ID for unknown ids, B_BAD_THREAD_STATE when it
// already runs.
status_t resume_thread(thread_id thread);
// Waits for the thread to end and stores its entry's result in *exit_value (may be null).
// Resumes a thread that is still suspended. B_BAD_THREAD_ID for unknown ids and threads
// already waited for, B_INTERRUPTED when send_signal reached the waiting thread.
status_t wait_for_thread(thread_id thread, status_t* exit_value);
// The calling thread's id for nullptr (any thread, spawned or not); otherwise the id of a
// running thread with that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
// Interrupts the target's current or next wait, which returns B_INTERRUPTED. Every signal
// number has that one effect. B_BAD_THREAD_ID for unknown or ended threads.
status_t send_signal(thread_id thread, uint32 signal);
// Asks for a new priority (real-time from B_REAL_TIME_DISPLAY_PRIORITY up where the OS allows
// it, normal scheduling below); B_OK, or B_BAD_THREAD_ID for unknown or ended threads.
status_t set_thread_priority(thread_id thread, int32 new_priority);
// Renames a thread (also for the OS); B_BAD_VALUE for a null name.
status_t rename_thread(thread_id thread, const char* name);
// Copies the thread's name into name (B_OS_NAME_LENGTH bytes).
status_t get_thread_name(thread_id thread, char* name);

// --- Semaphores ---------------------------------------------------------------------------
// A semaphore with count ≥ 0 and a name; its id or B_BAD_VALUE / B_NO_MORE_SEMS.
sem_id create_sem(int32 count, const char* name);
// Wakes every waiter with B_BAD_SEM_ID; later calls on the id answer B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// Takes count units. A relative time-out of 0 never waits (B_WOULD_BLOCK when the units are
// not there); an expired one answers B_TIMED_OUT; deletion and unknown ids B_BAD_SEM_ID.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// The free units, minus the units that waiting threads ask for (negative while they wait).
status_t get_sem_count(sem_id sem, int32* count);

// --- Ports --------------------------------------------------------------------------------
// A queue of up to capacity messages (code + bytes); its id or B_BAD_VALUE / B_NO_MORE_PORTS.
port_id create_port(int32 capacity, const char* name);
// Queues a copy of the message, waiting while the port is full.
status_t write_port(port_id port, int32 code, const void* buffer, size_t size);
status_t write_port_etc(port_id port, int32 code, const void* buffer, size_t size, uint32 flags,
                        bigtime_t timeout);
// Takes the next message: stores its code, copies as many bytes as fit and answers that count.
// Waits while the port is empty. Errors as for semaphores, with B_BAD_PORT_ID.
ssize_t read_port(port_id port, int32* code, void* buffer, size_t size);
ssize_t read_port_etc(port_id port, int32* code, void* buffer, size_t size, uint32 flags,
                      bigtime_t timeout);
// Waits for a message and answers its size without taking it.
ssize_t port_buffer_size(port_id port);
ssize_t port_buffer_size_etc(port_id port, uint32 flags, bigtime_t timeout);
// The number of queued messages.
ssize_t port_count(port_id port);
// Wakes every waiter with B_BAD_PORT_ID and drops the queued messages.
status_t delete_port(port_id port);

// --- Add-on images ------------------------------------------------------------------------
enum : int32
{
    B_SYMBOL_TYPE_DATA = 1,
    B_SYMBOL_TYPE_TEXT = 2,
    B_SYMBOL_TYPE_ANY = 5,
};

// Loads a shared library with its symbols kept local; its image id, or B_BAD_VALUE (null),
// B_ENTRY_NOT_FOUND (no such file), B_NOT_AN_EXECUTABLE (not a loadable library).
image_id load_add_on(const char* path);
status_t unload_add_on(image_id image);
// Finds a symbol defined by the image itself (not by the libraries it uses) of the given type;
// B_MISSING_SYMBOL when there is none, B_BAD_IMAGE_ID, B_BAD_VALUE for null pointers.
status_t get_image_symbol(image_id image, const char* name, int32 symbol_type, void** location);
