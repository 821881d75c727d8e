/*
 * Implements the Win32 file calls over Linux descriptors. CreateFileA first offers the name to the
 * registered device openers, then opens a regular file and wraps its descriptor in a file_object
 * registered as a handle. ReadFile, WriteFile and the positioning calls look that object up again
 * and work on its descriptor. The path calls convert names with native_path and turn errno into a
 * last error. The opener list is process-wide state behind a mutex.
 */
#include "platform/win32/files.h"

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tvx::win32 {
namespace {

// Owns one descriptor; the destructor closes it unless close() already ran and left fd at -1.
// Access is enforced through can_read and can_write, so a handle opened with access 0 (an O_PATH
// descriptor) refuses both reads and writes.
class file_object : public kernel_object {
public:
    file_object(int descriptor, bool readable, bool writable)
        : fd(descriptor), can_read(readable), can_write(writable) {}
    ~file_object() override {
        if (fd >= 0) ::close(fd);
    }

    BOOL read(void* buffer, DWORD n, DWORD* done) override {
        *done = 0;
        if (!can_read) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        auto* bytes = static_cast<char*>(buffer);
        // Short reads are repeated until n bytes arrive or the end of the file; EINTR is retried.
        // On an error, *done still holds what arrived.
        while (*done < n) {
            ssize_t got = ::read(fd, bytes + *done, n - *done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail_from_errno();
            if (got == 0) break;
            *done += DWORD(got);
        }
        return TRUE;
    }

    BOOL read_at(ULONGLONG offset, void* buffer, DWORD n, DWORD* done) {
        *done = 0;
        if (!can_read) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        auto* bytes = static_cast<char*>(buffer);
        while (*done < n) {
            // Each pread starts at offset + *done, so a partial read continues where it stopped
            // and the descriptor's own position never moves.
            ssize_t got = ::pread(fd, bytes + *done, n - *done, off_t(offset + *done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return fail_from_errno();
            if (got == 0) break;
            *done += DWORD(got);
        }
        return TRUE;
    }

    BOOL write(const void* buffer, DWORD n, DWORD* done) override {
        *done = 0;
        if (!can_write) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        const auto* bytes = static_cast<const char*>(buffer);
        while (*done < n) {
            ssize_t put = ::write(fd, bytes + *done, n - *done);
            if (put < 0 && errno == EINTR) continue;
            // A write that stores nothing for a nonzero request is reported as ENOSPC, which also
            // keeps the loop from spinning forever.
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                return fail_from_errno();
            }
            *done += DWORD(put);
        }
        return TRUE;
    }

    BOOL close() override {
        // fd is cleared first, so the destructor cannot close the descriptor twice even when this
        // close fails. EINTR counts as success because Linux has released the descriptor by then.
        int descriptor = fd;
        fd = -1;
        if (::close(descriptor) != 0 && errno != EINTR) return fail_from_errno();
        return TRUE;
    }

    int fd;
    const bool can_read;
    const bool can_write;
};

struct opener_list {
    std::mutex guard;
    std::vector<device_opener> openers;
};

opener_list& openers() {
    // Allocated once and never deleted, so the list outlives static destructors that might still
    // register or open devices.
    static auto* instance = new opener_list;
    return *instance;
}

std::optional<HANDLE> open_device(const device_open_request& request) {
    // The openers are copied under the lock and called outside it, so an opener may itself
    // register an opener without deadlocking on the non-recursive mutex.
    std::vector<device_opener> copy;
    {
        auto& list = openers();
        std::lock_guard lock(list.guard);
        copy = list.openers;
    }
    for (const auto& opener : copy)
        if (auto handle = opener(request)) return handle;
    return std::nullopt;
}

BOOL fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

bool exists(const std::string& native) {
    struct stat info {};
    return ::lstat(native.c_str(), &info) == 0;
}

// ENOENT means a missing file or a missing folder on the way; Windows tells the two apart.
void fail_open(const std::string& native) {
    // errno is saved first because the stat below overwrites it.
    int error = errno;
    std::size_t cut = native.find_last_of('/');
    // cut > 0 leaves out a name right under "/". For "/a/b/c" with no "/a/b", the parent stat
    // fails and the error is ERROR_PATH_NOT_FOUND. With "/a/b" present, ENOENT maps as a missing
    // file.
    if (error == ENOENT && cut != std::string::npos && cut > 0) {
        struct stat info {};
        if (::stat(native.substr(0, cut).c_str(), &info) != 0) {
            SetLastError(ERROR_PATH_NOT_FOUND);
            return;
        }
    }
    SetLastError(error_from_errno(error));
}

} // namespace

void register_device_opener(device_opener opener) {
    auto& list = openers();
    std::lock_guard lock(list.guard);
    list.openers.push_back(std::move(opener));
}

} // namespace tvx::win32

using namespace tvx::win32;

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flags, HANDLE) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Device openers see the caller's raw name before access, disposition or path conversion are
    // checked.
    if (auto device = open_device({path, access, share, disposition, flags})) return *device;
    if ((access & ~(GENERIC_READ | GENERIC_WRITE)) != 0 ||
        (disposition != OPEN_EXISTING && disposition != CREATE_ALWAYS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string native = native_path(path);
    if (native.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    bool readable = access & GENERIC_READ;
    bool writable = access & GENERIC_WRITE;
    bool create = disposition == CREATE_ALWAYS;

    // With access 0 and OPEN_EXISTING the file is only located (O_PATH). CREATE_ALWAYS with access
    // 0 still needs a writable mode for O_CREAT and O_TRUNC.
    int mode = O_PATH;
    if (readable && writable)
        mode = O_RDWR;
    else if (readable)
        mode = O_RDONLY;
    else if (writable || create)
        mode = O_WRONLY;
    // Existence must be tested before the open, because once O_TRUNC has run nothing tells whether
    // the file was there. lstat counts a dangling symbolic link as existing.
    bool existed = create && exists(native);
    if (create) mode |= O_CREAT | O_TRUNC;

    int fd = open_regular(native, mode);
    if (fd < 0) {
        // A folder or a special file is there, but not as a file.
        if (errno == EISDIR || errno == EINVAL)
            SetLastError(ERROR_ACCESS_DENIED);
        else
            fail_open(native);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = register_handle(std::make_shared<file_object>(fd, readable, writable));
    // The last error is set even on success, so CREATE_ALWAYS can report that it replaced a file.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD n, LPDWORD read, LPOVERLAPPED overlapped) {
    // count starts at 0 and is stored through read on every path, including rejected parameters
    // and unknown handles.
    DWORD count = 0;
    BOOL result = FALSE;
    // Overlapped I/O is refused; a null buffer is allowed only for a zero-byte read.
    if (overlapped || (!buffer && n != 0))
        SetLastError(ERROR_INVALID_PARAMETER);
    else if (auto object = lookup_handle(file))
        result = object->read(buffer, n, &count);
    if (read) *read = count;
    return result;
}

BOOL tvx::win32::read_file_at(HANDLE file, ULONGLONG offset, void* buffer, DWORD n, DWORD* read) {
    DWORD count = 0;
    BOOL result = FALSE;
    // Written as a subtraction so the test itself cannot wrap: with n = 10, any offset above the
    // off_t maximum minus 10 is rejected.
    if ((!buffer && n != 0) || offset > ULONGLONG(std::numeric_limits<off_t>::max()) - n)
        SetLastError(ERROR_INVALID_PARAMETER);
    else if (auto object = lookup_handle<file_object>(file))
        result = object->read_at(offset, buffer, n, &count);
    if (read) *read = count;
    return result;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD n, LPDWORD written, LPOVERLAPPED overlapped) {
    DWORD count = 0;
    BOOL result = FALSE;
    if (overlapped || (!buffer && n != 0))
        SetLastError(ERROR_INVALID_PARAMETER);
    else if (auto object = lookup_handle(file))
        result = object->write(buffer, n, &count);
    if (written) *written = count;
    return result;
}

DWORD GetFileSize(HANDLE file, LPDWORD size_high) {
    auto object = lookup_handle<file_object>(file);
    struct stat info {};
    if (!object || ::fstat(object->fd, &info) != 0) {
        if (object) fail_from_errno();
        return INVALID_FILE_SIZE;
    }
    // A 5 GiB file (0x140000000) yields a high part of 1 and a low part of 0x40000000. A low part
    // equal to INVALID_FILE_SIZE is still valid, and ERROR_SUCCESS tells the caller so.
    auto size = ULONGLONG(info.st_size);
    if (size_high) *size_high = DWORD(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distance_high, DWORD method) {
    auto object = lookup_handle<file_object>(file);
    if (!object) return INVALID_SET_FILE_POINTER;
    int whence = method == FILE_BEGIN     ? SEEK_SET
                 : method == FILE_CURRENT ? SEEK_CUR
                 : method == FILE_END     ? SEEK_END
                                          : -1;
    if (whence < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // With distance_high the two halves form one signed 64-bit distance: a high part of -1 and a
    // low part of 0xFFFFFFFE give -2. Without it, the 32-bit distance is sign-extended.
    LONGLONG move =
        distance_high ? LONGLONG(ULONGLONG(DWORD(*distance_high)) << 32 | DWORD(distance)) : distance;
    off_t position = ::lseek(object->fd, off_t(move), whence);
    if (position < 0) {
        // Because whence is already valid, EINVAL from lseek here means the result would lie
        // before the start.
        SetLastError(errno == EINVAL ? ERROR_NEGATIVE_SEEK : error_from_errno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    // As with GetFileSize, a low part of 0xFFFFFFFF is a real position only when the last error is
    // ERROR_SUCCESS.
    if (distance_high) *distance_high = LONG(ULONGLONG(position) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(ULONGLONG(position));
}

BOOL SetEndOfFile(HANDLE file) {
    auto object = lookup_handle<file_object>(file);
    if (!object) return FALSE;
    // The current position comes from lseek; ftruncate past the end extends the file with zeros.
    off_t position = ::lseek(object->fd, 0, SEEK_CUR);
    if (position < 0 || ::ftruncate(object->fd, position) != 0) return fail_from_errno();
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
    auto object = lookup_handle<file_object>(file);
    if (!object) return FALSE;
    // fdatasync flushes the data and the metadata needed to read it back, not every timestamp.
    if (::fdatasync(object->fd) != 0) return fail_from_errno();
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
    if (!path) return fail(ERROR_INVALID_PARAMETER);
    // The 0777 mode is reduced by the process umask.
    if (::mkdir(native_path(path).c_str(), 0777) != 0) return fail_from_errno();
    return TRUE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
    if (!path) return fail(ERROR_INVALID_PARAMETER);
    std::string native = native_path(path);
    struct stat entry {};
    if (::lstat(native.c_str(), &entry) != 0) return fail_from_errno();
    // rmdir refuses a symbolic link, so a link to a folder is removed with unlink. A link to
    // anything else, or a dangling one, fails with ERROR_DIRECTORY.
    if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        if (::stat(native.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return fail(ERROR_DIRECTORY);
        if (::unlink(native.c_str()) != 0) return fail_from_errno();
        return TRUE;
    }
    if (::rmdir(native.c_str()) != 0) return fail_from_errno();
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (!path) return fail(ERROR_INVALID_PARAMETER);
    if (::unlink(native_path(path).c_str()) != 0) return fail_from_errno();
    return TRUE;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR new_name) {
    if (!existing || !new_name) return fail(ERROR_INVALID_PARAMETER);
    std::string from = native_path(existing);
    std::string to = native_path(new_name);
    // RENAME_NOREPLACE checks and renames in one step. EINVAL or ENOSYS means the file system or
    // kernel lacks it, and the fallback below leaves a gap in which a newly created target would
    // be replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRUE;
    if (errno != EINVAL && errno != ENOSYS) return fail_from_errno();
    // A file system without the no-replace rename: test, then rename.
    if (exists(to)) return fail(ERROR_ALREADY_EXISTS);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail_from_errno();
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR new_name, DWORD flags) {
    if (flags == 0) return MoveFileA(existing, new_name);
    if (flags != MOVEFILE_REPLACE_EXISTING || !existing || !new_name) return fail(ERROR_INVALID_PARAMETER);
    if (::rename(native_path(existing).c_str(), native_path(new_name).c_str()) != 0) return fail_from_errno();
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    std::vector<char> native(PATH_MAX);
    // The buffer doubles on ERANGE until the whole path fits.
    while (!::getcwd(native.data(), native.size())) {
        if (errno != ERANGE) {
            fail_from_errno();
            return 0;
        }
        native.resize(native.size() * 2);
    }
    auto name = program_path(native.data());
    if (!name) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // A 4-byte name needs size 5. Size 4, or a null buffer, returns 5; size 5 copies the name and
    // terminator and returns 4.
    if (!buffer || size <= name->size()) return DWORD(name->size() + 1);
    std::memcpy(buffer, name->c_str(), name->size() + 1);
    return DWORD(name->size());
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    if (!path) return fail(ERROR_INVALID_PARAMETER);
    if (::chdir(native_path(path).c_str()) != 0) return fail_from_errno();
    return TRUE;
}

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat info {};
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string native = native_path(path);
    // stat follows symbolic links, so a dangling link counts as missing.
    if (::stat(native.c_str(), &info) != 0) {
        fail_from_errno();
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // access() checks the process's real IDs; a folder's writability is never reported.
    return ::access(native.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}
