#include "engine/recording/cliplist.h"

#include "engine/core/file.h"
#include "engine/core/report.h"
#include "engine/recording/split_path.h"
#include "engine/recording/thumbnail_trailer.h"
#include "platform/win32/find.h"
#include "platform/win32/folder_reader.h"
#include "platform/win32/localtime.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr DWORD directory_buffer = 1024;

// A thumbnail is read whole into this much memory with one call, its trailer taken from the end of what
// was read; a larger one (never the recorder's own) is read through file_t.
constexpr std::size_t thumbnail_read_size = 64 * 1024;

// The current directory in full; a longer one than the usual buffer takes a second, larger call, so the
// base path never holds bytes the call did not write.
string_t current_directory() {
    std::vector<char> buffer(directory_buffer, 0);
    DWORD length = GetCurrentDirectoryA(directory_buffer, buffer.data());
    if (length >= directory_buffer) {
        buffer.assign(length + 1, 0);
        length = GetCurrentDirectoryA(length + 1, buffer.data());
        if (length >= buffer.size()) length = 0;
    }
    string_t text;
    if (length > 0) text.assign_narrow(buffer.data());
    return text;
}

constexpr std::string_view extension = ".avi";

// The names (without ".avi") of the videos in the store's folder, from one listing of it, sorted. A name
// counts as a video exactly when it would open as one: a regular file whose name ends in ".avi" as written.
// A symbolic link is no video: its clip would carry another file (to a disc, for one). Videos whose names
// cannot be written in code page 1251 go to unnamed, as the file system holds them.
std::vector<std::string> video_names(string_t folder, std::vector<std::string>& unnamed) {
    std::vector<std::string> left_out;
    const auto entries = tvx::win32::list_folder(folder.concat_narrow("*.avi").c_str(), &left_out);
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries)
        if (entry.kind == FILE_ATTRIBUTE_NORMAL && !entry.link && entry.name.ends_with(extension))
            names.push_back(entry.name.substr(0, entry.name.size() - extension.size()));
    for (auto& name : left_out)
        if (name.ends_with(extension)) unnamed.push_back(std::move(name));
    std::sort(names.begin(), names.end());
    return names;
}

// The record in the trailer of a thumbnail; false for a thumbnail that does not open or whose trailer is
// not valid.
bool read_record(const tvx::win32::folder_reader& folder, const std::string& folder_path,
                 const std::string& file, std::vector<BYTE>& contents, cliprecord_t& record) {
    using tvx::recording::thumbnail_trailer_size;
    const long got = folder.read_start(file, contents.data(), contents.size());
    if (got < 0) return false;
    if (std::size_t(got) < contents.size()) {
        if (std::size_t(got) < thumbnail_trailer_size) return false;
        BYTE trailer[thumbnail_trailer_size];
        std::copy_n(contents.data() + got - thumbnail_trailer_size, thumbnail_trailer_size, trailer);
        return tvx::recording::parse_thumbnail_trailer(trailer, record);
    }
    file_t thumbnail;
    return thumbnail.open_existing((folder_path + file).c_str()) &&
           tvx::recording::read_thumbnail_trailer(thumbnail, record);
}

bool newer(const clipname_t& a, const clipname_t& b) {
    return CompareFileTime(&a.record.time, &b.record.time) == 1;
}

} // namespace

cliplist_t::cliplist_t() : path(current_directory().concat_narrow("\\clips\\")) {}

// Each folder is listed once, from its own entries, and each thumbnail read whole with one call through
// the thumbnail folder held open; the clips found are sorted once at the end. The stable sort and the
// merge give the order of inserting each clip behind every listed clip that is not older than it.
void cliplist_t::scan() {
    std::vector<tvx::win32::folder_entry> found =
        tvx::win32::list_folder(path.concat_narrow("thumbnail\\*.jpg").c_str());
    std::vector<std::string> unnamed;
    const std::vector<std::string> videos = video_names(path, unnamed);
    for (const std::string& video : unnamed)
        if (reported_names.insert(video).second)
            tvx::core::report("cliplist_t",
                              "clip \"%s\" is not listed: its name holds characters outside code page 1251",
                              video.c_str());
    if (found.empty()) return;
    const std::string thumbnails = path.concat_narrow("thumbnail\\").c_str();
    const tvx::win32::folder_reader thumbnail_folder(thumbnails.c_str());
    std::vector<BYTE> contents(thumbnail_read_size);
    std::vector<clipname_t> added;
    for (auto& entry : found) {
        // Only a regular file opens as a thumbnail.
        if (entry.kind != FILE_ATTRIBUTE_NORMAL) continue;
        string_t name;
        split_path(entry.name.data(), nullptr, &name);
        const std::string narrow_name = name.c_str();
        if (!std::binary_search(videos.begin(), videos.end(), narrow_name)) continue;
        cliprecord_t record;
        if (!read_record(thumbnail_folder, thumbnails, narrow_name + ".jpg", contents, record)) continue;
        added.push_back(clipname_t{std::move(name), record, 0});
    }

    std::stable_sort(added.begin(), added.end(), newer);
    const auto listed = std::ptrdiff_t(clips.size());
    clips.insert(clips.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    std::inplace_merge(clips.begin(), clips.begin() + listed, clips.end(), newer);
}
