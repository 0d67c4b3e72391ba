/*
 * Translates POSIX errno values into the kit's status codes by walking a constant table of pairs.
 */
#include "platform/storage/StorageDefs.h"

#include <cerrno>

status_t errno_to_status(int error)
{
    struct Mapping
    {
        int error;
        status_t status;
    };
    static constexpr Mapping kMappings[] = {
        {0, B_OK},
        {ENOMEM, B_NO_MEMORY},
        {EIO, B_IO_ERROR},
        {EACCES, B_PERMISSION_DENIED},
        {EPERM, B_PERMISSION_DENIED},
        {EINVAL, B_BAD_VALUE},
        {EFAULT, B_BAD_ADDRESS},
        {ETIMEDOUT, B_TIMED_OUT},
        {EINTR, B_INTERRUPTED},
        {EAGAIN, B_WOULD_BLOCK},
        {EBUSY, B_BUSY},
        {EBADF, B_FILE_ERROR},
        {EEXIST, B_FILE_EXISTS},
        {ENOENT, B_ENTRY_NOT_FOUND},
        {ENODATA, B_ENTRY_NOT_FOUND}, // a missing extended attribute
        {ENAMETOOLONG, B_NAME_TOO_LONG},
        {ENOTDIR, B_NOT_A_DIRECTORY},
        {ENOTEMPTY, B_DIRECTORY_NOT_EMPTY},
        {ENOSPC, B_DEVICE_FULL},
        {EDQUOT, B_DEVICE_FULL},
        {EROFS, B_READ_ONLY_DEVICE},
        {EISDIR, B_IS_A_DIRECTORY},
        {EMFILE, B_NO_MORE_FDS},
        {ENFILE, B_NO_MORE_FDS},
        {ELOOP, B_LINK_LIMIT},
        {EPIPE, B_BUSTED_PIPE},
        {EOPNOTSUPP, B_UNSUPPORTED},
        {ENOTSUP, B_UNSUPPORTED},
        {EXDEV, B_NOT_ALLOWED},
        {EFBIG, B_FILE_TOO_LARGE},
    };
    // The first match wins, so a later row for the same number has no effect. On Linux EOPNOTSUPP
    // and ENOTSUP are one number: a switch would reject them as duplicate cases, the table accepts
    // both.
    for (const Mapping& m : kMappings) {
        if (m.error == error)
            return m.status;
    }
    // An errno without a row, such as ESPIPE, ends here, and the caller no longer learns which
    // number it was.
    return B_ERROR;
}
