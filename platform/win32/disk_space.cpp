/*
 * Answers free-space queries either from an installed test source or from statvfs on the native
 * path. One mutex is held across the source's call, so replacing the source cannot race with a
 * query that is using it.
 */
#include "platform/win32/disk_space.h"

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <mutex>

namespace {

std::mutex source_lock;
tvx::win32::free_space_source& installed_source() {
    // Allocated once and never freed, so the source stays usable while other statics are
    // destroyed.
    static auto* source = new tvx::win32::free_space_source;
    return *source;
}

void store(PULARGE_INTEGER to, ULONGLONG value) {
    if (to) to->QuadPart = value;
}

} // namespace

BOOL GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER available, PULARGE_INTEGER total,
                         PULARGE_INTEGER free) {
    const std::string path = directory ? tvx::win32::native_path(directory) : std::string(".");
    {
        std::lock_guard lock(source_lock);
        if (installed_source()) {
            const auto bytes = installed_source()(path);
            if (!bytes) {
                SetLastError(ERROR_NOT_READY);
                return FALSE;
            }
            store(available, *bytes);
            // A source yields a single number, so total and free report the same value as
            // available.
            store(total, *bytes);
            store(free, *bytes);
            return TRUE;
        }
    }
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0) {
        SetLastError(tvx::win32::error_from_errno(errno));
        return FALSE;
    }
    // Block counts times the fragment size give bytes; f_bavail leaves out blocks reserved for the
    // superuser, so available can be below free.
    store(available, ULONGLONG(fs.f_bavail) * fs.f_frsize);
    store(total, ULONGLONG(fs.f_blocks) * fs.f_frsize);
    store(free, ULONGLONG(fs.f_bfree) * fs.f_frsize);
    return TRUE;
}

namespace tvx::win32 {

void set_free_space_source(free_space_source source) {
    std::lock_guard lock(source_lock);
    installed_source() = std::move(source);
}

} // namespace tvx::win32
