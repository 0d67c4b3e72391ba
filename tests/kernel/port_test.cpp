/*
 * Checks that a port is a bounded queue of messages, each with a code and a size. Messages are
 * written, counted and read back in order, and the timed calls are tried on a full and on an empty
 * queue. Other tests cover reads into a buffer that is too small, and the errors a deleted port's
 * id gives from then on. Each test makes its own port and deletes it.
 */
#include "platform/kernel/OS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(Port, DeliversMessagesInOrderWithTheirCodes)
{
    const port_id port = create_port(4, "in order");
    ASSERT_GT(port, 0);
    // The sizes count the closing zero, 6 for "alpha", so the bytes read back can be compared as a
    // string.
    EXPECT_EQ(write_port(port, 101, "alpha", 6), B_OK);
    // A null buffer is fine when the size is 0, and the empty message still takes a place in the
    // queue.
    EXPECT_EQ(write_port(port, 102, nullptr, 0), B_OK);
    EXPECT_EQ(write_port(port, 103, "gamma-ray", 10), B_OK);
    EXPECT_EQ(port_count(port), 3);
    // Gives the size of the oldest message and leaves it in the queue.
    EXPECT_EQ(port_buffer_size(port), 6);

    struct Expected
    {
        int32 code;
        const char* text;
        size_t size;
    };
    for (const Expected& e :
         {Expected{101, "alpha", 6}, Expected{102, "", 0}, Expected{103, "gamma-ray", 10}}) {
        // Zeroed for each message, so the empty one compares equal to "".
        char buffer[32] = {};
        int32 code = 0;
        EXPECT_EQ(read_port(port, &code, buffer, sizeof buffer), ssize_t(e.size));
        EXPECT_EQ(code, e.code);
        EXPECT_STREQ(buffer, e.text);
    }
    EXPECT_EQ(port_count(port), 0);
    EXPECT_EQ(delete_port(port), B_OK);
}

TEST(Port, FillsUpAndTimesOut)
{
    const port_id port = create_port(2, "small");
    ASSERT_GT(port, 0);
    const int32 value = 7;
    ASSERT_EQ(write_port(port, 1, &value, sizeof value), B_OK);
    ASSERT_EQ(write_port_etc(port, 2, &value, sizeof value, B_RELATIVE_TIMEOUT, 0), B_OK);
    // A full queue with a time-out of 0 gives B_WOULD_BLOCK; a wait that really ran out, as below,
    // gives B_TIMED_OUT.
    EXPECT_EQ(write_port_etc(port, 3, &value, sizeof value, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    bigtime_t start = system_time();
    EXPECT_EQ(write_port_etc(port, 3, &value, sizeof value, B_RELATIVE_TIMEOUT, 3000), B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 3000);
    // Neither failed write left a message behind.
    EXPECT_EQ(port_count(port), 2);

    int32 code = 0;
    int32 read = 0;
    // The result is the number of bytes copied, here the 4 of an int32.
    EXPECT_EQ(read_port_etc(port, &code, &read, sizeof read, B_RELATIVE_TIMEOUT, 0), 4);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(read, 7);
    EXPECT_EQ(read_port(port, &code, &read, sizeof read), 4);
    EXPECT_EQ(code, 2);

    EXPECT_EQ(read_port_etc(port, &code, &read, sizeof read, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    start = system_time();
    EXPECT_EQ(read_port_etc(port, &code, &read, sizeof read, B_RELATIVE_TIMEOUT, 3000),
              B_TIMED_OUT);
    EXPECT_GE(system_time() - start, 3000);
    EXPECT_EQ(port_buffer_size_etc(port, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    EXPECT_EQ(port_buffer_size_etc(port, B_RELATIVE_TIMEOUT, 2000), B_TIMED_OUT);
    EXPECT_EQ(delete_port(port), B_OK);
}

TEST(Port, ATooSmallBufferGetsTheFirstBytes)
{
    const port_id port = create_port(1, "truncating");
    ASSERT_GT(port, 0);
    const std::string text = "0123456789";
    ASSERT_EQ(write_port(port, 5, text.data(), text.size()), B_OK);
    EXPECT_EQ(port_buffer_size(port), 10);
    // The fourth byte is a marker: a read of 3 must leave its 'x' alone.
    char small[4] = {'x', 'x', 'x', 'x'};
    int32 code = 0;
    EXPECT_EQ(read_port(port, &code, small, 3), 3);
    EXPECT_EQ(std::string(small, 4), "012x");
    EXPECT_EQ(code, 5);
    // The rest of the message is gone, not left for the next read.
    EXPECT_EQ(port_count(port), 0);

    ASSERT_EQ(write_port(port, 6, text.data(), text.size()), B_OK);
    // Without any buffer, the read still delivers the code and removes the 10-byte message.
    EXPECT_EQ(read_port(port, &code, nullptr, 0), 0);
    EXPECT_EQ(code, 6);
    EXPECT_EQ(delete_port(port), B_OK);
}

TEST(Port, DeletionDropsMessagesAndTheIdStaysDead)
{
    const port_id port = create_port(3, "doomed");
    ASSERT_GT(port, 0);
    ASSERT_EQ(write_port(port, 1, "x", 1), B_OK);
    // An unread message does not keep the port from being deleted.
    ASSERT_EQ(delete_port(port), B_OK);
    int32 code;
    char byte;
    // The dead id is reported rather than B_WOULD_BLOCK, which an empty port would give.
    EXPECT_EQ(read_port_etc(port, &code, &byte, 1, B_RELATIVE_TIMEOUT, 0), B_BAD_PORT_ID);
    EXPECT_EQ(write_port(port, 1, "x", 1), B_BAD_PORT_ID);
    EXPECT_EQ(port_count(port), B_BAD_PORT_ID);
    EXPECT_EQ(port_buffer_size(port), B_BAD_PORT_ID);
    EXPECT_EQ(delete_port(port), B_BAD_PORT_ID);

    const port_id next = create_port(1, "next");
    // Ids grow, so an old id cannot come to mean the new port.
    EXPECT_GT(next, port);
    EXPECT_EQ(delete_port(next), B_OK);
}
