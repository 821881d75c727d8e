#pragma once
// Writes one AVI file with one video stream, so that after every frame the file on disk is a valid AVI
// holding every frame so far: the headers are rewritten in place after each append, and the index
// (idx1) is added when the file is finished. A write that fails is undone, so the file keeps the frames
// before it.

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
    bool has_stream() const { return stream_set; }
    void set_handler(DWORD fccHandler) { info.fccHandler = fccHandler; }

    // The stream's format; fixed from the first call on (the same bytes again are accepted).
    HRESULT set_format(const void* format, DWORD size);
    bool has_format() const { return !format.empty(); }

    // Stores one sample at position pos (not below length()); positions between are kept as empty slots.
    HRESULT write(LONG pos, const void* data, DWORD size, DWORD flags);
    LONG length() const { return LONG(index.size()); }

    // Writes the index and the final headers, flushes the file to disk and closes it.
    HRESULT finish();

private:
    explicit avi_output(int fd) : fd(fd) {}
    std::vector<BYTE> headers() const;
    HRESULT write_headers();
    HRESULT append(const void* data, std::size_t size);

    int fd;
    bool stream_set = false;
    bool finished = false;
    bool indexed = false;
    AVISTREAMINFOA info{};
    std::vector<BYTE> format;
    DWORD chunk_id = 0;
    std::vector<AVIINDEXENTRY> index;
    std::uint64_t end = movi_list_offset + 12; // where the next chunk goes
    DWORD largest = 0;
};

// The size an AVI file may reach (AVI 1.0 readers take up to 1 GiB); a frame that would pass it is refused.
std::uint64_t avi_size_limit();
// Test seam: a smaller limit, 0 restores the default.
void set_avi_size_limit(std::uint64_t bytes);

} // namespace tvx::vfw
