/*
 * Builds the paths of a listed clip's video, thumbnail and photo from the list's base path. On top
 * of those paths it deletes a clip's files or sorts its video by the first bytes.
 */
#include "console/clip_files.h"

#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cerrno>
#include <cstring>

namespace {

bool delete_or_missing(string_t path) {
    // GetLastError is read only after DeleteFileA has failed, so a missing file counts as deleted
    // and any other error returns false.
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

} // namespace

string_t clip_video_path(const cliplist_t& list, const clipname_t& clip) {
    return list.path.concat(clip.name).concat_narrow(".avi");
}

string_t clip_thumbnail_path(const cliplist_t& list, const clipname_t& clip) {
    return list.path.concat_narrow("\\thumbnail\\").concat(clip.name).concat_narrow(".jpg");
}

string_t clip_photo_path(const cliplist_t& list, const clipname_t& clip) {
    return list.path.concat_narrow("\\hires-photo\\").concat(clip.name).concat_narrow(".jpg");
}

bool delete_clip_files(const cliplist_t& list, const clipname_t& clip) {
    return delete_or_missing(clip_video_path(list, clip)) &&
           delete_or_missing(clip_thumbnail_path(list, clip));
}

clip_video_kind video_kind_of(const cliplist_t& list, const clipname_t& clip) {
    string_t path = clip_video_path(list, clip);
    char head[12];
    const long got = tvx::win32::read_file_start(tvx::win32::native_path(path.c_str()), head, sizeof head);
    // A read error other than ENOENT, or a file shorter than 12 bytes, falls through and counts as
    // not an AVI.
    if (got < 0 && errno == ENOENT) return clip_video_kind::missing;
    const bool avi = got == long(sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
                     std::memcmp(head + 8, "AVI ", 4) == 0;
    return avi ? clip_video_kind::avi : clip_video_kind::not_avi;
}
