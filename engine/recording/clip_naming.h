#pragma once
// The clip store's files as the recorder writes them: where a clip's video and thumbnail go, the free
// name for a clip whose own name is taken, and moving a finished clip from the temporary file into the
// store. Paths are relative to the current directory.

#include "platform/win32/types.h"

#include <string>
#include <vector>

namespace tvx::recording {

inline constexpr const char* clips_folder = "clips";
inline constexpr const char* thumbnail_folder = "clips\\thumbnail";
inline constexpr const char* photo_folder = "clips\\hires-photo";
inline constexpr const char* temporary_clip = "clips\\~temporary.avi";
// The highest n of the free names name_2 ... name_n a clip is moved to when its own name is taken.
inline constexpr int max_name_suffix = 99;

// A finished clip in the temporary file, waiting for its place in the store.
struct finished_clip {
    std::string name;                 // the name it is to have
    std::vector<BYTE> thumbnail_file; // its thumbnail: the JPEG and its trailer
    bool thumbnail_written = false;   // the thumbnail is in the store under `name`
};

// The clip's name: the local time as "%04d%02d%02d_%02d%02d%02d".
std::string clip_name_of(const SYSTEMTIME& time);

std::string video_path(const std::string& name);
std::string thumbnail_path(const std::string& name);
bool file_exists(const std::string& path);

// The name itself while neither its video nor its thumbnail exists, else the first free one of
// name_2, name_3, ...: a clip that starts in the same second as another keeps its own files.
std::string free_clip_name(const std::string& name);

// Makes "clips", "clips\thumbnail" and "clips\hires-photo" where they are missing; true when all
// three are folders then (a plain file or a dangling link under one of the names is not).
bool make_clip_folders();

// Writes a thumbnail file under the clip's name: the bytes go to a file beside it that is renamed
// over the name once whole, so the thumbnail is either complete or absent (a full disk leaves no
// empty thumbnail behind). The folders are made again first, since they may have been removed while
// the program runs. False, with a report line, when it cannot be written.
bool store_thumbnail(const std::string& name, const std::vector<BYTE>& thumbnail_file);

// The file that a file of the store is written to before it is renamed to path, so that it is either
// whole or absent: in path's folder, "~<process id>-<file name>.part".
std::string partial_path(const std::string& path);

// Removes the partial files that programs which no longer run left in "clips\thumbnail" and
// "clips\hires-photo" (killed while they wrote a thumbnail or a photo); those of running programs stay.
void remove_stale_partial_files();

enum class naming_result {
    named,   // the clip is in the store under clip.name, with its thumbnail
    blocked, // no name could be given: the temporary file stays as it is, to be named later
    gone     // there is no temporary file (its folder was moved or removed): nothing to name
};

// Gives the finished clip in the temporary file its name, or the first free name_2, name_3, ... when
// that cannot be taken, with its thumbnail under the same name; clip.name is then the name it got.
naming_result name_clip(finished_clip& clip);

} // namespace tvx::recording
