/*
 * Reads and writes text files with CR LF line ends through one 64 KiB buffer. Reading drops the CR
 * of each CR LF pair and stops for good at a Ctrl-Z byte; writing turns each LF into CR LF. The
 * mode fixed at open decides how the buffer is used: pos_ and len_ mark the unread bytes when
 * reading, and len_ counts the bytes waiting to be written otherwise. failed_ stays set after any
 * error, and close flushes, syncs and reports it.
 */
#include "platform/win32/text_file.h"

#include "platform/win32/errors.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace tvx::win32 {
namespace {

constexpr std::size_t buffer_size = 64 * 1024;
constexpr char ctrl_z = 26;

} // namespace

std::unique_ptr<text_file> text_file::open(std::string_view path, mode m) {
    const std::string native = native_path(path);
    int flags = 0;
    switch (m) {
    case mode::read:
        flags |= O_RDONLY;
        break;
    case mode::write:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case mode::write_new:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    const int fd = open_regular(native, flags);
    if (fd < 0) {
        fail_from_errno();
        return nullptr;
    }
    return std::unique_ptr<text_file>(new text_file(fd, m));
}

text_file::text_file(int fd, mode m) : fd_(fd), mode_(m), buffer_(new char[buffer_size]) {}

text_file::~text_file() {
    // The result of a close the owner did not ask for has nobody to go to.
    close();
}

bool text_file::refill() {
    pos_ = len_ = 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.get(), buffer_size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail_from_errno();
            failed_ = true;
            return false;
        }
        len_ = std::size_t(got);
        // A read of 0 bytes, at the end of the file, returns false with len_ at 0.
        return got > 0;
    }
}

std::size_t text_file::read(char* buffer, std::size_t n) {
    return read_text(buffer, n, false);
}

std::size_t text_file::read_line(char* buffer, std::size_t n) {
    return read_text(buffer, n, true);
}

std::size_t text_file::read_text(char* buffer, std::size_t n, bool line) {
    if (fd_ < 0 || mode_ != mode::read) return 0;
    std::size_t done = 0;
    while (done < n && !stopped_) {
        if (pos_ == len_ && !refill()) {
            at_end_ = true;
            break;
        }
        const char c = buffer_[pos_++];
        if (c == ctrl_z) {
            at_end_ = stopped_ = true;
            break;
        }
        // A CR is dropped when an LF follows it, also across a refill.
        if (c == '\r' && (pos_ < len_ || refill()) && buffer_[pos_] == '\n') continue;
        buffer[done++] = c;
        if (line && c == '\n') break;
    }
    return done;
}

bool text_file::flush() {
    std::size_t written = 0;
    while (written < len_) {
        const ssize_t put = ::write(fd_, buffer_.get() + written, len_ - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            fail_from_errno();
            failed_ = true;
            break;
        }
        written += std::size_t(put);
    }
    // len_ is cleared even after a failure, so the unwritten bytes are dropped, and failed_ makes
    // every later write return false.
    len_ = 0;
    return !failed_;
}

bool text_file::write(std::string_view text) {
    if (fd_ < 0 || mode_ == mode::read || failed_) return false;
    for (char c : text) {
        // Room for two bytes is kept before each character, since an LF adds its CR. With 65535
        // bytes buffered, the buffer is flushed first.
        if (len_ + 2 > buffer_size && !flush()) return false;
        if (c == '\n') buffer_[len_++] = '\r';
        buffer_[len_++] = c;
    }
    return true;
}

bool text_file::close() {
    if (fd_ < 0) return false;
    bool ok = !failed_;
    if (mode_ != mode::read) {
        ok = flush() && ok;
        // fsync runs only when everything was written, so the data is on the disk before close
        // reports success.
        if (ok && ::fsync(fd_) != 0) {
            fail_from_errno();
            ok = false;
        }
    }
    if (::close(fd_) != 0 && mode_ != mode::read) {
        fail_from_errno();
        ok = false;
    }
    // A second close, including the one the destructor makes, returns false at once.
    fd_ = -1;
    return ok;
}

} // namespace tvx::win32
