/*
 * Holds the process-wide device seam in a mutex-guarded shared pointer that tests can replace. The
 * default seam forwards each call to libv4l2 and the system. v4l2_io creates the default lazily
 * whenever no seam is installed, or after a null one is set. It hands every caller its own shared
 * owner, so a seam that is later replaced stays alive for code still using it.
 */
#include "platform/dshow/v4l2_io.h"

#include <libv4l2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>

namespace tvx::dshow {

namespace {

// The system's devices through libv4l2, which also converts formats the hardware lacks.
class SystemV4l2Io : public V4l2Io {
public:
    std::vector<std::string> list_nodes() override {
        std::vector<std::pair<long, std::string>> found;
        if (DIR* d = opendir("/dev")) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                // Keeps names that begin with "video" and have something after it; a bare "video"
                // would leave strtol nothing to read.
                if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
                char* end = nullptr;
                long n = std::strtol(name.c_str() + 5, &end, 10);
                // Only a suffix made wholly of decimal digits is kept, and sorting by the parsed
                // number puts "/dev/video2" before "/dev/video10".
                if (*end == 0) found.emplace_back(n, "/dev/" + name);
            }
            closedir(d);
        }
        std::sort(found.begin(), found.end());
        std::vector<std::string> nodes;
        for (auto& f : found)
            nodes.push_back(f.second);
        return nodes;
    }
    int open(const std::string& node) override {
        return v4l2_open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    int close(int fd) override { return v4l2_close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        int r;
        // Retried while a signal interrupts the call, so callers never see EINTR from here.
        do
            r = v4l2_ioctl(fd, request, arg);
        while (r < 0 && errno == EINTR);
        return r;
    }
    void* mmap(std::size_t length, int fd, off_t offset) override {
        return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int munmap(void* address, std::size_t length) override { return v4l2_munmap(address, length); }
    int wait_readable(int fd, int timeout_ms) override {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        // An error, hang-up or invalid descriptor is reported as failure with ENODEV even when
        // poll counted the descriptor, so the caller treats the device as gone rather than as
        // readable.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            errno = ENODEV;
            return -1;
        }
        return r;
    }
};

std::mutex io_mutex;
std::shared_ptr<V4l2Io> installed;

} // namespace

void set_v4l2_io(std::shared_ptr<V4l2Io> io) {
    std::lock_guard lock(io_mutex);
    installed = std::move(io);
}

std::shared_ptr<V4l2Io> v4l2_io() {
    std::lock_guard lock(io_mutex);
    // Also reached after set_v4l2_io(nullptr), which is how the system seam comes back.
    if (!installed) installed = std::make_shared<SystemV4l2Io>();
    return installed;
}

} // namespace tvx::dshow
