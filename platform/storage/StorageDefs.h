#pragma once
// Limits, file open modes and errno translation shared by the storage kit.

#include "platform/support/SupportDefs.h"

#include <fcntl.h>
#include <sys/types.h>

constexpr size_t B_FILE_NAME_LENGTH = 256;  // a leaf name plus its terminating zero
constexpr size_t B_PATH_NAME_LENGTH = 1024; // a whole path plus its terminating zero

// BFile open modes: one access mode, optionally or-ed with the flags below.
enum : uint32
{
    B_READ_ONLY = 0x0000,
    B_WRITE_ONLY = 0x0001,
    B_READ_WRITE = 0x0002,
    B_ACCESS_MODE_MASK = 0x0003,
    B_FAIL_IF_EXISTS = 0x0100, // with B_CREATE_FILE: fail with B_FILE_EXISTS if present
    B_CREATE_FILE = 0x0200,    // create the file if it is missing (mode 0644)
    B_ERASE_FILE = 0x0400,     // truncate to zero length; needs write access
    B_OPEN_AT_END = 0x0800,    // start with the position at the end of the file
};

// The status value for a POSIX errno (ENOENT -> B_ENTRY_NOT_FOUND ...); B_ERROR for unknown ones.
status_t errno_to_status(int error);
