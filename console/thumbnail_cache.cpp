/*
 * Keeps decoded thumbnails in a list ordered by last use, with a map from path to list position
 * for lookup. picture() stats the file on every call and decodes it again only when its size or
 * modification time changed.
 */
#include "console/thumbnail_cache.h"

#include "platform/win32/paths.h"

#include <sys/stat.h>

#include <exception>

namespace tvx::console {

thumbnail_cache::file_stamp thumbnail_cache::stamp_of(const std::string& native) {
    struct stat info {};
    // A file that cannot be stat'ed gets the default stamp (size -1); a file that stays missing
    // keeps matching it, so it is not decoded again.
    if (::stat(native.c_str(), &info) != 0) return {};
    return {static_cast<long long>(info.st_size), info.st_mtim};
}

std::unique_ptr<TBitmap> thumbnail_cache::decode(const std::string& path, TJPEGImage& decoder) {
    ++decodes_;
    try {
        decoder.LoadFromFile(path);
        decoder.DIBNeeded();
        auto picture = std::make_unique<TBitmap>();
        picture->Assign(&decoder);
        return picture;
    } catch (const std::exception&) {
        // A thumbnail removed or damaged since the scan: drawn as a placeholder.
        return nullptr;
    }
}

TBitmap* thumbnail_cache::picture(const std::string& path, TJPEGImage& decoder) {
    const file_stamp stamp = stamp_of(win32::native_path(path));
    if (auto found = index_.find(path); found != index_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        entry& e = entries_.front();
        if (e.stamp == stamp) return e.picture.get();
        e.stamp = stamp;
        e.picture = decode(path, decoder);
        return e.picture.get();
    }
    entries_.push_front({path, stamp, decode(path, decoder)});
    index_[path] = entries_.begin();
    // The entry just added is at the front, so eviction takes the back, the least recently drawn.
    if (entries_.size() > capacity_) {
        index_.erase(entries_.back().path);
        entries_.pop_back();
    }
    return entries_.front().picture.get();
}

void thumbnail_cache::clear() {
    entries_.clear();
    index_.clear();
}

} // namespace tvx::console
