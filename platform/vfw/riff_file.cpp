/*
 * Reads chunk headers and byte ranges from one regular file, opened once by riff_file::open,
 * either through pread directly or through a riff_cursor that serves nearby small reads from one
 * cached block. Both go through chunk_from, so a header gets the same bounds checks from either
 * source. riff_blocks walks a list that is already in memory.
 */
#include "platform/vfw/riff_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/vfw/avifile.h"
#include "platform/win32/regular_file.h"

namespace tvx::vfw {
namespace {

// The chunk header at offset, read through source (a file, or a cursor on one).
template <class Source>
std::optional<riff_chunk> chunk_from(Source& source, std::uint64_t offset, std::uint64_t limit) {
    BYTE header[8];
    // offset is compared with limit first so that limit - offset cannot wrap; all 8 header bytes
    // must lie before limit.
    if (offset > limit || limit - offset < 8 || !source.read(offset, header, 8)) return std::nullopt;
    riff_chunk c;
    std::memcpy(&c.id, header, 4);
    std::memcpy(&c.size, header + 4, 4);
    c.data = offset + 8;
    if (c.id == riff_code("LIST") || c.id == riff_code("RIFF")) {
        // A list also needs its 4-byte type before limit, 12 bytes from offset in all, and a
        // stated size of at least 4.
        if (c.size < 4 || limit - offset < 12 || !source.read(offset + 8, &c.kind, 4)) return std::nullopt;
    }
    return c;
}

} // namespace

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
    // offset is checked first so that size_ - offset cannot wrap: with size_ 100, offset 96 and n
    // 8 the read is refused.
    if (offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<BYTE*>(buffer);
    while (n > 0) {
        ssize_t got = pread(fd, p, n, off_t(offset));
        // pread may return fewer bytes than asked, so the loop reads on; an interrupted call is
        // retried, and end of file or an error gives false.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

std::optional<riff_chunk> riff_file::chunk_at(std::uint64_t offset, std::uint64_t limit) const {
    return chunk_from(*this, offset, limit);
}

std::uint64_t riff_file::data_from(std::uint64_t offset) const {
    if (offset >= size_) return size_;
    const off_t data = lseek(fd, off_t(offset), SEEK_DATA);
    if (data >= 0) return std::min(std::uint64_t(data), size_);
    // ENXIO: nothing but a hole from offset on; any other error: no hole is known.
    return errno == ENXIO ? size_ : offset;
}

bool riff_cursor::read(std::uint64_t offset, void* buffer, std::size_t n) {
    if (n > block_size) return file.read(offset, buffer, n);
    // A hit needs all n bytes inside the cached block. Otherwise the block is refilled from
    // offset: in a file of 10000 bytes, a read of 8 at 9000 loads the 1000 bytes up to the end.
    if (offset < block_at || offset - block_at > block_bytes || n > block_bytes - (offset - block_at)) {
        if (offset > file.size()) return false;
        const std::size_t bytes = std::size_t(std::min<std::uint64_t>(block_size, file.size() - offset));
        if (bytes < n || !file.read(offset, block, bytes)) return false;
        block_at = offset;
        block_bytes = bytes;
    }
    std::memcpy(buffer, block + (offset - block_at), n);
    return true;
}

std::optional<riff_chunk> riff_cursor::chunk_at(std::uint64_t offset, std::uint64_t limit) {
    return chunk_from(*this, offset, limit);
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
        // The pad byte of an odd size is stepped over; once the step reaches or passes end the
        // walk stops, so p never points past end.
        if (std::uint64_t(end - p) <= step) break;
        p += step;
    }
    return out;
}

} // namespace tvx::vfw
