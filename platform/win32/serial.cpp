/*
 * Implements the Win32 serial-port calls on top of a POSIX terminal device. open_serial is
 * registered as a device opener during static initialisation. It opens the mapped device
 * non-blocking, locks it for exclusive use and wraps it in a serial_port held in the handle table.
 * The Comm functions find the port with port_of and forward to it. The port keeps the last DCB and
 * COMMTIMEOUTS under its mutex, while the termios settings and modem lines live in the device.
 * Reads and writes both use poll_timeout to turn a deadline into a poll wait.
 */
#include "platform/win32/serial.h"

#include "platform/win32/comm_io.h"
#include "platform/win32/comports.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace tvx::win32 {

namespace {

struct baud_entry {
    DWORD rate;
    speed_t speed;
};

// These are the only rates SetCommState accepts; a rate between them, such as 14400, is refused.
constexpr baud_entry bauds[] = {
    {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

int poll_timeout(comm_deadline deadline) {
    if (!deadline) return -1;
    // The wait is rounded up, so 0.3 ms left waits 1 ms instead of returning at once. No deadline
    // gives -1, which poll takes as waiting without end, and a deadline already passed gives 0, a
    // poll that only checks.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - comm_clock::now()).count();
    return left <= 0 ? 0 : int(left);
}

// Modem-line calls on a device that has no modem lines.
bool no_modem_lines(int error) {
    return error == ENOTTY || error == EINVAL;
}

class serial_port : public kernel_object {
public:
    explicit serial_port(int fd) : fd_(fd) {
        std::memset(&dcb_, 0, sizeof dcb_);
        dcb_.DCBlength = sizeof dcb_;
        dcb_.fBinary = 1;
        dcb_.fDtrControl = DTR_CONTROL_ENABLE;
        dcb_.fRtsControl = RTS_CONTROL_ENABLE;
        termios t{};
        // The device's current output speed becomes the reported BaudRate when the table lists it,
        // and 9600 otherwise. The speed itself is left as it was.
        tcgetattr(fd_, &t);
        const speed_t speed = cfgetospeed(&t);
        dcb_.BaudRate = 9600;
        for (const baud_entry& b : bauds)
            if (b.speed == speed) dcb_.BaudRate = b.rate;
        cfmakeraw(&t);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag &= ~(CRTSCTS | CSTOPB | PARENB);
        // With VMIN and VTIME at 0, a read returns at once with whatever is there, so all waiting
        // happens in poll under the caller's deadline.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd_, TCSANOW, &t);
        dcb_.ByteSize = 8;
        dcb_.Parity = NOPARITY;
        dcb_.StopBits = ONESTOPBIT;
        set_line_bit(TIOCM_DTR, true);
        set_line_bit(TIOCM_RTS, true);
    }
    ~serial_port() override { release(); }

    // timed_read applies the COMMTIMEOUTS rules and calls read_some for each wait. The count is
    // stored even on failure, so the caller also sees bytes that arrived before the failure.
    BOOL read(void* buffer, DWORD n, DWORD* done) override {
        const comm_result r =
            timed_read(timeouts(), static_cast<BYTE*>(buffer), n,
                       [this](BYTE* b, DWORD k, comm_deadline d) { return read_some(b, k, d); });
        if (done) *done = r.count;
        if (r.failed) {
            SetLastError(ERROR_GEN_FAILURE);
            return FALSE;
        }
        return TRUE;
    }

    BOOL write(const void* buffer, DWORD n, DWORD* done) override {
        // One deadline covers the whole write. When poll times out the loop stops, and the call
        // still succeeds with the count sent so far.
        const comm_deadline deadline = write_deadline(timeouts(), n);
        const BYTE* bytes = static_cast<const BYTE*>(buffer);
        DWORD sent = 0;
        while (sent < n) {
            const ssize_t k = ::write(fd_, bytes + sent, n - sent);
            if (k > 0) {
                sent += DWORD(k);
                continue;
            }
            // EAGAIN, a full output buffer, and EINTR both wait in poll for room instead of
            // failing.
            if (k < 0 && errno != EAGAIN && errno != EINTR) {
                if (done) *done = sent;
                return fail_from_errno();
            }
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, poll_timeout(deadline)) == 0) break;
        }
        if (done) *done = sent;
        return TRUE;
    }

    BOOL close() override { return release() ? TRUE : fail_from_errno(); }

    DCB state() {
        std::lock_guard guard(lock_);
        return dcb_;
    }

    BOOL set_state(const DCB& dcb) {
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return fail_from_errno();
        const baud_entry* baud = nullptr;
        for (const baud_entry& b : bauds)
            if (b.rate == dcb.BaudRate) baud = &b;
        static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
        // Every value is checked before the termios settings or modem lines are touched, so a
        // refused DCB changes nothing.
        if (!baud || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
            dcb.StopBits > TWOSTOPBITS) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        cfsetispeed(&t, baud->speed);
        cfsetospeed(&t, baud->speed);
        t.c_cflag =
            (t.c_cflag & ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS)) | sizes[dcb.ByteSize - 5];
        switch (dcb.Parity) {
        case ODDPARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            t.c_cflag |= PARENB | PARODD | CMSPAR;
            break;
        case SPACEPARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
        }
        if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
        if (dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) t.c_cflag |= CRTSCTS;
        if (tcsetattr(fd_, TCSANOW, &t) != 0) return fail_from_errno();
        // Only DTR_CONTROL_DISABLE and RTS_CONTROL_DISABLE drop a line; every other mode leaves it
        // raised. dcb_ is stored last, so state() reports a DCB only after tcsetattr took it.
        set_line_bit(TIOCM_DTR, dcb.fDtrControl != DTR_CONTROL_DISABLE);
        set_line_bit(TIOCM_RTS, dcb.fRtsControl != RTS_CONTROL_DISABLE);
        std::lock_guard guard(lock_);
        dcb_ = dcb;
        return TRUE;
    }

