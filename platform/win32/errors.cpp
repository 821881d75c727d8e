/*
 * Keeps one last-error value per thread and maps POSIX errno values onto Windows error codes.
 * fail_from_errno must be called right after the failing call, before anything else can change
 * errno.
 */
#include "platform/win32/errors.h"

#include <cerrno>

namespace {
// Being thread_local, a failure on one thread never overwrites another thread's error; each thread
// starts at ERROR_SUCCESS.
thread_local DWORD last_error = ERROR_SUCCESS;
}

DWORD GetLastError() {
    return last_error;
}

void SetLastError(DWORD code) {
    last_error = code;
}

namespace tvx::win32 {

DWORD error_from_errno(int error) {
    switch (error) {
    // An errno of zero maps to success, so fail_from_errno with errno unset returns FALSE while
    // leaving ERROR_SUCCESS.
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOTSUP:
        return ERROR_NOT_SUPPORTED;
    default:
        // Every unlisted errno value, including unknown ones, lands here.
        return ERROR_GEN_FAILURE;
    }
}

BOOL fail_from_errno() {
    SetLastError(error_from_errno(errno));
    return FALSE;
}

} // namespace tvx::win32
