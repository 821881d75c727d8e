#include "platform/vfw/riff_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/vfw/avifile.h"
#include "platform/win32/regular_file.h"

namespace tvx::vfw {

std::unique_ptr<riff_file> riff_file::open(const std::string& path, HRESULT& error) {
    // A FIFO or device under the clip's name must not hang the caller.
    int fd = tvx::win32::open_regular(path, O_RDONLY);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        error = AVIERR_FILEOPEN;
        return nullptr;
    }
    error = AVIERR_OK;
    return std::unique_ptr<riff_file>(new riff_file(fd, std::uint64_t(st.st_size)));
}

riff_file::~riff_file() {
    ::close(fd);
}

bool riff_file::read(std::uint64_t offset, void* buffer, std::size_t n) const {
    if (offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<BYTE*>(buffer);
    while (n > 0) {
        ssize_t got = pread(fd, p, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

std::optional<riff_chunk> riff_file::chunk_at(std::uint64_t offset, std::uint64_t limit) const {
    BYTE header[12];
    if (offset > limit || limit - offset < 8 || !read(offset, header, 8)) return std::nullopt;
    riff_chunk c;
    std::memcpy(&c.id, header, 4);
    std::memcpy(&c.size, header + 4, 4);
    c.data = offset + 8;
    if (c.id == riff_code("LIST") || c.id == riff_code("RIFF")) {
        if (c.size < 4 || limit - offset < 12 || !read(offset + 8, &c.kind, 4)) return std::nullopt;
    }
    return c;
}

DWORD riff_block::kind() const {
    DWORD k = 0;
    if (size >= 4) std::memcpy(&k, data, 4);
    return k;
}

std::vector<riff_block> riff_blocks(const BYTE* begin, const BYTE* end) {
    std::vector<riff_block> out;
    for (const BYTE* p = begin; end - p >= 8;) {
        riff_block b;
        std::memcpy(&b.id, p, 4);
        std::memcpy(&b.size, p + 4, 4);
        if (std::uint64_t(end - p - 8) < b.size) break;
        b.data = p + 8;
        out.push_back(b);
        std::uint64_t step = 8 + std::uint64_t(b.size) + (b.size & 1);
        if (std::uint64_t(end - p) <= step) break;
        p += step;
    }
    return out;
}

} // namespace tvx::vfw
