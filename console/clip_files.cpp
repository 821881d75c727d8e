#include "console/clip_files.h"

#include "platform/win32/errors.h"
#include "platform/win32/files.h"

namespace {

bool delete_or_missing(string_t path) {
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
