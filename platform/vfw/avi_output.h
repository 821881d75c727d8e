#pragma once
// Writes one AVI file with one video stream, so that after every frame the file on disk is a valid AVI
// holding every frame so far: the headers are rewritten in place after each append, and the indexes
// are added when a RIFF segment is full and when the file is finished. A write that fails is undone,
// so the file keeps the frames before it.

#include <memory>
#include <string>
#include <vector>

#include "platform/vfw/avi_layout.h"
#include "platform/vfw/avifile.h"

namespace tvx::vfw {

class avi_output {
public:
    // Creates or truncates the file; null (with the reason in error) when it cannot be opened.
    static std::unique_ptr<avi_output> create(const std::string& path, HRESULT& error);
    ~avi_output(); // finishes the file when finish was not called

    // The one stream's description (type, scale, rate, rectangle); called once, before set_format.
    void set_stream(const AVISTREAMINFOA& info);
    void set_handler(DWORD fccHandler) { info.fccHandler = fccHandler; }

    // The stream's format; fixed from the first call on (the same bytes again are accepted).
    HRESULT set_format(const void* format, DWORD size);

    // Stores a chunk of the caller's own in the "movi" list ahead of the samples, where readers that do
    // not know its id skip it. AVIERR_UNSUPPORTED once a sample is stored; AVIERR_FILEWRITE when the disk
    // refuses it (the file is then as before).
    HRESULT write_data(DWORD ckid, const void* data, DWORD size);

    // Stores one sample at position pos (not below length()); positions between are kept as empty slots.
    // AVIERR_FILEWRITE when the disk refuses it or the clip has used its last segment.
    HRESULT write(LONG pos, const void* data, DWORD size, DWORD flags);
    LONG length() const { return LONG(index.size()); }

    // Writes the indexes and the final headers, flushes the file to disk and closes it.
    HRESULT finish();

private:
    struct entry {
        std::uint64_t offset; // of the chunk's header
        DWORD size;
        DWORD flags;
    };
    struct segment {
        std::uint64_t start;   // of its RIFF
        std::size_t first;     // its first entry in index
        std::uint64_t end = 0; // of its RIFF once closed, else 0
    };

    explicit avi_output(int fd) : fd(fd) {}
    std::vector<BYTE> headers() const;
    std::vector<BYTE> segment_header(const segment& s) const;
    HRESULT write_headers();
    // Writes at offset; on failure cuts the file back to end.
    bool write_at(const void* data, std::size_t size, std::uint64_t offset);
    void cut_back();
    bool fits(std::size_t bytes, std::size_t entries) const;
    bool close_segment(bool with_standard_index);
    bool open_segment();
    std::uint64_t movi_end(const segment& s) const;

    int fd;
    bool stream_set = false;
    bool finished = false;
    AVISTREAMINFOA info{};
    std::vector<BYTE> format;
    DWORD chunk_id = 0;
    std::vector<entry> index;
    std::vector<segment> segments{{0, 0}};
    std::vector<AVISUPERINDEXENTRY> super_index;
    std::uint64_t end = movi_list_offset + 12; // where the next chunk goes
    std::uint64_t movi0_end = 0;               // end of the first movi list once closed
    bool idx1_written = false;
    DWORD largest = 0;
};

// The size one RIFF segment may reach (AVI 1.0 readers take up to 1 GiB).
std::uint64_t avi_size_limit();
// Test seam: a smaller segment size, 0 restores the default.
void set_avi_size_limit(std::uint64_t bytes);

} // namespace tvx::vfw
