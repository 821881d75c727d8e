#pragma once
// The decoded thumbnails of the clip list, so that a repaint draws them without reading or decoding a
// file: each thumbnail file is decoded once (through the list's one JPEG image object) and kept while
// the file stays as it was (same size and time), the least recently drawn going first beyond the
// capacity. A thumbnail that cannot be read or decoded is remembered as such and drawn as a
// placeholder, never raised again at every paint. User-interface thread only.

#include "platform/vcl/graphics.h"
#include "platform/vcl/jpeg.h"

#include <cstddef>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace tvx::console {

class thumbnail_cache {
public:
    explicit thumbnail_cache(std::size_t capacity = 256) : capacity_(capacity) {}

    // The thumbnail's picture; null when the file cannot be read or decoded. `path` is a program
    // path (code page 1251, "\" or "/").
    TBitmap* picture(const std::string& path, TJPEGImage& decoder);
    void clear();
    std::size_t size() const { return entries_.size(); }
    // Decodes done so far, for tests and benchmarks.
    std::size_t decodes() const { return decodes_; }

private:
    struct file_stamp {
        long long size = -1;
        std::timespec modified{};
        bool operator==(const file_stamp& other) const {
            return size == other.size && modified.tv_sec == other.modified.tv_sec &&
                   modified.tv_nsec == other.modified.tv_nsec;
        }
    };
    struct entry {
        std::string path;
        file_stamp stamp;
        std::unique_ptr<TBitmap> picture; // null: the file did not decode
    };

    static file_stamp stamp_of(const std::string& native);
    std::unique_ptr<TBitmap> decode(const std::string& path, TJPEGImage& decoder);

    std::size_t capacity_;
    std::size_t decodes_ = 0;
    std::list<entry> entries_; // most recently drawn first
    std::unordered_map<std::string, std::list<entry>::iterator> index_;
};

} // namespace tvx::console
