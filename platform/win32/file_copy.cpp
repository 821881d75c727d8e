#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tvx::win32::fail_from_errno;

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// Closes a descriptor when the copy leaves, on every path.
class descriptor {
public:
    explicit descriptor(int fd) : fd_(fd) {}
    ~descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    descriptor(const descriptor&) = delete;
    descriptor& operator=(const descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on some file systems) is seen.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool copy_bytes(int from, int to) {
    for (;;) {
        ssize_t moved = ::copy_file_range(from, nullptr, to, nullptr, 1 << 20, 0);
        if (moved == 0) return true;
        if (moved > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
        break; // file systems that cannot: plain reads and writes from where it stopped
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(to, buffer + done, std::size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

bool exists_as_entry(const std::string& path) {
    struct stat entry {};
    return ::lstat(path.c_str(), &entry) == 0;
}

bool rename_into_place(const std::string& from, const std::string& to, bool fail_if_exists) {
    if (!fail_if_exists) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

} // namespace

BOOL CopyFileA(LPCSTR existing, LPCSTR new_name, BOOL fail_if_exists) {
    if (!existing || !new_name) return fail(ERROR_INVALID_PARAMETER);
    const std::string from = tvx::win32::native_path(existing);
    const std::string to = tvx::win32::native_path(new_name);

    // Only a regular file is read, never through a symbolic link (a copy could carry any file the
    // program can read), and never a FIFO or a device that would keep the caller waiting.
    descriptor source(tvx::win32::open_regular(from, O_RDONLY | O_NOFOLLOW));
    if (source.get() < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == EINVAL) return fail(ERROR_ACCESS_DENIED);
        return fail_from_errno();
    }
    struct stat info {};
    if (::fstat(source.get(), &info) != 0) return fail_from_errno();
    if (fail_if_exists && exists_as_entry(to)) return fail(ERROR_FILE_EXISTS);

    std::string temporary = to + ".~XXXXXX";
    descriptor target(::mkostemp(temporary.data(), O_CLOEXEC));
    if (target.get() < 0) return errno == ENOENT ? fail(ERROR_PATH_NOT_FOUND) : fail_from_errno();

    const timespec times[2] = {{0, UTIME_NOW}, info.st_mtim};
    bool copied = copy_bytes(source.get(), target.get()) &&
                  ::fchmod(target.get(), info.st_mode & 0777) == 0 && ::futimens(target.get(), times) == 0;
    copied = target.close() && copied;
    if (copied && rename_into_place(temporary, to, fail_if_exists)) return TRUE;

    int error = errno;
    ::unlink(temporary.c_str());
    if (fail_if_exists && error == EEXIST) return fail(ERROR_FILE_EXISTS);
    SetLastError(tvx::win32::error_from_errno(error));
    return FALSE;
}
