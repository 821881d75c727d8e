/*
 * Opens a folder once and reads the start of files inside it by name, relative to that folder's
 * descriptor. If the constructor fails to open the folder, folder_ stays negative and every
 * read_start fails with EBADF. read_start does one read of at most size bytes and returns the
 * count (0 for an empty file) or -1 with errno set.
 */
#include "platform/win32/folder_reader.h"

#include "platform/win32/codepage.h"
#include "platform/win32/paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tvx::win32 {
namespace {

bool is_ascii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

folder_reader::folder_reader(LPCSTR folder)
    : folder_(::open(native_path(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

folder_reader::~folder_reader() {
    if (folder_ >= 0) ::close(folder_);
}

long folder_reader::read_start(const std::string& name, void* buffer, std::size_t size) const {
    if (folder_ < 0) {
        errno = EBADF;
        return -1;
    }
    // Clip names are digits and an underscore: converting them would be work for nothing.
    const std::string native = is_ascii(name) ? name : cp1251_to_utf8(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::openat(folder_, native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    // The read's errno is restored after close, which may change it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return long(got);
}

} // namespace tvx::win32
