#pragma once
// Reading RIFF files from outside: every read stays inside the file and every chunk inside the list
// that holds it, so a truncated or garbled file gives "no such chunk", never a read past an end.
// Offsets are 64-bit (OpenDML files pass 4 GiB); sizes are those the chunks state, checked by the
// caller against the range it walks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace tvx::vfw {

constexpr DWORD riff_code(const char (&s)[5]) {
    return MAKEFOURCC(s[0], s[1], s[2], s[3]);
}

// A chunk header as found at some offset: its code, the size it states and where its data begin.
// For a RIFF or LIST, kind is the list's type (the first four data bytes), else 0.
struct riff_chunk {
    DWORD id = 0;
    DWORD size = 0;
    std::uint64_t data = 0;
    DWORD kind = 0;

    std::uint64_t end() const { return data + size; }
    // Where the next chunk begins: data are padded to an even size.
    std::uint64_t next() const { return end() + (size & 1); }
    bool is_list(DWORD type) const {
        return (id == riff_code("LIST") || id == riff_code("RIFF")) && kind == type;
    }
};

class riff_file {
public:
    // Opens the file read-only; null with AVIERR_FILEOPEN when it cannot be opened or is not a
    // regular file.
    static std::unique_ptr<riff_file> open(const std::string& path, HRESULT& error);
    ~riff_file();
    riff_file(const riff_file&) = delete;
    riff_file& operator=(const riff_file&) = delete;

    std::uint64_t size() const { return size_; }
    // Reads exactly n bytes at offset; false when they are not all in the file or the read fails.
    bool read(std::uint64_t offset, void* buffer, std::size_t n) const;
    // The chunk whose header is at offset, when that header (and a list's type) lies before limit;
    // its data may still run past limit.
    std::optional<riff_chunk> chunk_at(std::uint64_t offset, std::uint64_t limit) const;
    // The first offset from offset on that may hold data: a hole (which reads as zeros) is passed
    // over where the file system tells of it; the file's size when only a hole follows.
    std::uint64_t data_from(std::uint64_t offset) const;

private:
    riff_file(int fd, std::uint64_t size) : fd(fd), size_(size) {}
    int fd;
    std::uint64_t size_;
};

// Reads of one file near each other, served from one small block read ahead: a walk over many small
// chunks costs one read a block instead of one a chunk.
class riff_cursor {
public:
    explicit riff_cursor(const riff_file& file) : file(file) {}
    riff_cursor(const riff_cursor&) = delete;
    riff_cursor& operator=(const riff_cursor&) = delete;

    // As riff_file::read and riff_file::chunk_at.
    bool read(std::uint64_t offset, void* buffer, std::size_t n);
    std::optional<riff_chunk> chunk_at(std::uint64_t offset, std::uint64_t limit);

private:
    static constexpr std::size_t block_size = 4096;
    const riff_file& file;
    BYTE block[block_size];
    std::uint64_t block_at = 0;
    std::size_t block_bytes = 0;
};

// A chunk held in memory, inside a list read whole.
struct riff_block {
    DWORD id = 0;
    const BYTE* data = nullptr;
    DWORD size = 0;
    DWORD kind() const; // a LIST's type, 0 for a shorter block
};

// The whole chunks of [begin, end), in order; a chunk running past end ends the walk.
std::vector<riff_block> riff_blocks(const BYTE* begin, const BYTE* end);

} // namespace tvx::vfw
