#pragma once
// The clip store: the folder "clips" under the current directory at construction. A clip is listed when
// its thumbnail ("clips\thumbnail\" + name + ".jpg") ends with a valid trailer and its video
// ("clips\" + name + ".avi") exists; the list is ordered newest first.

#include "engine/core/string.h"
#include "engine/recording/cliprecord.h"

#include <cstddef>
#include <set>
#include <string>
#include <vector>

// One listed clip.
struct clipname_t {
    string_t name;       // the thumbnail's file name up to its first dot
    cliprecord_t record; // copy of the thumbnail's record
    BYTE cd_mark = 0;    // 1 while marked for copying to CD; every scan makes entries with 0
};

class cliplist_t {
public:
    // `path` = the current directory followed by "\clips\"; fixed from then on.
    cliplist_t();

    cliplist_t(const cliplist_t&) = delete;
    cliplist_t& operator=(const cliplist_t&) = delete;

    // Adds every valid clip on disk, keeping the list newest first; clips with equal times keep the order
    // in which the file system lists them. The list is not emptied first: the owner calls clear() before a
    // rescan. Entries that fail a test are skipped silently, but for a video whose name cannot be written
    // in code page 1251, which is reported once; a video that is a symbolic link is no clip. No file is
    // changed.
    void scan();

    std::size_t count() const { return clips.size(); }
    clipname_t& at(std::size_t index) { return clips.at(index); }
    const clipname_t& at(std::size_t index) const { return clips.at(index); }
    void clear() { clips.clear(); }

    string_t path;                 // absolute, ends with a backslash
    std::vector<clipname_t> clips; // newest first

private:
    std::set<std::string> reported_names; // videos named outside code page 1251, each reported once
};
