#pragma once
// The files of one listed clip, named from the clip store's base path (which ends in a backslash):
// the video path + name + ".avi", the thumbnail path + "\thumbnail\" + name + ".jpg" and the
// high-resolution photo path + "\hires-photo\" + name + ".jpg" (the doubled separator is harmless).

#include "engine/core/string.h"
#include "engine/recording/cliplist.h"

string_t clip_video_path(const cliplist_t& list, const clipname_t& clip);
string_t clip_thumbnail_path(const cliplist_t& list, const clipname_t& clip);
string_t clip_photo_path(const cliplist_t& list, const clipname_t& clip);

// Deletes the clip's video and then, only once the video is gone, its thumbnail, which carries the
// clip's record; the photo stays. A file that is already missing counts as gone. True when both are
// gone; a clip whose video cannot be deleted keeps its thumbnail and so stays listed.
bool delete_clip_files(const cliplist_t& list, const clipname_t& clip);

// What the clip's video file is by its first 12 bytes: an AVI begins "RIFF", a size, "AVI ". A FIFO or
// a device is never waited on and counts as not an AVI.
enum class clip_video_kind { avi, missing, not_avi };
clip_video_kind video_kind_of(const cliplist_t& list, const clipname_t& clip);