    COMMTIMEOUTS timeouts() {
        std::lock_guard guard(lock_);
        return timeouts_;
    }

    void set_timeouts(const COMMTIMEOUTS& t) {
        std::lock_guard guard(lock_);
        timeouts_ = t;
    }

    BOOL escape(DWORD function) {
        switch (function) {
        case SETDTR:
        case CLRDTR:
            return set_line_bit(TIOCM_DTR, function == SETDTR) ? TRUE : fail_from_errno();
        case SETRTS:
        case CLRRTS:
            return set_line_bit(TIOCM_RTS, function == SETRTS) ? TRUE : fail_from_errno();
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
    }

    BOOL purge(DWORD flags) {
        const bool input = flags & (PURGE_RXCLEAR | PURGE_RXABORT);
        const bool output = flags & (PURGE_TXCLEAR | PURGE_TXABORT);
        // Flags with neither a receive bit nor a transmit bit succeed without touching the device.
        if (!input && !output) return TRUE;
        return tcflush(fd_, input && output ? TCIOFLUSH
                            : input         ? TCIFLUSH
                                            : TCOFLUSH) == 0
                   ? TRUE
                   : fail_from_errno();
    }

    BOOL modem_status(DWORD* status) {
        int bits = 0;
        if (ioctl(fd_, TIOCMGET, &bits) != 0) {
            if (!no_modem_lines(errno)) return fail_from_errno();
            bits = 0;
        }
        *status = (bits & TIOCM_CTS ? MS_CTS_ON : 0) | (bits & TIOCM_DSR ? MS_DSR_ON : 0) |
                  (bits & TIOCM_RI ? MS_RING_ON : 0) | (bits & TIOCM_CD ? MS_RLSD_ON : 0);
        return TRUE;
    }

private:
    long read_some(BYTE* buffer, DWORD n, comm_deadline deadline) {
        // Without data the port reads 0 bytes (or EAGAIN); a hang-up shows in poll, and a read that
        // then still gives nothing means the device has gone.
        bool hung_up = false;
        for (;;) {
            const ssize_t k = ::read(fd_, buffer, n);
            if (k > 0) return long(k);
            if (k < 0 && errno != EAGAIN && errno != EINTR) return -1;
            // hung_up is set only after a poll, so one more read follows it, and bytes still
            // buffered at the hang-up are returned before the -1.
            if (hung_up) return -1;
            pollfd p{fd_, POLLIN, 0};
            const int ready = poll(&p, 1, poll_timeout(deadline));
            // 0 tells timed_read that the deadline passed with nothing read.
            if (ready == 0) return 0;
            hung_up = ready > 0 && (p.revents & (POLLHUP | POLLERR));
        }
    }

    bool set_line_bit(int bit, bool on) {
        if (ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
        return no_modem_lines(errno);
    }

    bool release() {
        if (fd_ < 0) return true;
        const int fd = fd_;
        fd_ = -1;
        // fd_ is cleared before the close, so the destructor running after close() does not close
        // the descriptor again. An EINTR from close counts as closed.
        return ::close(fd) == 0 || errno == EINTR;
    }

    int fd_;
    std::mutex lock_;
    DCB dcb_;
    COMMTIMEOUTS timeouts_{};
};

std::optional<HANDLE> open_serial(const device_open_request& request) {
    const std::string path = com_port_path(request.name);
    // An empty path means the name maps to no COM port. That gives nullopt rather than
    // INVALID_HANDLE_VALUE, and no last error is set here.
    if (path.empty()) return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT and ENXIO both mean no device is there, so both become ERROR_FILE_NOT_FOUND.
        SetLastError(errno == ENOENT || errno == ENXIO ? ERROR_FILE_NOT_FOUND : error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    // Exclusive like a Windows port: the lock covers this process and others, TIOCEXCL keeps out
    // openers that do not take the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return register_handle(std::make_shared<serial_port>(fd));
}

const bool registered = [] {
    register_device_opener(open_serial);
    return true;
}();

std::shared_ptr<serial_port> port_of(HANDLE handle) {
    return lookup_handle<serial_port>(handle);
}

} // namespace

} // namespace tvx::win32

using tvx::win32::port_of;

BOOL GetCommState(HANDLE port, LPDCB dcb) {
    auto p = port_of(port);
    // A handle that is not a serial port, or a null pointer, fails without this code setting a
    // last error.
    if (!p || !dcb) return FALSE;
    *dcb = p->state();
    return TRUE;
}

BOOL SetCommState(HANDLE port, LPDCB dcb) {
    auto p = port_of(port);
    return p && dcb ? p->set_state(*dcb) : FALSE;
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    auto p = port_of(port);
    if (!p || !timeouts) return FALSE;
    *timeouts = p->timeouts();
    return TRUE;
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts) {
    auto p = port_of(port);
    if (!p || !timeouts) return FALSE;
    p->set_timeouts(*timeouts);
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    auto p = port_of(port);
    return p ? p->escape(function) : FALSE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
    auto p = port_of(port);
    return p ? p->purge(flags) : FALSE;
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD status) {
    auto p = port_of(port);
    return p && status ? p->modem_status(status) : FALSE;
}
