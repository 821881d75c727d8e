/*
 * Builds the store's paths from a clip's time, finds names not yet used by a video or thumbnail,
 * and moves a finished clip from the temporary file into the store. store_thumbnail writes a
 * partial file and renames it over the target once it is whole. name_clip stores the thumbnail
 * before moving the video, and when that move fails it moves both to name_2 … name_99.
 * finished_clip records whether the thumbnail is already stored, so a later call repeats only what
 * is missing.
 */
#include "engine/recording/clip_naming.h"

#include "engine/core/report.h"
#include "platform/win32/errors.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"
#include "platform/win32/regular_file.h"

#include <cstdio>
#include <string>

namespace tvx::recording {

namespace {

constexpr const char* reporter = "framecap_t";

// The partial file carries this process's id, so that one a killed program left is told from one
// being written; its name matches no "*.jpg" of the store.
constexpr const char* partial_prefix = "~";
constexpr const char* partial_suffix = ".part";

bool write_all(const std::string& path, const std::vector<BYTE>& bytes) {
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure, and the flush puts the bytes on disk before the caller
    // renames the file.
    const bool whole = WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                       written == bytes.size() && FlushFileBuffers(file);
    // The handle is closed even after a failed write; either failure gives false.
    return CloseHandle(file) && whole;
}

} // namespace

std::string clip_name_of(const SYSTEMTIME& t) {
    char text[64];
    // Every field is zero-padded to a fixed width, so with four-digit years the names sort in the
    // order of their times.
    std::snprintf(text, sizeof text, "%04d%02d%02d_%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

std::string video_path(const std::string& name) {
    return std::string(clips_folder) + "\\" + name + ".avi";
}

std::string thumbnail_path(const std::string& name) {
    return std::string(thumbnail_folder) + "\\" + name + ".jpg";
}

bool file_exists(const std::string& path) {
    // The file is opened with no access rights, only to learn whether it exists; any failure to
    // open reads as absent.
    HANDLE h = CreateFileA(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

std::string free_clip_name(const std::string& name) {
    std::string candidate = name;
    // With name and name_2 both taken, this returns name_3; the suffix always goes on the base
    // name, and there is no upper bound.
    for (int n = 2; file_exists(video_path(candidate)) || file_exists(thumbnail_path(candidate)); ++n)
        candidate = name + "_" + std::to_string(n);
    return candidate;
}

bool make_clip_folders() {
    // Folders that exist already are what is wanted.
    bool made = true;
    for (const char* folder : {clips_folder, thumbnail_folder, photo_folder}) {
        CreateDirectoryA(folder, nullptr);
        const DWORD attributes = GetFileAttributesA(folder);
        made = made && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    return made;
}

std::string partial_path(const std::string& path) {
    // With no separator, npos + 1 wraps to 0, so the whole path is the file name.
    const std::size_t folder_end = path.find_last_of("\\/") + 1;
    return path.substr(0, folder_end) +
           tvx::win32::partial_name(partial_prefix, path.substr(folder_end), partial_suffix);
}

void remove_stale_partial_files() {
    for (const char* folder : {thumbnail_folder, photo_folder})
        tvx::win32::remove_stale_partials(tvx::win32::native_path(folder), partial_prefix, partial_suffix);
}

bool store_thumbnail(const std::string& name, const std::vector<BYTE>& thumbnail_file) {
    if (thumbnail_file.empty()) return false;
    make_clip_folders();
    const std::string path = thumbnail_path(name);
    const std::string partial = partial_path(path);
    if (write_all(partial, thumbnail_file) &&
        MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    tvx::core::report(reporter, "the thumbnail of clip %s cannot be written (error %u)", name.c_str(),
                      unsigned(GetLastError()));
    // GetLastError is read for the report before this call can change it.
    DeleteFileA(partial.c_str());
    return false;
}

naming_result name_clip(finished_clip& clip) {
    // No rename can succeed without the file, and a thumbnail written now would have no video.
    if (!file_exists(temporary_clip)) return naming_result::gone;
    // The thumbnail is tried on each call until it is stored, and a failure here does not stop the
    // video's move.
    if (!clip.thumbnail_written) clip.thumbnail_written = store_thumbnail(clip.name, clip.thumbnail_file);
    // MoveFileA does not replace an existing file, so a video already in the store is never
    // overwritten.
    if (MoveFileA(temporary_clip, video_path(clip.name).c_str())) return naming_result::named;
    // The name was taken while the clip ran, or cannot be used: the clip and its thumbnail move to
    // the first free name that takes them.
    for (int n = 2; n <= max_name_suffix; ++n) {
        const std::string other = clip.name + "_" + std::to_string(n);
        if (file_exists(video_path(other)) || file_exists(thumbnail_path(other))) continue;
        if (!MoveFileA(temporary_clip, video_path(other).c_str())) continue;
        // Only a thumbnail this clip stored is removed; clip.name still holds the old name here.
        if (clip.thumbnail_written) DeleteFileA(thumbnail_path(clip.name).c_str());
        clip.thumbnail_written = store_thumbnail(other, clip.thumbnail_file);
        clip.name = other;
        return naming_result::named;
    }
    // After name_99 fails, the temporary file stays untouched.
    return naming_result::blocked;
}

} // namespace tvx::recording
