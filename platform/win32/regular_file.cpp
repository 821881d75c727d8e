/*
 * Opens, reads and replaces small regular files with POSIX calls, and clears temporary files left
 * behind by dead processes. read_file_start and replace_file open their files through
 * open_regular, which refuses anything but a regular file. replace_file writes a side file,
 * flushes it, renames it over the target and flushes the folder. It reads disk_flush once, so a
 * whole replace follows one setting. partial_name and remove_stale_partials share one naming
 * scheme: prefix, process id, dash, tag and suffix.
 */
#include "platform/win32/regular_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tvx::win32 {
namespace {

std::atomic<bool> disk_flush{true};

// Closes a descriptor and keeps the errno of the failure that came before.
void close_keeping_errno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

bool write_all(int fd, const void* bytes, std::size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t put = ::write(fd, p, size);
        // EINTR retries. A write of zero bytes is reported as ENOSPC, so the caller always has a
        // reason in errno.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        p += put;
        size -= std::size_t(put);
    }
    return true;
}

} // namespace

bool flush_folder_of(const std::string& native) {
    const std::size_t cut = native.find_last_of('/');
    // Example: "/a/b" gives "/a", "/b" gives "/" and "b" gives ".".
    const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : native.substr(0, cut);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool flushed = ::fsync(fd) == 0;
    close_keeping_errno(fd);
    return flushed;
}

int open_regular(const std::string& native, int flags, unsigned mode) {
    // Non-blocking while opening, so that a FIFO cannot hang the caller before it is refused.
    const int fd = ::open(native.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, mode);
    if (fd < 0) {
        // A FIFO without a reader, or a device node without its device, refuses a non-blocking open.
        if (errno == ENXIO) errno = EINVAL;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // F_SETFL takes only the status flags (O_APPEND and the like) and clears O_NONBLOCK with the rest.
    if ((flags & O_PATH) == 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close_keeping_errno(fd);
        return -1;
    }
    return fd;
}

long read_file_start(const std::string& native, void* buffer, std::size_t size) {
    const int fd = open_regular(native, O_RDONLY);
    if (fd < 0) return -1;
    auto* p = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, p + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close_keeping_errno(fd);
            return -1;
        }
        // End of file before size bytes ends the loop, so a short file gives a short count rather
        // than an error.
        if (got == 0) break;
        done += std::size_t(got);
    }
    ::close(fd);
    return long(done);
}

bool replace_file(const std::string& native, const void* bytes, std::size_t size) {
    const std::string side = native + ".new";
    const int fd = open_regular(side, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0) return false;
    const bool flush = disk_flush.load();
    // fsync runs only after the whole write succeeded and only while flushing is on, so the side
    // file's bytes reach the disk before it can replace the target.
    bool written = write_all(fd, bytes, size) && (!flush || ::fsync(fd) == 0);
    if (written) {
        // The result of close is checked, since a close can report a write that failed late.
        written = ::close(fd) == 0;
    } else {
        close_keeping_errno(fd);
    }
    // When any step up to the rename fails, the side file is removed and errno is kept from the
    // failing step, so the target is left untouched.
    if (!written || std::rename(side.c_str(), native.c_str()) != 0) {
        const int error = errno;
        ::unlink(side.c_str());
        errno = error;
        return false;
    }
    // After the rename the target already holds the new bytes; a false return here only says the
    // folder flush failed.
    return !flush || flush_folder_of(native);
}

std::string partial_name(const std::string& prefix, const std::string& tag, const std::string& suffix) {
    return prefix + std::to_string(::getpid()) + "-" + tag + suffix;
}

void remove_stale_partials(const std::string& folder, const std::string& prefix, const std::string& suffix) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        const std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        const std::size_t dash = rest.find('-');
        // Example: with prefix "t-" and suffix ".tmp", the name "t-4021-cfg.tmp" gives rest
        // "4021-cfg" and pid 4021. An empty pid part, or no dash at all, skips the name.
        if (dash == 0 || dash == std::string_view::npos) continue;
        long long pid = 0;
        bool digits = true;
        for (char c : rest.substr(0, dash)) {
            digits = digits && c >= '0' && c <= '9' && pid < (1LL << 31);
            pid = pid * 10 + (c - '0');
        }
        if (!digits || pid <= 0 || pid >= (1LL << 31)) continue;
        // A process that runs, or that this one may not signal, may still be writing its file.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

void set_disk_flush(bool flush) {
    disk_flush = flush;
}

} // namespace tvx::win32
