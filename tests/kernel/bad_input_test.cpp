/*
 * Calls the kernel's semaphore, port, thread and image functions with ids and arguments they must
 * refuse, and checks the exact error each gives. The first test runs one list of calls over
 * several ids that name nothing. The second makes a real semaphore and port, passes null pointers
 * or bad sizes, and checks that the port's queue is as it was before.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

// Ids that were never handed out, or are of the wrong kind, get an error and never a crash.
TEST(BadInput, UnknownIdsAnswerTheirKindsError)
{
    for (int32 id : {-1, 0, 987654321, INT32_MAX, INT32_MIN}) {
        SCOPED_TRACE(id);
        // The output variables and buffers are all valid, so only the id can be the reason for an
        // error.
        int32 count = 0;
        int32 code = 0;
        char buffer[4];
        void* symbol = nullptr;
        status_t exit_value = 0;
        char name[B_OS_NAME_LENGTH];
        EXPECT_EQ(acquire_sem(id), B_BAD_SEM_ID);
        EXPECT_EQ(acquire_sem_etc(id, 1, B_RELATIVE_TIMEOUT, 1000), B_BAD_SEM_ID);
        EXPECT_EQ(release_sem(id), B_BAD_SEM_ID);
        EXPECT_EQ(get_sem_count(id, &count), B_BAD_SEM_ID);
        EXPECT_EQ(delete_sem(id), B_BAD_SEM_ID);
        EXPECT_EQ(write_port(id, 1, buffer, 1), B_BAD_PORT_ID);
        EXPECT_EQ(read_port(id, &code, buffer, sizeof buffer), B_BAD_PORT_ID);
        EXPECT_EQ(port_buffer_size(id), B_BAD_PORT_ID);
        EXPECT_EQ(port_count(id), B_BAD_PORT_ID);
        EXPECT_EQ(delete_port(id), B_BAD_PORT_ID);
        EXPECT_EQ(resume_thread(id), B_BAD_THREAD_ID);
        EXPECT_EQ(wait_for_thread(id, &exit_value), B_BAD_THREAD_ID);
        EXPECT_EQ(send_signal(id, 12), B_BAD_THREAD_ID);
        EXPECT_EQ(rename_thread(id, "x"), B_BAD_THREAD_ID);
        EXPECT_EQ(get_thread_name(id, name), B_BAD_THREAD_ID);
        EXPECT_EQ(unload_add_on(id), B_BAD_IMAGE_ID);
        EXPECT_EQ(get_image_symbol(id, "main", B_SYMBOL_TYPE_TEXT, &symbol), B_BAD_IMAGE_ID);
    }
}

TEST(BadInput, NullPointersAndBadSizesAreRejected)
{
    EXPECT_EQ(spawn_thread(nullptr, "no entry", B_NORMAL_PRIORITY, nullptr), B_BAD_VALUE);
    EXPECT_EQ(create_port(0, "no room"), B_BAD_VALUE);
    EXPECT_EQ(create_port(-5, "no room"), B_BAD_VALUE);
    EXPECT_EQ(find_thread("no thread has this name"), B_NAME_NOT_FOUND);

    // A null name is allowed here and for the port below; only the later null arguments are
    // errors.
    const sem_id sem = create_sem(1, nullptr);
    ASSERT_GT(sem, 0);
    EXPECT_EQ(get_sem_count(sem, nullptr), B_BAD_VALUE);
    EXPECT_EQ(delete_sem(sem), B_OK);

    const port_id port = create_port(2, nullptr);
    ASSERT_GT(port, 0);
    int32 code = 0;
    char buffer[4];
    EXPECT_EQ(write_port(port, 1, nullptr, 4), B_BAD_VALUE);
    // The refused write must not have queued an empty or partial message.
    EXPECT_EQ(port_count(port), 0);
    // Puts a message in the queue, so that the two reads below have something to take and fail
    // only because of their null pointers. The 4 bytes include the closing zero of "abc".
    ASSERT_EQ(write_port(port, 1, "abc", 4), B_OK);
    EXPECT_EQ(read_port(port, nullptr, buffer, sizeof buffer), B_BAD_VALUE);
    EXPECT_EQ(read_port(port, &code, nullptr, 4), B_BAD_VALUE);
    // The rejected reads left the message in place.
    EXPECT_EQ(port_count(port), 1);
    EXPECT_EQ(delete_port(port), B_OK);

    // With a null name, find_thread() gives the calling thread's own id.
    const thread_id self = find_thread(nullptr);
    EXPECT_EQ(rename_thread(self, nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_thread_name(self, nullptr), B_BAD_VALUE);
    EXPECT_EQ(get_image_symbol(1, nullptr, B_SYMBOL_TYPE_TEXT, nullptr), B_BAD_VALUE);
    // Waiting for oneself would never end.
    EXPECT_EQ(wait_for_thread(self, nullptr), B_BAD_THREAD_STATE);
}
