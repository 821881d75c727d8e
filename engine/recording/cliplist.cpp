#include "engine/recording/cliplist.h"

#include "engine/core/file.h"
#include "engine/recording/split_path.h"
#include "engine/recording/thumbnail_trailer.h"
#include "platform/win32/find.h"
#include "platform/win32/localtime.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr DWORD directory_buffer = 1024;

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

// Opens the file without any access right, only to learn that it exists.
bool file_exists(string_t path) {
    HANDLE handle = CreateFileA(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

} // namespace

cliplist_t::cliplist_t() : path(current_directory().concat_narrow("\\clips\\")) {}

void cliplist_t::scan() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(path.concat_narrow("thumbnail\\*.jpg").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        string_t name;
        split_path(found.cFileName, nullptr, &name);
        if (!file_exists(path.concat(name).concat_narrow(".avi"))) continue;
        file_t thumbnail;
        if (!thumbnail.open_existing(
                path.concat_narrow("thumbnail\\").concat(name).concat_narrow(".jpg").c_str()))
            continue;
        cliprecord_t record;
        if (!tvx::recording::read_thumbnail_trailer(thumbnail, record)) continue;
        thumbnail.close();
        // Behind every clip that is not older, so equal times keep the order of the enumeration.
        const auto at = std::find_if(clips.begin(), clips.end(), [&](const clipname_t& entry) {
            return CompareFileTime(&record.time, &entry.record.time) == 1;
        });
        clips.insert(at, clipname_t{std::move(name), record, 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
