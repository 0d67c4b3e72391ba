/*
 * Gives a status code as text: the constant's own name for the codes listed, the number in
 * hexadecimal for the rest.
 */
#include "platform/support/SupportDefs.h"

#include <cstdio>

const char* strerror_status(status_t status)
{
    switch (status) {
// The # operator makes a string of the argument, so a code and its text cannot drift apart. Two
// listed constants with the same value would not compile, being duplicate cases.
#define NAME(code)                                                                                 \
    case code:                                                                                     \
        return #code;
        NAME(B_OK)
        NAME(B_ERROR)
        NAME(B_NO_MEMORY)
        NAME(B_IO_ERROR)
        NAME(B_PERMISSION_DENIED)
        NAME(B_BAD_INDEX)
        NAME(B_BAD_TYPE)
        NAME(B_BAD_VALUE)
        NAME(B_MISMATCHED_VALUES)
        NAME(B_NAME_NOT_FOUND)
        NAME(B_NAME_IN_USE)
        NAME(B_TIMED_OUT)
        NAME(B_INTERRUPTED)
        NAME(B_WOULD_BLOCK)
        NAME(B_CANCELED)
        NAME(B_NO_INIT)
        NAME(B_BUSY)
        NAME(B_NOT_ALLOWED)
        NAME(B_BAD_DATA)
        NAME(B_UNSUPPORTED)
        NAME(B_BAD_SEM_ID)
        NAME(B_NO_MORE_SEMS)
        NAME(B_BAD_THREAD_ID)
        NAME(B_NO_MORE_THREADS)
        NAME(B_BAD_THREAD_STATE)
        NAME(B_BAD_PORT_ID)
        NAME(B_NO_MORE_PORTS)
        NAME(B_BAD_IMAGE_ID)
        NAME(B_NOT_AN_EXECUTABLE)
        NAME(B_MISSING_SYMBOL)
        NAME(B_BAD_HANDLER)
        NAME(B_MISMATCHED_TYPE)
        NAME(B_MEDIA_BAD_NODE)
        NAME(B_MEDIA_BAD_FORMAT)
        NAME(B_MEDIA_BAD_SOURCE)
        NAME(B_MEDIA_BAD_DESTINATION)
        NAME(B_MEDIA_ALREADY_CONNECTED)
        NAME(B_MEDIA_NOT_CONNECTED)
        NAME(B_ENTRY_NOT_FOUND)
        NAME(B_FILE_EXISTS)
        NAME(B_NAME_TOO_LONG)
        NAME(B_NOT_A_DIRECTORY)
        NAME(B_IS_A_DIRECTORY)
        NAME(B_DEVICE_FULL)
        NAME(B_READ_ONLY_DEVICE)
        NAME(B_FILE_TOO_LARGE)
        NAME(B_UNSUPPORTED_ATTRIBUTES)
        NAME(B_NOT_A_REGULAR_FILE)
#undef NAME
    }
    // Each thread has its own buffer, but the next unlisted code in the same thread overwrites it,
    // so the text must be copied to outlast another call. The names above are literals and stay
    // valid.
    static thread_local char text[24];
    // Ten characters, zero-padded: 16 gives 0x00000010 and -1 gives 0xffffffff.
    std::snprintf(text, sizeof text, "%#010x", unsigned(status));
    return text;
}
