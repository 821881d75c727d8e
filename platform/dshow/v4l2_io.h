#pragma once
// The seam under the V4L2 capture source: every call it makes to a device. The system's one goes
// through libv4l2 (which converts formats the hardware lacks); tests install a scripted device. All
// device calls follow the system's conventions: -1 and errno on failure.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tvx::dshow {

class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    // Device nodes to look at, in listing order ("/dev/video0", "/dev/video1", ...).
    virtual std::vector<std::string> list_nodes() = 0;
    virtual int open(const std::string& node) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(std::size_t length, int fd, off_t offset) = 0; // MAP_FAILED on failure
    virtual int munmap(void* address, std::size_t length) = 0;
    // 1 when a buffer can be dequeued, 0 on time-out, -1 on error.
    virtual int wait_readable(int fd, int timeout_ms) = 0;
};

// Installs the device seam (null: the system's libv4l2 again).
void set_v4l2_io(std::shared_ptr<V4l2Io> io);
std::shared_ptr<V4l2Io> v4l2_io();

} // namespace tvx::dshow
